// The IMAP client that reads the sender's mailbox (RFC 9051, and RFC 3501
// servers): it looks, and never changes anything.
//
// Use: OpenConnection (connect, TLS, the greeting, the capabilities,
// STARTTLS), LogIn, Examine a mailbox, SearchSince a day for the UIDs of
// the messages that arrived since then, FetchHeaders for their header
// blocks, FetchMessage for the whole text of the few that matter, Logout.
//
//     TIdIMAP imap;
//     imap.SetHost("imap.example.com"); imap.SetPort(TIdIMAP::DefaultTLSPort); imap.SetImplicitTLS(true);
//     imap.SetUsername(user); imap.SetPassword(password);
//     imap.OpenConnection(); imap.LogIn(); imap.Examine("INBOX");
//     imap.FetchHeaders(imap.SearchSince(day), [&](uint32_t uid, const std::string& header) { ... });
//     imap.Logout();
//
// Read only: the mailbox is opened with EXAMINE, every fetch asks for
// BODY.PEEK (which leaves the \Seen flag alone), and the client has no
// command that stores, copies, moves, expunges or deletes.
//
// Encryption, as the SMTP client's: ImplicitTLS (port 993) runs the TLS
// handshake right after the connect; otherwise, when the capabilities name
// STARTTLS, the client asks for it and runs the handshake before anything
// else, and forgets what the server said before (the capabilities are asked
// again inside TLS). The server's certificate is verified for Host (see
// IdTCPClient.h). Before a login would go without TLS, OnLoginInClear (when
// assigned) is asked; false refuses it (EIdIMAPLoginInClearRefused) and
// nothing of the login is sent.
//
// Login: AUTHENTICATE PLAIN when the server announces AUTH=PLAIN (with the
// initial response on the command line when it announces SASL-IR, else after
// its "+" continuation), else LOGIN with the user name and password as
// quoted strings, or as literals when they hold bytes a quoted string may not
// (those outside ASCII). A server that announces LOGINDISABLED and no PLAIN
// refuses every login. A greeting of PREAUTH needs none.
//
// Answers: every command has its tag ("A1", "A2", ... per connection); the
// untagged data before the tagged status may come in any order and is
// taken as it comes (capabilities, EXISTS, UIDVALIDITY, SEARCH, FETCH) or
// skipped, literals included. A tagged NO or BAD raises EIdIMAPRefused (a
// refused login EIdIMAPLoginRefused) with the command's name and the
// server's text. A BYE, a closed connection, a line or literal over the
// limits, or bytes that are no IMAP answer end the session with
// EIdIMAPError or EIdIMAPProtocolError (the connection is dropped: nothing
// said after them can be trusted).
//
// Data: a literal goes through in slices of 64 KiB: a whole message into the
// caller's stream, a header block into a text of at most MaxHeaderBytes (the
// rest read and dropped). A literal over MaxLiteralSize is refused before
// its first byte. A SEARCH answer of any length is read in pieces.
//
// Waits: every step lasts at most its field of Timeouts() (see
// IdIMAPTimeouts.h); a step that runs out raises EIdIMAPTimeout naming it.
//
// Limits: no IDLE, no compression, no other mechanism than PLAIN, no
// mailbox names outside ASCII.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imap/IdIMAPResponseReader.h"
#include "imap/IdIMAPTimeouts.h"
#include "platform/TStream.h"
#include "platform/TStrings.h"
#include "transport/IdTCPClient.h"

// The steps of the dialogue, as Step() reports the one last begun.
enum TIdIMAPStep {
    imNone, imConnect, imHandshake, imGreeting, imCapability, imStartTLS, imLogin, imExamine, imSearch, imFetch,
    imLogout
};

// The session ended for a reason the server gave or caused: a BYE, a
// closed connection, a missing answer.
class EIdIMAPError : public EIdException {
public:
    using EIdException::EIdException;
};

// A command answered NO or BAD; carries which of the two.
class EIdIMAPRefused : public EIdIMAPError {
public:
    EIdIMAPRefused(std::string status, std::string message)
        : EIdIMAPError(std::move(message)), status_(std::move(status)) {}
    const std::string& Status() const { return status_; }

private:
    std::string status_;
};

class EIdIMAPLoginRefused : public EIdIMAPRefused {
public:
    using EIdIMAPRefused::EIdIMAPRefused;
};

// OnLoginInClear answered that the login may not go without TLS.
class EIdIMAPLoginInClearRefused : public EIdIMAPError {
public:
    using EIdIMAPError::EIdIMAPError;
};

// What EXAMINE told of the mailbox.
struct TIdIMAPMailbox {
    uint64_t Exists = 0;
    uint64_t UidValidity = 0;
    bool ReadOnly = false;
};

class TIdIMAP : public TIdTCPClient {
public:
    static constexpr int DefaultPort = 143;
    static constexpr int DefaultTLSPort = 993;
    // Bounds of what the server may send (see Data above).
    static constexpr int kMaxLineLength = 65536;
    static constexpr uint64_t kDefaultMaxLiteralSize = 256ULL * 1024 * 1024;
    static constexpr size_t kDefaultMaxHeaderBytes = 1024 * 1024;
    static constexpr size_t kMaxSearchResults = 10 * 1000 * 1000;
    // UIDs asked for in one fetch of headers.
    static constexpr size_t kHeaderBatch = 500;

