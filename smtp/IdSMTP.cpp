#include "smtp/IdSMTP.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "coders/IdCoderMIME.h"
#include "coders/IdCoderXText.h"
#include "message/IdAddressRule.h"
#include "platform/SysUtils.h"
#include "transport/IdRFCReply.h"
#include "smtp/IdSMTPDataStream.h"
#include "transport/IdResourceStrings.h"
#include "transport/IdTCPStream.h"

using namespace platform;

namespace {

// Reply codes the session accepts.
constexpr int16_t ReplyServiceReady = 220;
constexpr int16_t ReplyAuthSucceeded = 235;
constexpr int16_t ReplyOk = 250;
constexpr int16_t ReplyWillForward = 251;
constexpr int16_t ReplyAuthContinue = 334;
constexpr int16_t ReplyStartMailInput = 354;

constexpr const char* MechanismLogin = "LOGIN";
constexpr const char* MechanismPlain = "PLAIN";
// The EHLO keyword and the command that start TLS.
constexpr const char* ExtensionStartTLS = "STARTTLS";
// The EHLO keyword for addresses in UTF-8, and the MAIL FROM parameter that uses it.
constexpr const char* ExtensionSmtpUtf8 = "SMTPUTF8";
constexpr const char* ExtensionPipelining = "PIPELINING";
// The EHLO keyword of the message size limit, and its MAIL FROM parameter.
constexpr const char* ExtensionSize = "SIZE";
// The EHLO keyword of delivery reports, and what the envelope asks of them:
// the returned message's headers only, reports of failure and delay.
constexpr const char* ExtensionDsn = "DSN";
constexpr const char* DsnReturn = " RET=HDRS";
constexpr const char* DsnNotify = " NOTIFY=FAILURE,DELAY";
constexpr const char* DsnOriginalRecipient = " ORCPT=rfc822;";
// What the DSN extension adds to a RCPT TO line (RFC 3461), and the longest
// ENVID.
constexpr size_t DsnRecipientAllowance = 500;
constexpr size_t LongestEnvelopeId = 100;

std::string Base64Of(const std::string& text) { return TIdEncoder::EncodeTextOnce<TIdEncoderMIME>(text); }

// Refuses a command argument that would end the command line early.
void CheckCommandArgument(const std::string& argument) {
    if (argument.find_first_of("\r\n") != std::string::npos) {
        throw EIdException("Command argument holds a line break: \"" + LineBreaksToBlanks(argument) + "\"");
    }
}

// The longest command line, CR LF included (RFC 5321).
constexpr size_t LongestCommandLine = 512;

// The recipients' addresses of the transaction: To, then copies and blind copies.
std::vector<std::string> RecipientAddresses(const TIdMessage& message) {
    std::vector<std::string> addresses;
    for (const TIdEMailAddressList* list : {&message.Recipients(), &message.CCList(), &message.BccList()}) {
        for (int i = 0; i < list->Count(); ++i) addresses.push_back(list->Items(i)->Address());
    }
    return addresses;
}

bool Accepts(const TIdReplyCodes& accepted, int code) {
    return accepted.empty() || std::find(accepted.begin(), accepted.end(), static_cast<int16_t>(code)) != accepted.end();
}

// The steps as the time-out errors name them.
const char* StepDescription(TIdSMTPStep step) {
    switch (step) {
        case ssGreeting: return "waiting for the greeting";
        case ssHello: return "waiting for the answer to EHLO";
        case ssStartTLS: return "waiting for the answer to STARTTLS";
        case ssHandshake: return "during the TLS handshake";
        case ssLogin: return "waiting for the answer to AUTH";
        case ssReset: return "waiting for the answer to RSET";
        case ssMail: return "waiting for the answer to MAIL FROM";
        case ssRcpt: return "waiting for the answer to RCPT TO";
        case ssData: return "waiting for the answer to DATA";
        case ssMessage: return "sending the message";
        case ssDataEnd: return "waiting for the answer to the end of the message";
        default: return "connecting";
    }
}

constexpr const char* NoAnswer = "The server did not answer within %s (%s).";
constexpr const char* LoginInClearRefused =
    "The login was not sent: the connection to the server is not encrypted.";
constexpr const char* DataNotTaken = "The server did not take the data within %s (%s).";
constexpr const char* MessageTooLarge = "The message has %lld octets; the server takes at most %lld.";

// What a step's limit bounds: the whole step (a command and its reply, the
// greeting, the handshake), or each block of the message written after DATA.
enum TLimitScope { lsWholeStep, lsEachBlock };

// Sets a step's limit on the connection for as long as the step runs and
// puts the earlier settings back afterwards. A whole step ends at a
// deadline, however slowly the server's bytes come; a limit of 0 leaves the
// step to ReadTimeout, which then bounds the whole step too.
class TStepLimits {
public:
    TStepLimits(TIdTCPConnection& connection, int limit, TLimitScope scope)
        : connection_(connection), deadline_(connection.Deadline()), write_(connection.WriteTimeout()) {
        if (scope == lsEachBlock) {
            if (limit > 0) connection.SetWriteTimeout(limit);
            return;
        }
        const int whole = limit > 0 ? limit : connection.ReadTimeout();
        if (whole > 0) connection.SetDeadline(TIdDeadline::Earlier(deadline_, TIdDeadline(whole)));
    }
    ~TStepLimits() {
        connection_.SetDeadline(deadline_);
        connection_.SetWriteTimeout(write_);
    }
    TStepLimits(const TStepLimits&) = delete;
    TStepLimits& operator=(const TStepLimits&) = delete;

private:
    TIdTCPConnection& connection_;
    TIdDeadline deadline_;
    int write_;
};

}  // namespace

