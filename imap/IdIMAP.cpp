/*
 * Speaks the client side of IMAP: opens and secures the connection, logs in, opens a mailbox for
 * reading, searches it by date and fetches headers or a message by UID. WithinLimit runs a step
 * under a deadline and translates transport errors. Inside it, Command sends a tagged line and
 * ReadUntilTagged passes untagged answers to TakeUntagged, which fills the caller's TUntagged,
 * until the tagged status ends the command. Tag, command name, status text and reader are shared
 * members, so commands run one after another: OpenConnection, LogIn, Examine, then searches and
 * fetches, and Logout.
 */
#include "imap/IdIMAP.h"

#include <algorithm>

#include "coders/IdCoderMIME.h"
#include "platform/SysUtils.h"
#include "transport/IdDuration.h"
#include "transport/IdResourceStrings.h"

using namespace platform;

namespace {

constexpr const char* CapabilityStartTLS = "STARTTLS";
constexpr const char* CapabilityPlain = "AUTH=PLAIN";
constexpr const char* CapabilityInitialResponse = "SASL-IR";
constexpr const char* CapabilityLoginDisabled = "LOGINDISABLED";
// The codes that carry a value end in a blank, so their length is also the offset at which the
// value starts.
constexpr const char* CodeCapability = "[CAPABILITY ";
constexpr const char* CodeUidValidity = "[UIDVALIDITY ";
constexpr const char* CodeReadOnly = "[READ-ONLY]";
// The names as they stand in the answer: the requests say BODY.PEEK[...], but a server answers
// with BODY[...].
constexpr const char* ItemHeader = "BODY[HEADER]";
constexpr const char* ItemMessage = "BODY[]";

// The first two take the time limit and the step; Closed takes the step, and Ended the step and
// the server's BYE text.
constexpr const char* NoAnswer = "The server did not answer within %s (%s).";
constexpr const char* NotTaken = "The server did not take the command within %s (%s).";
constexpr const char* Closed = "The server closed the connection (%s).";
constexpr const char* Ended = "The server ended the session (%s): %s";
constexpr const char* LoginInClearRefused = "The login was not sent: the connection to the server is not encrypted.";
constexpr const char* LoginDisabled = "The server allows no login on this connection (LOGINDISABLED).";

const char* StepDescription(TIdIMAPStep step) {
    switch (step) {
        case imHandshake: return "during the TLS handshake";
        case imGreeting: return "waiting for the greeting";
        case imCapability: return "waiting for the answer to CAPABILITY";
        case imStartTLS: return "waiting for the answer to STARTTLS";
        case imLogin: return "waiting for the answer to the login";
        case imExamine: return "waiting for the answer to EXAMINE";
        case imSearch: return "waiting for the answer to UID SEARCH";
        case imFetch: return "waiting for the answer to UID FETCH";
        case imLogout: return "waiting for the answer to LOGOUT";
        default: return "connecting";
    }
}

// Sets a step's deadline on the connection for as long as the step runs.
class TStepDeadline {
public:
    TStepDeadline(TIdTCPConnection& connection, int limit) : connection_(connection), saved_(connection.Deadline()) {
        // A limit of 0 or less falls back to the read timeout; when that is not positive either,
        // the connection keeps the deadline it had. Earlier lets a tighter outer deadline win:
        // with 5 seconds left outside, a step limit of 30 seconds changes nothing.
        const int whole = limit > 0 ? limit : connection.ReadTimeout();
        if (whole > 0) connection.SetDeadline(TIdDeadline::Earlier(saved_, TIdDeadline(whole)));
    }
    // Runs on exceptions too, so a failed step does not leave its deadline behind.
    ~TStepDeadline() { connection_.SetDeadline(saved_); }
    TStepDeadline(const TStepDeadline&) = delete;
    TStepDeadline& operator=(const TStepDeadline&) = delete;

private:
    TIdTCPConnection& connection_;
    TIdDeadline saved_;
};

// Text that can travel as a quoted string: printable ASCII.
bool Quotable(const std::string& value) {
    // Bytes above 127 fail whether char is signed or not. CR, LF and NUL fail as well, so a quoted
    // value cannot end the command line early. An empty value passes and travels as "".
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= 32 && c < 127; });
}

