#include "smtp/IdSMTP.h"

#include <vector>

#include "coders/IdCoderMIME.h"
#include "platform/SysUtils.h"
#include "smtp/IdRFCReply.h"
#include "transport/IdResourceStrings.h"

using namespace platform;

namespace {

// Reply codes the session accepts.
constexpr int16_t ReplyServiceReady = 220;
constexpr int16_t ReplyAuthSucceeded = 235;
constexpr int16_t ReplyOk = 250;
constexpr int16_t ReplyWillForward = 251;
constexpr int16_t ReplyAuthContinue = 334;
constexpr int16_t ReplyStartMailInput = 354;
constexpr int16_t AnyReply = -1;

constexpr const char* MechanismLogin = "LOGIN";
constexpr const char* MechanismPlain = "PLAIN";
// The EHLO keyword and the command that start TLS.
constexpr const char* ExtensionStartTLS = "STARTTLS";

std::string Base64Of(const std::string& text) { return TIdEncoder::EncodeTextOnce<TIdEncoderMIME>(text); }

// Refuses a command argument that would end the command line early.
void CheckCommandArgument(const std::string& argument) {
    if (argument.find_first_of("\r\n") != std::string::npos) {
        throw EIdException("Command argument holds a line break: \"" + LineBreaksToBlanks(argument) + "\"");
    }
}

void CheckAddresses(const TIdEMailAddressList& list) {
    for (int i = 0; i < list.Count(); ++i) CheckAddressHasNoLineBreak(list.Items(i)->Address());
}

}  // namespace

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

std::string TIdSMTP::GreetingName() { return heloName_.empty() ? LocalName() : heloName_; }

void TIdSMTP::OpenConnection(int timeout) {
    CheckCommandArgument(heloName_);
    TIdMessageClient::OpenConnection(timeout);
    try {
        if (implicitTLS_) StartTLS();
        AwaitReply({ReplyServiceReady});
        authMechanisms_->Clear();
        const std::string name = GreetingName();
        if (!Greet(name)) return;
        if (!implicitTLS_ && StartTLSAnnounced()) {
            UpgradeToTLS();
            // What the server said before TLS is forgotten, as it may have
            // been changed on the way.
            if (!Greet(name)) return;
        }
        ParseAuthCapabilities();
    } catch (...) {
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
    if (useEhlo_ && ExecuteCommand("EHLO " + name, AnyReply) == ReplyOk) return true;
    ExecuteCommand("HELO " + name, ReplyOk);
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
    const int16_t code = ExecuteCommand(ExtensionStartTLS, AnyReply);
    if (code != ReplyServiceReady) {
        std::string text;
        const TStrings& lines = LastReply().Text();
        for (int i = 0; i < lines.Count(); ++i) text += (i > 0 ? " " : "") + lines.Get(i);
        throw EIdTLSStartRefused(code, Format(RSTLSStartRefused, (IntToStr(code) + " " + text).c_str()));
    }
    StartTLS();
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
        if (IsConnected()) SendLine("QUIT");
    } catch (...) {
        TIdMessageClient::CloseConnection();
        authDone_ = false;
        throw;
    }
    TIdMessageClient::CloseConnection();
    authDone_ = false;
}

bool TIdSMTP::Announced(const char* mechanism) const { return authMechanisms_->IndexOf(mechanism) >= 0; }

bool TIdSMTP::MechanismAnnounced(TAuthenticationType type) {
    return type == atLogin && (Announced(MechanismLogin) || Announced(MechanismPlain));
}

bool TIdSMTP::LogIn() {
    bool result = false;
    if (authenticationType_ == atLogin) {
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
    ExecuteCommand("AUTH LOGIN", ReplyAuthContinue);
    ExecuteCommand(Base64Of(username_), ReplyAuthContinue);
    ExecuteCommand(Base64Of(password_), ReplyAuthSucceeded);
}

// The initial response: no authorisation identity, the user name and the
// password, each after a NUL.
void TIdSMTP::LogInWithPlain() {
    ExecuteCommand("AUTH PLAIN " + Base64Of(std::string(1, '\0') + username_ + '\0' + password_), ReplyAuthSucceeded);
}

void TIdSMTP::DeliverMessage(TIdMessage& message) {
    CheckAddressHasNoLineBreak(message.From().Address());
    CheckAddresses(message.Recipients());
    CheckAddresses(message.CCList());
    CheckAddresses(message.BccList());

    ExecuteCommand("RSET", AnyReply);
    if (authenticationType_ != atNone && MechanismAnnounced(authenticationType_) && !authDone_) LogIn();
    ExecuteCommand("MAIL FROM:<" + message.From().Address() + ">", ReplyOk);
    for (const TIdEMailAddressList* list : {&message.Recipients(), &message.CCList(), &message.BccList()}) {
        for (int i = 0; i < list->Count(); ++i) {
            ExecuteCommand("RCPT TO:<" + list->Items(i)->Address() + ">", {ReplyOk, ReplyWillForward});
        }
    }
    ExecuteCommand("DATA", ReplyStartMailInput);
    message.ExtraHeaders().SetHeader("X-Mailer", mailAgent_);
    WriteMessage(message);
    ExecuteCommand(".", ReplyOk);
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