template <class Run>
auto TIdSMTP::WithinLimit(TIdSMTPStep step, int limit, Run&& run) {
    step_ = step;
    const TStepLimits limits(*this, limit, step == ssMessage ? lsEachBlock : lsWholeStep);
    const std::string waited = DurationText(limit > 0 ? limit : ReadTimeout());
    try {
        return run();
    } catch (const EIdReadTimeout&) {
        throw EIdSMTPTimeout(Format(NoAnswer, waited.c_str(), StepDescription(step)));
    } catch (const EIdWriteTimeout&) {
        throw EIdSMTPTimeout(Format(DataNotTaken, waited.c_str(), StepDescription(step)));
    }
}

int16_t TIdSMTP::ExecuteStep(TIdSMTPStep step, const std::string& command, const TIdReplyCodes& accepted,
                             int limit) {
    return WithinLimit(step, limit, [&] { return ExecuteCommand(command, accepted); });
}

EIdSMTPMessageTooLarge::EIdSMTPMessageTooLarge(int64_t messageSize, int64_t sizeLimit)
    : EIdException(Format(MessageTooLarge, static_cast<long long>(messageSize), static_cast<long long>(sizeLimit))),
      messageSize_(messageSize), sizeLimit_(sizeLimit) {}

TIdSMTP::TIdSMTP(TComponent* owner)
    : TIdMessageClient(owner), authMechanisms_(std::make_unique<TStringList>()) {
    SetPort(DefaultPort);
}

TIdSMTP::~TIdSMTP() = default;

void TIdSMTP::Assign(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TIdSMTP*>(&source)) {
        SetAuthenticationType(other->AuthenticationType());
        SetHost(other->Host());
        SetImplicitTLS(other->ImplicitTLS());
        SetMailAgent(other->MailAgent());
        SetPassword(other->Password());
        SetPort(other->Port());
        SetUsername(other->Username());
        return;
    }
    TIdMessageClient::Assign(source);
}

void TIdSMTP::SetAuthenticationType(TAuthenticationType value) {
    authenticationType_ = value;
    if (value == atLogin) useEhlo_ = true;
}