// The value must have passed Quotable, since only the quote and the backslash are escaped here:
// a"b becomes "a\"b".
std::string Quoted(const std::string& value) {
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The UIDs of a SEARCH answer, taken from its text piece by piece.
class TSearchNumbers {
public:
    explicit TSearchNumbers(std::vector<uint64_t>& numbers) : numbers_(numbers) {}
    // The words of the piece; the last one may go on in the next piece.
    void Take(const std::string& piece) {
        // What follows the last separator waits for more text. The pieces " 12 34" and "56 78"
        // give 12, then 3456, and leave 78 for Finish.
        pending_ += piece;
        const size_t last = pending_.find_last_of(" \r");
        if (last == std::string::npos) return;
        Words(pending_.substr(0, last));
        pending_.erase(0, last + 1);
    }
    // Must be called after the last piece, or a final number without a separator behind it is
    // lost.
    void Finish() {
        Words(pending_);
        pending_.clear();
    }

private:
    void Words(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of(" \r", start);
            if (end == std::string::npos) end = text.size();
            if (end > start) Word(text.substr(start, end - start));
            start = end + 1;
        }
    }
    void Word(const std::string& word) {
        // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so stoull below
        // cannot overflow.
        if (word.size() > 19 || word.find_first_not_of("0123456789") != std::string::npos) {
            throw EIdIMAPProtocolError("The server's answer is not valid IMAP (a UID was expected): " +
                                       word.substr(0, 40));
        }
        // Checked before the number is added, so the list never grows past the limit. Duplicates
        // count here, as they are removed only after the search.
        if (numbers_.size() >= TIdIMAP::kMaxSearchResults) {
            throw EIdIMAPProtocolError(Format("The server found more than %zu messages.", TIdIMAP::kMaxSearchResults));
        }
        numbers_.push_back(std::stoull(word));
    }

    std::vector<uint64_t>& numbers_;
    std::string pending_;
};

}  // namespace

// Collects what the untagged answers of one command bring. A null pointer means that this kind of
// data was not asked for and is read past. The targets belong to the caller and must outlive the
// command.
struct TIdIMAP::TUntagged {
    TIdIMAPMailbox mailbox;
    std::vector<uint64_t>* searched = nullptr;
    const THeaderEvent* headers = nullptr;
    TStream* message = nullptr;
    bool messageTaken = false;
};

TIdIMAP::TIdIMAP(TComponent* owner)
    : TIdTCPClient(owner), capabilities_(std::make_unique<TStringList>()), reader_(*this) {
    SetPort(DefaultPort);
    SetMaxLineLength(kMaxLineLength);
    // Overlong lines arrive in pieces instead of raising an error, because a SEARCH answer may be
    // one very long line. For other answers the reader's Split() tells that the line was cut, and
    // they are rejected.
    SetMaxLineAction(maSplit);
}

TIdIMAP::~TIdIMAP() = default;

bool TIdIMAP::Announced(const std::string& capability) const { return capabilities_->IndexOf(capability) >= 0; }