    explicit TIdIMAP(platform::TComponent* owner = nullptr);
    ~TIdIMAP() override;

    const std::string& Username() const { return username_; }
    void SetUsername(const std::string& value) { username_ = value; }
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& value) { password_ = value; }
    bool ImplicitTLS() const { return implicitTLS_; }
    void SetImplicitTLS(bool value) { implicitTLS_ = value; }
    uint64_t MaxLiteralSize() const { return maxLiteralSize_; }
    void SetMaxLiteralSize(uint64_t value) { maxLiteralSize_ = value; }
    size_t MaxHeaderBytes() const { return maxHeaderBytes_; }
    void SetMaxHeaderBytes(size_t value) { maxHeaderBytes_ = value; }
    const TIdIMAPTimeouts& Timeouts() const { return timeouts_; }
    void SetTimeouts(const TIdIMAPTimeouts& value) { timeouts_ = value; }

    // Asked before a login would travel without TLS; false refuses it.
    // Unassigned: the login goes.
    std::function<bool(TIdIMAP&)> OnLoginInClear;

    // The capabilities the server named last (in capital letters).
    const platform::TStringList& Capabilities() const { return *capabilities_; }
    bool Announced(const std::string& capability) const;
    TIdIMAPStep Step() const { return step_; }
    // The greeting was PREAUTH, or LogIn succeeded.
    bool LoggedIn() const { return loggedIn_; }

    // Connects (IdTimeoutDefault: within Timeouts().Connect when set), reads
    // the greeting, learns the capabilities and starts TLS (see above).
    void OpenConnection(int timeout = IdTimeoutDefault) override;
    void LogIn();
    // Opens the mailbox read-only.
    TIdIMAPMailbox Examine(const std::string& mailbox = "INBOX");
    // The UIDs of the messages that arrived on or after the day, ascending.
    std::vector<uint64_t> SearchSince(std::chrono::year_month_day day);
    // The header block of each message, with its UID, in the order the
    // server sends them; asked for in batches of kHeaderBatch.
    using THeaderEvent = std::function<void(uint64_t uid, const std::string& header)>;
    void FetchHeaders(const std::vector<uint64_t>& uids, const THeaderEvent& each);
    // The whole message into destination; raises when the server sends none.
    void FetchMessage(uint64_t uid, platform::TStream& destination);
    // LOGOUT and its answer, then the close.
    void Logout();
    // Closes without a word to the server.
    void CloseConnection() override;

    // "17-Dec-2026": the day as the SINCE search key takes it.
    static std::string SearchDate(std::chrono::year_month_day day);
    // A set of UIDs in its short form: "3:5,9".
    static std::string UidSet(const std::vector<uint64_t>& uids, size_t from, size_t count);

    std::string ClassName() const override { return "TIdIMAP"; }

private:
    // The untagged data one command may receive.
    struct TUntagged;
    // Sets the tag of the next command and notes its name for the errors.
    std::string NextTag(const std::string& name);
    // Runs one step within its limit; maps time-outs, closes and protocol
    // errors to the step's texts (and drops the connection on the latter).
    template <class Run>
    auto WithinLimit(TIdIMAPStep step, int limit, Run&& run);
    // Sends a tagged command and reads up to its tagged answer; NO or BAD raise.
    void Command(const std::string& text, TUntagged& data);
    void SendCommand(const std::string& text);
    // Reads responses up to the tagged status of the command just sent (or
    // up to a "+" continuation when continuation is set: answers true then).
    bool ReadUntilTagged(TUntagged& data, bool continuation = false);
    void TakeUntagged(TUntagged& data);
    void TakeFetch(TUntagged& data, uint64_t number);
    void TakeSearch(TUntagged& data);
    void TakeCapabilities(const std::string& words);
    // A [CAPABILITY ...] code at the start of a status text.
    void TakeCapabilityCode(const std::string& text);
    void CheckTagged(const std::string& status, const std::string& text);
    void ReadGreeting();
    void AskCapabilities();
    void UpgradeToTLS();
    void CheckLoginMayGo();
    void LogInWithPlain();
    void LogInWithLogin();
    // Appends the value as a quoted string; or, when it holds bytes outside
    // ASCII, announces a literal, sends the line so far, and sends the value
    // after the server's "+" (line then holds what follows it).
    void AppendAString(std::string& line, const std::string& value, TUntagged& data);

    bool implicitTLS_ = false;
    uint64_t maxLiteralSize_ = kDefaultMaxLiteralSize;
    size_t maxHeaderBytes_ = kDefaultMaxHeaderBytes;
    TIdIMAPTimeouts timeouts_;
    std::unique_ptr<platform::TStringList> capabilities_;
    TIdIMAPResponseReader reader_;
    TIdIMAPStep step_ = imNone;
    std::string tag_;           // of the command being answered
    int tags_ = 0;              // commands sent on this connection
    std::string commandName_;   // its first word(s), for the errors
    std::string byeText_;       // what a BYE said, for the error of the close after it
    std::string taggedText_;    // the text of the last tagged answer
    bool loggedIn_ = false;
};