void TIdSMTP::SetUseEhlo(bool value) {
    useEhlo_ = value;
    if (!value) authenticationType_ = atNone;
}

std::string TIdSMTP::LocalHostName() { return LocalName(); }

std::string TIdSMTP::GreetingName() {
    return heloName_.empty() ? DefaultHeloName(LocalHostName(), LocalIP()) : heloName_;
}

std::string TIdSMTP::DefaultHeloName(const std::string& hostName, const std::string& localAddress) {
    const bool qualified = hostName.find('.') != std::string::npos &&
                           hostName.find_first_not_of("0123456789.") != std::string::npos;
    if (qualified || localAddress.empty()) return hostName;
    if (localAddress.find(':') != std::string::npos) return "[IPv6:" + localAddress + "]";
    return "[" + localAddress + "]";
}

void TIdSMTP::OpenConnection(int timeout) {
    lastFailure_ = {};
    CheckCommandArgument(heloName_);
    if (timeout == IdTimeoutDefault && timeouts_.Connect > 0) timeout = timeouts_.Connect;
    step_ = ssConnect;
    endOfDataSent_ = false;
    try {
        TIdMessageClient::OpenConnection(timeout);
    } catch (...) {
        NoteCurrentFailure();
        throw;
    }
    pipelining_ = false;
    repliesOwed_ = 0;
    loginInClearAllowed_ = false;
    try {
        if (implicitTLS_) WithinLimit(ssHandshake, timeouts_.Command, [&] { StartTLS(); });
        WithinLimit(ssGreeting, timeouts_.Greeting, [&] { return AwaitReply({ReplyServiceReady}); });
        authMechanisms_->Clear();
        smtpUtf8_ = false;
        sizeAnnounced_ = false;
        sizeLimit_ = 0;
        dsn_ = false;
        const std::string name = GreetingName();
        if (!Greet(name)) return;
        if (!implicitTLS_ && StartTLSAnnounced()) {
            UpgradeToTLS();
            // What the server said before TLS is forgotten, as it may have
            // been changed on the way.
            if (!Greet(name)) return;
        }
        ParseAuthCapabilities();
        smtpUtf8_ = ExtensionAnnounced(ExtensionSmtpUtf8);
        pipelining_ = ExtensionAnnounced(ExtensionPipelining);
        dsn_ = ExtensionAnnounced(ExtensionDsn);
        NoteSizeLimit();
    } catch (...) {
        NoteCurrentFailure();
        // The greeting phase's error is the one to report; a failure of the
        // QUIT that follows it would only hide it.
        try {
            CloseConnection();
        } catch (...) {
        }
        throw;
    }
}

bool TIdSMTP::Greet(const std::string& name) {
    if (useEhlo_ && ExecuteStep(ssHello, "EHLO " + name, {}, timeouts_.Command) == ReplyOk) return true;
    ExecuteStep(ssHello, "HELO " + name, {ReplyOk}, timeouts_.Command);
    return false;
}

// A line of the EHLO reply that is the word STARTTLS, in any letter case.
bool TIdSMTP::StartTLSAnnounced() {
    const TStrings& lines = LastReply().Text();
    for (int i = 0; i < lines.Count(); ++i) {
        if (SameText(Trim(lines.Get(i)), ExtensionStartTLS)) return true;
    }
    return false;
}

// A failed handshake has already dropped the socket: the closing QUIT then
// stays unsent, since the server no longer reads plain text.
void TIdSMTP::UpgradeToTLS() {
    const int16_t code = ExecuteStep(ssStartTLS, ExtensionStartTLS, {}, timeouts_.Command);
    if (code != ReplyServiceReady) {
        std::string text;
        const TStrings& lines = LastReply().Text();
        for (int i = 0; i < lines.Count(); ++i) text += (i > 0 ? " " : "") + lines.Get(i);
        throw EIdTLSStartRefused(code, Format(RSTLSStartRefused, (IntToStr(code) + " " + text).c_str()));
    }
    WithinLimit(ssHandshake, timeouts_.Command, [&] { StartTLS(); });
}