// Runs one step and turns what the transport raises into IMAP errors that name the step and, for
// timeouts, the limit. After a timeout or a protocol error the socket is dropped, since a late
// answer would otherwise be taken for the answer to the next command.
template <class Run>
auto TIdIMAP::WithinLimit(TIdIMAPStep step, int limit, Run&& run) {
    step_ = step;
    const TStepDeadline deadline(*this, limit);
    // Uses the same fallback to the read timeout as TStepDeadline.
    const std::string waited = DurationText(limit > 0 ? limit : ReadTimeout());
    const char* during = StepDescription(step);
    try {
        return run();
    } catch (const EIdIMAPRefused&) {
        throw;  // the connection stays in step: the command was answered
    } catch (const EIdReadTimeout&) {
        DropSocket();
        throw EIdIMAPTimeout(Format(NoAnswer, waited.c_str(), during));
    } catch (const EIdWriteTimeout&) {
        DropSocket();
        throw EIdIMAPTimeout(Format(NotTaken, waited.c_str(), during));
    } catch (const EIdConnClosedGracefully&) {
        DropSocket();
        // When the server said BYE before it closed, its own reason is reported rather than the
        // bare loss of the connection.
        if (!byeText_.empty()) throw EIdIMAPError(Format(Ended, during, byeText_.c_str()));
        throw EIdIMAPError(Format(Closed, during));
    } catch (const EIdNotConnected&) {
        if (!byeText_.empty()) throw EIdIMAPError(Format(Ended, during, byeText_.c_str()));
        throw EIdIMAPError(Format(Closed, during));
    } catch (const EIdClosedSocket&) {
        DropSocket();
        if (!byeText_.empty()) throw EIdIMAPError(Format(Ended, during, byeText_.c_str()));
        throw EIdIMAPError(Format(Closed, during));
    } catch (const EIdIMAPError&) {
        DropSocket();  // a BYE: nothing more will be answered
        throw;
    } catch (const EIdIMAPProtocolError&) {
        DropSocket();  // out of step with the server: nothing said after this can be read
        throw;
    }
}

std::string TIdIMAP::NextTag(const std::string& name) {
    // OpenConnection sets the counter back to 0, so the first command of a connection is A1.
    tag_ = "A" + IntToStr(++tags_);
    commandName_ = name;
    return tag_;
}

void TIdIMAP::SendCommand(const std::string& text) {
    // "UID SEARCH SINCE ..." is named "UID SEARCH": the search for the blank starts behind "UID ".
    // The name goes into error messages, so cutting off the arguments also keeps the login
    // response out of them.
    const std::string name = StartsText(text, "UID ") ? text.substr(0, text.find(' ', 4)) : text.substr(0, text.find(' '));
    SendLine(NextTag(name) + " " + text);
}

void TIdIMAP::Command(const std::string& text, TUntagged& data) {
    SendCommand(text);
    ReadUntilTagged(data);
}

// Answers true when the server asks for more with "+", which is accepted only if continuation is
// set, and false once the command is completed with OK. A refusal or an answer that does not fit
// leaves by exception.
bool TIdIMAP::ReadUntilTagged(TUntagged& data, bool continuation) {
    for (;;) {
        reader_.NextResponse();
        const std::string& line = reader_.Line();
        if (StartsText(line, "* ")) {
            TakeUntagged(data);
            continue;
        }
        if (!line.empty() && line[0] == '+') {
            if (continuation && !reader_.Split()) return true;
            throw EIdIMAPProtocolError("The server's answer is not valid IMAP (an unexpected \"+\"): " +
                                       line.substr(0, 100));
        }
        // The blank belongs to the comparison: without it the tag A1 would also match a line that
        // starts with A12.
        if (StartsText(line, tag_ + " ") && !reader_.Split()) {
            reader_.Atom();  // the tag
            const std::string status = UpperCase(reader_.Atom());
            CheckTagged(status, reader_.RestOfLine());
            return false;
        }
        throw EIdIMAPProtocolError("The server's answer is not valid IMAP (not an answer to " + commandName_ +
                                   "): " + reader_.RestOfLine().substr(0, 100));
    }
}

void TIdIMAP::CheckTagged(const std::string& status, const std::string& text) {
    // Stored before the status is judged, because UpgradeToTLS quotes this text after a refusal
    // and Examine looks in it for the read-only code.
    taggedText_ = text;
    TakeCapabilityCode(text);
    if (status == "OK") return;
    if (status == "NO" || status == "BAD") {
        throw EIdIMAPRefused(status, "The server refused " + commandName_ + ": " + status + " " + text);
    }
    throw EIdIMAPProtocolError("The server's answer is not valid IMAP (an unknown status): " + status);
}