bool TIdSMTP::ExtensionAnnounced(const char* keyword) {
    std::string value;
    return ExtensionValue(keyword, value);
}

bool TIdSMTP::ExtensionValue(const char* keyword, std::string& value) {
    const TStrings& lines = LastReply().Text();
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = Trim(lines.Get(i));
        const size_t blank = line.find(' ');
        if (!SameText(line.substr(0, blank), keyword)) continue;
        value = blank == std::string::npos ? std::string() : Trim(line.substr(blank));
        return true;
    }
    return false;
}

// "SIZE 10240000": the limit in octets. "SIZE" alone or "SIZE 0" names no
// limit, and neither does a value that is no number: the size still goes
// with MAIL FROM, and the server judges it.
void TIdSMTP::NoteSizeLimit() {
    std::string value;
    sizeAnnounced_ = ExtensionValue(ExtensionSize, value);
    // Up to 18 digits: any such number fits in 64 bits.
    const bool number =
        !value.empty() && value.size() <= 18 && value.find_first_not_of("0123456789") == std::string::npos;
    sizeLimit_ = sizeAnnounced_ && number ? std::stoll(value) : 0;
}

// Notes the mechanisms of every "AUTH " or "AUTH=" line of the EHLO reply.
void TIdSMTP::ParseAuthCapabilities() {
    const TStrings& lines = LastReply().Text();
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = UpperCase(lines.Get(i));
        if (line.size() < 5 || (line.compare(0, 5, "AUTH ") != 0 && line.compare(0, 5, "AUTH=") != 0)) continue;
        std::string rest = line.substr(4);
        for (char& c : rest) {
            if (c == '=') c = ' ';
        }
        size_t start = 0;
        while (start <= rest.size()) {
            size_t end = rest.find(' ', start);
            if (end == std::string::npos) end = rest.size();
            const std::string mechanism = rest.substr(start, end - start);
            if (!mechanism.empty() && authMechanisms_->IndexOf(mechanism) < 0) authMechanisms_->Add(mechanism);
            start = end + 1;
        }
    }
}

void TIdSMTP::CloseConnection() {
    try {
        // Step() keeps telling the step that failed before the close.
        const TStepLimits limits(*this, timeouts_.Command, lsWholeStep);
        if (IsConnected()) SendLine("QUIT");
    } catch (...) {
        TIdMessageClient::CloseConnection();
        authDone_ = false;
        throw;
    }
    TIdMessageClient::CloseConnection();
    authDone_ = false;
    loginInClearAllowed_ = false;
    repliesOwed_ = 0;
}

bool TIdSMTP::Announced(const char* mechanism) const { return authMechanisms_->IndexOf(mechanism) >= 0; }

bool TIdSMTP::MechanismAnnounced(TAuthenticationType type) {
    return type == atLogin && (Announced(MechanismLogin) || Announced(MechanismPlain));
}

bool TIdSMTP::LoginDue() {
    return authenticationType_ != atNone && MechanismAnnounced(authenticationType_) && !authDone_;
}

void TIdSMTP::CheckLoginMayGo() {
    if (!OnLoginInClear || loginInClearAllowed_ || TLSActive()) return;
    if (!OnLoginInClear(*this)) throw EIdSMTPLoginInClearRefused(LoginInClearRefused);
    loginInClearAllowed_ = true;
}

bool TIdSMTP::LogIn() {
    bool result = false;
    if (authenticationType_ == atLogin) {
        CheckLoginMayGo();
        try {
            if (!Announced(MechanismLogin) && Announced(MechanismPlain)) LogInWithPlain();
            else LogInWithLogin();
        } catch (const EIdProtocolReplyError& refusal) {
            throw EIdSMTPLoginRefused(refusal.ReplyCode(), refusal.Message());
        }
        result = true;
    }
    authDone_ = true;
    return result;
}

void TIdSMTP::LogInWithLogin() {
    ExecuteStep(ssLogin, "AUTH LOGIN", {ReplyAuthContinue}, timeouts_.Command);
    ExecuteStep(ssLogin, Base64Of(username_), {ReplyAuthContinue}, timeouts_.Command);
    ExecuteStep(ssLogin, Base64Of(password_), {ReplyAuthSucceeded}, timeouts_.Command);
}

// The initial response: no authorisation identity, the user name and the
// password, each after a NUL.
void TIdSMTP::LogInWithPlain() {
    ExecuteStep(ssLogin, "AUTH PLAIN " + Base64Of(std::string(1, '\0') + username_ + '\0' + password_),
                {ReplyAuthSucceeded}, timeouts_.Command);
}

// The whole transaction is one try block: whatever fails in it is noted
// before the error leaves (see LastFailure).
void TIdSMTP::DeliverMessage(TIdMessage& message) try {
    lastFailure_ = {};
    endOfDataSent_ = false;
    // Set before the message is measured: it is part of what goes out.
    message.ExtraHeaders().SetHeader("X-Mailer", mailAgent_);
    const std::string mailParameters = CheckEnvelope(message) + SizeParameter(message) + DsnMailParameters();
    const bool logIn = LoginDue();
    // Before anything of the transaction is sent: a refusal leaves no
    // command half way (an RSET sent ahead would still owe its reply).
    if (logIn && authenticationType_ == atLogin) CheckLoginMayGo();

    {
        // A command sent ahead (RSET with PIPELINING) leaves with the next one;
        // every reply awaited flushes what was sent before it.
        TIdSendGroup commands(*this);
        SendReset();
        if (logIn) LogIn();
        const std::vector<TCommand> envelope = EnvelopeCommands(message, mailParameters);
        if (pipelining_)
            SendEnvelopeTogether(envelope);
        else
            SendEnvelopeInSteps(envelope);
        commands.Flush();
    }
    WithinLimit(ssMessage, timeouts_.DataBlock, [&] {
        // The message's last bytes and the final "." leave in one write: a
        // small write behind unacknowledged data would wait for the server's
        // delayed acknowledgement.
        TIdSendGroup text(*this);
        WriteMessageData(message);
        AnnounceEndOfData();
        SendLine(".");
        // From here on the server may have the message: the "." is on its way.
        endOfDataSent_ = true;
        text.Flush();
    });
    WithinLimit(ssDataEnd, timeouts_.DataEnd, [&] { return AwaitReply({ReplyOk}); });
} catch (...) {
    NoteCurrentFailure();
    throw;
}

void TIdSMTP::NoteCurrentFailure() {
    try {
        throw;
    } catch (const std::exception& error) {
        lastFailure_ = ReadSMTPFailure(error, step_, endOfDataSent_);
    } catch (...) {
        lastFailure_ = {};
        lastFailure_.Kind = fkOther;
        lastFailure_.Step = step_;
        lastFailure_.EndOfDataSent = endOfDataSent_;
    }
    // A refusal of STARTTLS carries its reply in LastReply.
    if (lastFailure_.Kind == fkTLSRefused && LastReply().Text().Count() > 0) {
        if (const auto code = ReadEnhancedCode(LastReply().Text().Get(LastReply().Text().Count() - 1)))
            lastFailure_.EnhancedCode = *code;
    }
    // What the server's system never acknowledged, read before anything
    // closes the connection: after the final "." it tells whether the end
    // reached the server at all.
    lastFailure_.Unacknowledged = UnacknowledgedBytes();
}