void TIdIMAP::TakeUntagged(TUntagged& data) {
    reader_.Expect('*');
    const std::string word = UpperCase(reader_.Atom());
    // Only a SEARCH answer is read in pieces; any other cut line would be parsed as if it were
    // complete.
    if (reader_.Split() && word != "SEARCH") {
        throw EIdIMAPProtocolError(Format("The server sent a line longer than %d bytes.", kMaxLineLength));
    }
    // Answers such as "* 23 EXISTS" carry the number before the kind.
    if (word.find_first_not_of("0123456789") == std::string::npos) {
        if (word.size() > 19) throw EIdIMAPProtocolError("The server's answer is not valid IMAP (a number too large).");
        const uint64_t number = std::stoull(word);
        const std::string kind = UpperCase(reader_.Atom());
        if (kind == "FETCH") TakeFetch(data, number);
        else if (kind == "EXISTS") data.mailbox.Exists = number;
        // Also drops kinds that are not used here, so that the next response starts at its own
        // line.
        reader_.SkipRest();
        return;
    }
    if (word == "CAPABILITY") {
        TakeCapabilities(reader_.RestOfLine());
    } else if (word == "SEARCH") {
        TakeSearch(data);
    } else if (word == "BYE") {
        // Only remembered, not raised: the answer to LOGOUT is a BYE followed by the tagged OK,
        // which still has to be read. WithinLimit uses the text if the connection closes instead.
        byeText_ = reader_.RestOfLine();
    } else if (word == "OK" || word == "NO" || word == "BAD") {
        const std::string text = reader_.RestOfLine();
        TakeCapabilityCode(text);
        if (StartsText(text, CodeUidValidity)) {
            // In "[UIDVALIDITY 3857] UIDs valid" the conversion starts behind the blank and stops
            // at the bracket, giving 3857.
            data.mailbox.UidValidity = std::strtoull(text.c_str() + std::string(CodeUidValidity).size(), nullptr, 10);
        }
    } else {
        reader_.SkipRest();
    }
}

void TIdIMAP::TakeSearch(TUntagged& data) {
    // An answer nobody asked for is still read and checked, to stay in step with the server.
    // Several SEARCH answers to one command add to the same list.
    std::vector<uint64_t> ignored;
    TSearchNumbers numbers(data.searched ? *data.searched : ignored);
    reader_.LongLinePieces([&](const std::string& piece) { numbers.Take(piece); });
    numbers.Finish();
}

// One FETCH answer: its items in any order; the header or the message is
// streamed as its literal arrives, and handed on once the UID is known.
void TIdIMAP::TakeFetch(TUntagged& data, uint64_t /*number*/) {
    // 0 stands for "no UID seen", as IMAP UIDs start at 1.
    uint64_t uid = 0;
    bool haveHeader = false;
    TStringStream header;
    reader_.Expect('(');
    while (reader_.Peek() != ')') {
        if (reader_.AtEnd()) throw EIdIMAPProtocolError("The server's answer is not valid IMAP (an unclosed FETCH).");
        const std::string item = UpperCase(reader_.Atom(true));
        if (item == "UID") {
            uid = reader_.Number();
        } else if (item == ItemHeader && data.headers && !haveHeader) {
            // Only the first: a header named twice would pass the limit.
            reader_.String(&header, maxHeaderBytes_);
            haveHeader = true;
        } else if (item == ItemMessage && data.message && !data.messageTaken) {
            // Goes straight into the caller's stream, so a failure halfway leaves a partial
            // message there; the flag is set only after the whole value has arrived.
            reader_.String(data.message);
            data.messageTaken = true;
        } else {
            // The value must be consumed even when it is not wanted, or the loop would read it as
            // the next item name.
            reader_.SkipValue();
        }
    }
    reader_.Expect(')');
    // The UID may come after the header, so the event waits for the closing parenthesis. It runs
    // while the command's answer is still being read, so the handler must not send commands on
    // this connection.
    if (haveHeader && uid != 0) (*data.headers)(uid, header.DataString());
}