// The last moment at which the message can still be withdrawn: a caller
// that cannot record what is about to happen stops here, the connection is
// dropped without the final ".", and the server discards the text.
void TIdSMTP::AnnounceEndOfData() {
    if (!OnBeforeEndOfData) return;
    try {
        OnBeforeEndOfData();
    } catch (...) {
        DropSocket();
        throw;
    }
}

void TIdSMTP::SendReset() {
    if (!pipelining_) {
        ExecuteStep(ssReset, "RSET", {}, timeouts_.Command);
        return;
    }
    // RSET may stand anywhere in a pipelined group, and any answer will do.
    SendLine("RSET");
    ++repliesOwed_;
}

int16_t TIdSMTP::AwaitReply(const TIdReplyCodes& accepted) {
    ReadOwedReplies();
    return TIdMessageClient::AwaitReply(accepted);
}

void TIdSMTP::ReadOwedReplies() {
    while (repliesOwed_ > 0) {
        --repliesOwed_;
        ReadReply();
    }
}

std::vector<TIdSMTP::TCommand> TIdSMTP::EnvelopeCommands(TIdMessage& message, const std::string& mailParameters) {
    std::vector<TCommand> envelope;
    envelope.push_back({ssMail, "MAIL FROM:<" + message.From().Address() + ">" + mailParameters, {ReplyOk},
                        timeouts_.Mail});
    for (const TIdEMailAddressList* list : {&message.Recipients(), &message.CCList(), &message.BccList()}) {
        for (int i = 0; i < list->Count(); ++i) {
            const std::string& address = list->Items(i)->Address();
            envelope.push_back({ssRcpt, "RCPT TO:<" + address + ">" + DsnRecipientParameters(address),
                                {ReplyOk, ReplyWillForward}, timeouts_.Rcpt});
        }
    }
    envelope.push_back({ssData, "DATA", {ReplyStartMailInput}, timeouts_.Data});
    return envelope;
}

void TIdSMTP::SendEnvelopeInSteps(const std::vector<TCommand>& envelope) {
    for (const TCommand& command : envelope) ExecuteStep(command.step, command.line, command.accepted, command.limit);
}

// Send the group, then read the replies in order. The first refusal is the
// error, as in steps; the replies after it are read all the same, so the
// connection stays in step with the server.
void TIdSMTP::SendEnvelopeTogether(const std::vector<TCommand>& envelope) {
    {
        TIdSendGroup together(*this);
        for (const TCommand& command : envelope) SendLine(command.line);
        together.Flush();
    }
    WithinLimit(ssReset, timeouts_.Command, [&] { ReadOwedReplies(); });
    std::unique_ptr<TIdRFCReply> refusal;
    TIdSMTPStep refusedStep = ssNone;
    for (const TCommand& command : envelope) {
        WithinLimit(command.step, command.limit, [&] { ReadReply(); });
        if (!refusal && !Accepts(command.accepted, LastReply().NumericCode())) {
            refusal = std::make_unique<TIdRFCReply>();
            refusal->Assign(LastReply());
            refusedStep = command.step;
        }
    }
    if (!refusal) return;
    // A server that takes DATA after a refusal waits for the text: a
    // connection that ends without the final "." makes it discard the message.
    if (LastReply().NumericCode() == ReplyStartMailInput) DropSocket();
    // The refusal belongs to the command it answers, whatever was sent
    // after it in the same write: a refused RCPT TO stays a refused recipient.
    step_ = refusedStep;
    LastReply().Assign(*refusal);
    RaiseReplyError();
}

// Refuses what no command may carry before any is sent, and answers the
// parameters of MAIL FROM: " SMTPUTF8" when an address is not ASCII and the
// server takes such addresses. No MAIL FROM or RCPT TO line is ever longer
// than the protocol's limit.
std::string TIdSMTP::CheckEnvelope(const TIdMessage& message) {
    const std::string& sender = message.From().Address();
    bool utf8 = NeedsSmtpUtf8(sender);
    for (const std::string& address : RecipientAddresses(message)) {
        try {
            utf8 = NeedsSmtpUtf8(address) || utf8;
            CheckCommandLength("RCPT TO:<" + address + ">");
        } catch (const EIdMessageException& refusal) {
            throw EIdRecipientNotSendable(refusal.Message());
        }
    }
    const std::string mailParameters = utf8 ? std::string(" ") + ExtensionSmtpUtf8 : std::string();
    CheckCommandLength("MAIL FROM:<" + sender + ">" + mailParameters);
    return mailParameters;
}

// Refuses a command line longer than the protocol allows.
void TIdSMTP::CheckCommandLength(const std::string& line) {
    if (line.size() + 2 > LongestCommandLine) {
        throw EIdMessageException(Format("Command line longer than %zu octets: %s", LongestCommandLine,
                                         line.substr(0, line.find(':')).c_str()));
    }
}

std::string TIdSMTP::SizeParameter(TIdMessage& message) {
    if (!sizeAnnounced_) return {};
    const int64_t size = MessageSize(message);
    if (sizeLimit_ > 0 && size > sizeLimit_) throw EIdSMTPMessageTooLarge(size, sizeLimit_);
    return " " + std::string(ExtensionSize) + "=" + IntToStr(size);
}

int64_t TIdSMTP::MessageSize(TIdMessage& message) {
    TCountingStream counted;
    TIdSMTPDataStream data(counted);
    const int64_t attachments = WriteMessageSkippingAttachments(message, data);
    data.EndLastLine();
    return counted.Size() + attachments + SizeMargin;
}

std::string TIdSMTP::DsnMailParameters() const {
    const std::string envelopeId = EncodeXText(envelopeId_);
    if (envelopeId.size() > LongestEnvelopeId) {
        throw EIdException(Format("Envelope identifier longer than %zu characters: \"%s\"", LongestEnvelopeId,
                                  LineBreaksToBlanks(envelopeId_.substr(0, LongestEnvelopeId)).c_str()));
    }
    if (!dsn_) return {};
    return DsnReturn + (envelopeId.empty() ? std::string() : " ENVID=" + envelopeId);
}

std::string TIdSMTP::DsnRecipientParameters(const std::string& address) const {
    if (!dsn_) return {};
    const std::string original = DsnOriginalRecipient + EncodeXText(address);
    const bool fits = std::string_view(DsnNotify).size() + original.size() <= DsnRecipientAllowance;
    return DsnNotify + (fits && !HasEightBitBytes(address) ? original : std::string());
}

// Refuses an address that breaks the address rule (IdAddressRule.h), or
// that no command may carry to this server; answers whether it needs
// SMTPUTF8.
bool TIdSMTP::NeedsSmtpUtf8(const std::string& address) const {
    CheckAddressPath(address);
    if (!HasEightBitBytes(address)) return false;
    if (!smtpUtf8_) {
        throw EIdAddressNotAscii("E-mail address is not ASCII and the server does not take SMTPUTF8: \"" +
                                  address + "\"");
    }
    return true;
}

// The whole message goes through the one DATA guard: line ends made CR LF,
// line-leading dots doubled.
void TIdSMTP::WriteMessageData(TIdMessage& message) {
    TIdTCPStream connection(*this);
    TIdSMTPDataStream data(connection);
    WriteMessageThrough(message, data);
    data.EndLastLine();
}

void TIdSMTP::ExpandList(const std::string& name) {
    CheckCommandArgument(name);
    ExecuteCommand("EXPN " + name, {ReplyOk, ReplyWillForward});
}

std::string TIdSMTP::VerifyAddress(const std::string& name) {
    CheckCommandArgument(name);
    ExecuteCommand("VRFY " + name, {ReplyOk, ReplyWillForward});
    const TStrings& text = LastReply().Text();
    return text.Count() > 0 ? text.Get(0) : std::string();
}