void TIdIMAP::TakeCapabilities(const std::string& words) {
    // A new announcement replaces the old list completely. Words are stored in upper case, and
    // repeated blanks add no empty entry.
    capabilities_->Clear();
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        if (end > start) capabilities_->Add(UpperCase(words.substr(start, end - start)));
        start = end + 1;
    }
}

void TIdIMAP::TakeCapabilityCode(const std::string& text) {
    if (!StartsText(text, CodeCapability)) return;
    const size_t close = text.find(']');
    // Without a closing bracket the known list stays as it was.
    if (close == std::string::npos) return;
    const size_t from = std::string(CodeCapability).size();
    TakeCapabilities(text.substr(from, close - from));
}

void TIdIMAP::OpenConnection(int timeout) {
    // A timeout passed by the caller wins over the configured one.
    if (timeout == IdTimeoutDefault && timeouts_.Connect > 0) timeout = timeouts_.Connect;
    step_ = imConnect;
    // An object may be opened again, so everything learned from an earlier connection goes before
    // the new one starts.
    loggedIn_ = false;
    tags_ = 0;
    byeText_.clear();
    capabilities_->Clear();
    reader_.SetMaxLiteral(maxLiteralSize_);
    TIdTCPClient::OpenConnection(timeout);
    try {
        // With implicit TLS the server sends its greeting inside the encrypted connection, so the
        // handshake must come first.
        if (implicitTLS_) WithinLimit(imHandshake, timeouts_.Command, [&] { StartTLS(); });
        WithinLimit(imGreeting, timeouts_.Greeting, [&] { ReadGreeting(); });
        // Many servers list their capabilities in the greeting, which saves this round trip.
        if (capabilities_->Count() == 0) AskCapabilities();
        // STARTTLS is permitted only before login, so a PREAUTH session is left as it is.
        if (!implicitTLS_ && !loggedIn_ && Announced(CapabilityStartTLS)) {
            UpgradeToTLS();
            // What the server said before TLS is forgotten, as it may have
            // been changed on the way.
            capabilities_->Clear();
            AskCapabilities();
        }
    } catch (...) {
        // The opening's error is the one to report.
        try {
            CloseConnection();
        } catch (...) {
        }
        throw;
    }
}

void TIdIMAP::ReadGreeting() {
    reader_.NextResponse();
    const std::string& line = reader_.Line();
    if (reader_.Split() || !StartsText(line, "* ")) {
        throw EIdIMAPProtocolError("The server's greeting is not an IMAP greeting: " + line.substr(0, 100));
    }
    reader_.Expect('*');
    const std::string status = UpperCase(reader_.Atom());
    const std::string text = reader_.RestOfLine();
    if (status == "BYE") throw EIdIMAPError("The server refused the connection: " + text);
    if (status != "OK" && status != "PREAUTH") {
        throw EIdIMAPProtocolError("The server's greeting is not an IMAP greeting: " + line.substr(0, 100));
    }
    // PREAUTH means the server already regards the client as logged in; LogIn then returns at
    // once.
    loggedIn_ = status == "PREAUTH";
    TakeCapabilityCode(text);
}

void TIdIMAP::AskCapabilities() {
    TUntagged data;
    // The answer lands in capabilities_ through TakeUntagged, so data stays unused.
    WithinLimit(imCapability, timeouts_.Command, [&] { Command("CAPABILITY", data); });
}

// A failed handshake has already dropped the socket.
void TIdIMAP::UpgradeToTLS() {
    TUntagged data;
    try {
        WithinLimit(imStartTLS, timeouts_.Command, [&] { Command(CapabilityStartTLS, data); });
    } catch (const EIdIMAPRefused& refusal) {
        // CheckTagged stored the server's words before it raised the refusal. OpenConnection
        // closes the connection after this error.
        throw EIdTLSStartRefused(0, Format(RSTLSStartRefused, (refusal.Status() + " " + taggedText_).c_str()));
    }
    WithinLimit(imHandshake, timeouts_.Command, [&] { StartTLS(); });
}

void TIdIMAP::CheckLoginMayGo() {
    // Without a handler, or with TLS active, the login goes ahead; otherwise the handler's answer
    // decides.
    if (!OnLoginInClear || TLSActive()) return;
    if (!OnLoginInClear(*this)) throw EIdIMAPLoginInClearRefused(LoginInClearRefused);
}

void TIdIMAP::LogIn() {
    if (loggedIn_) return;
    const bool plain = Announced(CapabilityPlain);
    // LOGINDISABLED forbids the LOGIN command only, so an announced AUTH=PLAIN is still used.
    if (!plain && Announced(CapabilityLoginDisabled)) throw EIdIMAPLoginRefused("NO", LoginDisabled);
    // Asked outside WithinLimit, so the time the handler takes does not count against the login's
    // limit.
    CheckLoginMayGo();
    WithinLimit(imLogin, timeouts_.Command, [&] {
        try {
            if (plain) LogInWithPlain();
            else LogInWithLogin();
        } catch (const EIdIMAPRefused& refusal) {
            throw EIdIMAPLoginRefused(refusal.Status(), refusal.Message());
        }
    });
    loggedIn_ = true;
}

// No authorisation identity, the user name and the password, each after a NUL.
void TIdIMAP::LogInWithPlain() {
    // The user "tim" with the password "x" gives the bytes NUL, t, i, m, NUL, x before base64. The
    // leading NUL is built with a count because a "\0" literal would make an empty string.
    const std::string response =
        TIdEncoder::EncodeTextOnce<TIdEncoderMIME>(std::string(1, '\0') + username_ + '\0' + password_);
    TUntagged data;
    if (Announced(CapabilityInitialResponse)) {
        Command("AUTHENTICATE PLAIN " + response, data);
        return;
    }
    SendCommand("AUTHENTICATE PLAIN");
    // False means the server completed the command without asking for the response, so nothing
    // more may be sent.
    if (!ReadUntilTagged(data, true)) return;
    // The response goes out as a bare line without a tag, since it continues the command already
    // begun.
    SendLine(response);
    ReadUntilTagged(data);
}

void TIdIMAP::LogInWithLogin() {
    TUntagged data;
    // Takes the tag itself instead of using SendCommand, as a literal can split the command over
    // several sends.
    std::string line = NextTag("LOGIN") + " LOGIN ";
    AppendAString(line, username_, data);
    line += ' ';
    AppendAString(line, password_, data);
    SendLine(line);
    ReadUntilTagged(data);
}

void TIdIMAP::AppendAString(std::string& line, const std::string& value, TUntagged& data) {
    // The explicit length 3 keeps the NUL in the set of characters searched for.
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        throw EIdIMAPError("The user name or password holds a line break or NUL, which IMAP cannot carry.");
    }
    if (Quotable(value)) {
        line += Quoted(value);
        return;
    }
    // A value such as a two-byte UTF-8 "é" is announced as {2}, counted in bytes, and may follow
    // only after the server's "+".
    SendLine(line + "{" + IntToStr(static_cast<int>(value.size())) + "}");
    if (!ReadUntilTagged(data, true)) {
        throw EIdIMAPProtocolError("The server answered " + commandName_ + " before it had the whole command.");
    }
    SendText(value);
    // The text up to here has been sent; the caller goes on with what follows the literal.
    line.clear();
}

TIdIMAPMailbox TIdIMAP::Examine(const std::string& mailbox) {
    if (!Quotable(mailbox)) throw EIdIMAPError("A mailbox name outside ASCII cannot be opened: " + mailbox);
    TUntagged data;
    WithinLimit(imExamine, timeouts_.Command, [&] { Command("EXAMINE " + Quoted(mailbox), data); });
    // The existing-message count and the UIDVALIDITY came with untagged answers; the read-only
    // mark stands in the text of the tagged OK.
    data.mailbox.ReadOnly = StartsText(taggedText_, CodeReadOnly);
    return data.mailbox;
}

std::string TIdIMAP::SearchDate(std::chrono::year_month_day day) {
    // IMAP wants English month names, so they do not come from the locale. 5 March 2024 becomes
    // "5-Mar-2024"; the ok() check keeps the month's index between 0 and 11.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!day.ok()) throw EIdIMAPError("Not a valid day to search from.");
    return Format("%u-%s-%04d", static_cast<unsigned>(day.day()), months[static_cast<unsigned>(day.month()) - 1],
                  static_cast<int>(day.year()));
}

std::vector<uint64_t> TIdIMAP::SearchSince(std::chrono::year_month_day day) {
    const std::string since = SearchDate(day);
    std::vector<uint64_t> uids;
    TUntagged data;
    data.searched = &uids;
    WithinLimit(imSearch, timeouts_.Command, [&] { Command("UID SEARCH SINCE " + since, data); });
    // Sorting comes first because unique removes only neighbouring duplicates, and UidSet needs
    // rising numbers to find runs.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return uids;
}

std::string TIdIMAP::UidSet(const std::vector<uint64_t>& uids, size_t from, size_t count) {
    std::string set;
    // Clamped for the last, shorter batch. The UIDs 3, 4, 5, 9 become "3:5,9": a run of
    // consecutive numbers is written as a range, which keeps the command short.
    const size_t end = std::min(uids.size(), from + count);
    for (size_t i = from; i < end;) {
        size_t last = i;
        while (last + 1 < end && uids[last + 1] == uids[last] + 1) ++last;
        if (!set.empty()) set += ',';
        set += std::to_string(uids[i]);
        if (last > i) set += ':' + std::to_string(uids[last]);
        i = last + 1;
    }
    return set;
}

void TIdIMAP::FetchHeaders(const std::vector<uint64_t>& uids, const THeaderEvent& each) {
    // Each batch is a command with a time limit of its own. An empty list sends nothing, because
    // an empty UID set would not be valid IMAP.
    for (size_t from = 0; from < uids.size(); from += kHeaderBatch) {
        TUntagged data;
        data.headers = &each;
        const std::string set = UidSet(uids, from, kHeaderBatch);
        // PEEK keeps the server from marking the messages as seen.
        WithinLimit(imFetch, timeouts_.Fetch, [&] { Command("UID FETCH " + set + " (UID BODY.PEEK[HEADER])", data); });
    }
}

void TIdIMAP::FetchMessage(uint64_t uid, TStream& destination) {
    TUntagged data;
    data.message = &destination;
    WithinLimit(imFetch, timeouts_.Fetch,
                [&] { Command("UID FETCH " + std::to_string(uid) + " (UID BODY.PEEK[])", data); });
    // A server answers OK without data for a UID that does not exist, so only the flag tells.
    // Raised outside WithinLimit, the error leaves the connection open.
    if (!data.messageTaken) {
        throw EIdIMAPError(Format("The server sent no message for UID %llu.", static_cast<unsigned long long>(uid)));
    }
}

void TIdIMAP::Logout() {
    if (!IsConnected()) return;
    try {
        TUntagged data;
        WithinLimit(imLogout, timeouts_.Command, [&] { Command("LOGOUT", data); });
    } catch (...) {
        // The LOGOUT error is the one to report, so a failure while closing is swallowed.
        try {
            CloseConnection();
        } catch (...) {
        }
        throw;
    }
    CloseConnection();
}

void TIdIMAP::CloseConnection() {
    // Cleared first, so the login state is gone even if closing the socket raises.
    loggedIn_ = false;
    TIdTCPClient::CloseConnection();
}
