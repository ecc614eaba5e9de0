// The SMTP client: greeting, EHLO or HELO, AUTH LOGIN, mail transactions and
// QUIT.
//
// Use: OpenConnection (connect, read the 220 greeting, greet with EHLO and
// note the announced login mechanisms, or fall back to HELO), any number of
// DeliverMessage calls (RSET, the login once per connection when the server
// announced a mechanism for it, MAIL FROM, RCPT TO per address, DATA, the
// message, "."), then CloseConnection ("QUIT" without waiting for the reply,
// then close).
//
// Greeting name: HeloName when set; else the local host name when it is
// fully qualified (it holds a dot and is not just digits and dots), else the
// address literal of the connection's local address ("[192.0.2.7]",
// "[IPv6:2001:db8::7]"), which servers take where they refuse a bare name.
//
// Login (AuthenticationType atLogin): AUTH LOGIN when the server announces
// LOGIN; a server that announces PLAIN but not LOGIN gets AUTH PLAIN with
// the user name and password as its initial response (RFC 4954). A refused
// login step raises EIdSMTPLoginRefused, a reply error of its own. Before a
// login would go over a connection without TLS, OnLoginInClear (when
// assigned) is asked, once per connection and before any command of the
// transaction is sent: false stops the transaction with
// EIdSMTPLoginInClearRefused and no AUTH command goes out. Unassigned, the
// login goes as it is.
//
// Every command runs through the command and reply layer of the connection;
// an unaccepted reply code raises EIdProtocolReplyError with the server's
// text. A failed greeting phase closes the connection; a failed transaction
// leaves it open for the caller to close.
//
// Safety: a command argument taken from outside (an address, the greeting
// name, a VRFY or EXPN name) that holds CR or LF is refused before any command
// carries it, so it can never start a second command. The message's
// addresses are checked before the transaction starts, by the one address
// rule of the library (message/IdAddressRule.h): one that holds a control
// character, a blank, "<" or ">" outside a quoted local part, or broken
// UTF-8, or that is longer than RFC 5321 allows, is refused
// (EIdMessageException), so an address is always exactly one path, never
// carries parameters of its own, and no MAIL FROM or RCPT TO line is longer
// than 512 octets but for the parameters of SIZE and DSN, which stay within
// what those extensions add to the limit. An address that is not ASCII
// goes with the SMTPUTF8 parameter when the server announced it, and is
// refused otherwise. A refused recipient's address raises
// EIdRecipientNotSendable, so that a caller can tell an error of one
// recipient from one of the message or the sender.
//
// Size (RFC 1870): when the EHLO reply announces SIZE, MAIL FROM carries
// SIZE= and the message's size, measured before the transaction by writing
// it through the DATA guard into a stream that only counts (MessageSize). A
// message over the limit the server announced ("SIZE 10240000"; none or 0:
// no limit) is refused before any command of the transaction is sent, with
// EIdSMTPMessageTooLarge carrying both sizes: it is never uploaded.
//
// Delivery reports (RFC 3461): when the EHLO reply announces DSN, MAIL FROM
// carries RET=HDRS (a report returns the headers only) and ENVID= with
// EnvelopeId when one is set, and every RCPT TO carries
// NOTIFY=FAILURE,DELAY and ORCPT=rfc822; with the recipient's address, so a
// report names the address as it was given. ENVID and ORCPT are xtext
// (coders/IdCoderXText.h). ORCPT is left out for an address that is not
// ASCII (the rfc822 form cannot carry it) and for one whose xtext would not
// fit the 500 octets the extension adds to a RCPT TO line; the report then
// names the recipient as the server delivered to it. Without the
// announcement no parameter goes out.
//
// Data: the whole message goes through one guard on its way after DATA
// (IdSMTPDataStream.h): every line end leaves as CR LF and every
// line-leading dot is doubled, so no text of the message can end the data
// early.
//
// Encryption: when the EHLO reply announces STARTTLS, OpenConnection asks
// for it, expects 220, runs the TLS handshake and verifies the server's
// certificate for Host (see IdTCPClient.h), then greets with EHLO again and
// takes the login mechanisms from that new reply only: the login and the
// message travel inside TLS. A refusal (EIdTLSStartRefused) or a failed
// upgrade ends the connection with its error; the session never goes on in
// plain text after a server announced STARTTLS. A server that does not
// announce it gets the plain dialogue.
//
// Implicit TLS (ImplicitTLS, for submission on port 465, RFC 8314): the
// handshake runs right after the connect, with the same certificate checks,
// and the whole dialogue from the greeting on travels inside TLS; STARTTLS
// is then never asked for.
//
// Waits: every step lasts at most as long as its field of Timeouts() says
// (see IdSMTPTimeouts.h), however slowly the server's bytes come: the limit
// is a deadline set when the step begins (the connection's Deadline), and
// every wait of the step (reply lines, writes, the TLS handshake) waits for
// the time left. The message after DATA is bounded block by block (each
// write of up to 64 KiB within DataBlock). A step that runs out raises
// EIdSMTPTimeout naming the step. Fields left at 0 use ReadTimeout.
//
// Pipelining: when the EHLO reply announces PIPELINING (RFC 2920), RSET is
// not waited for (its reply, accepted with any code, is read just before
// the next command's), and MAIL FROM, every RCPT TO and DATA leave in one
// write, after which their replies are read in order. A refusal means what
// it means in steps: the first refused command raises its error with its
// reply in LastReply and nothing is delivered; when DATA was answered 354
// all the same, the connection is dropped without ending the data, so the
// server discards it. Without the announcement every command waits for its
// reply. Either way the message's last bytes and the final "." leave in the
// same write.
//
// Limits: LOGIN and PLAIN are the only login mechanisms.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "message/IdMessageClient.h"
#include "platform/TStrings.h"
#include "smtp/IdSMTPFailure.h"
#include "smtp/IdSMTPTimeouts.h"

enum TAuthenticationType { atNone, atLogin };


// The server refused a step of the login; carries its reply code and text
// like every reply error.
class EIdSMTPLoginRefused : public EIdProtocolReplyError {
public:
    using EIdProtocolReplyError::EIdProtocolReplyError;
};

// The caller's OnLoginInClear answered that the login may not go over this
// connection without TLS; nothing of the login was sent.
class EIdSMTPLoginInClearRefused : public EIdException {
public:
    using EIdException::EIdException;
};

// An address that is not ASCII, for a server that did not announce SMTPUTF8.
class EIdAddressNotAscii : public EIdMessageException {
public:
    using EIdMessageException::EIdMessageException;
};

// The message is larger than the server said it takes (EHLO's SIZE); raised
// before the transaction starts, so nothing of the message was sent.
class EIdSMTPMessageTooLarge : public EIdException {
public:
    EIdSMTPMessageTooLarge(int64_t messageSize, int64_t sizeLimit);
    // Octets: the message as it would go out, and the server's limit.
    int64_t MessageSize() const { return messageSize_; }
    int64_t SizeLimit() const { return sizeLimit_; }

private:
    int64_t messageSize_;
    int64_t sizeLimit_;
};

// A recipient's address that no command may carry to this server; raised
// before the transaction starts. Only that recipient is concerned.
class EIdRecipientNotSendable : public EIdMessageException {
public:
    using EIdMessageException::EIdMessageException;
};

class TIdSMTP : public TIdMessageClient {
public:
    static constexpr int DefaultPort = 25;

    explicit TIdSMTP(platform::TComponent* owner = nullptr);
    ~TIdSMTP() override;

    // Takes over AuthenticationType, Host, ImplicitTLS, MailAgent, Password,
    // Port and Username of another TIdSMTP.
    void Assign(const platform::TPersistent& source) override;

    TAuthenticationType AuthenticationType() const { return authenticationType_; }
    // atLogin also turns UseEhlo on.
    void SetAuthenticationType(TAuthenticationType value);
    const std::string& MailAgent() const { return mailAgent_; }
    void SetMailAgent(const std::string& value) { mailAgent_ = value; }
    const std::string& HeloName() const { return heloName_; }
    void SetHeloName(const std::string& value) { heloName_ = value; }
    bool UseEhlo() const { return useEhlo_; }
    // false also sets AuthenticationType to atNone.
    void SetUseEhlo(bool value);
    // Kept in the client's login fields.
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& value) { password_ = value; }
    const std::string& Username() const { return username_; }
    void SetUsername(const std::string& value) { username_ = value; }
    // TLS from the first byte of the connection; false by default.
    bool ImplicitTLS() const { return implicitTLS_; }
    void SetImplicitTLS(bool value) { implicitTLS_ = value; }

    // Identifies the mailing of the next messages in the delivery reports
    // the server returns for them (ENVID, sent when the server announces
    // DSN); empty: none. Any text of up to 100 characters once written as
    // xtext; a longer one is refused (EIdException) by DeliverMessage.
    const std::string& EnvelopeId() const { return envelopeId_; }
    void SetEnvelopeId(const std::string& value) { envelopeId_ = value; }

    // Asked before a login would travel without TLS on this connection (see
    // above); answering false refuses it. Unassigned: the login goes.
    std::function<bool(TIdSMTP&)> OnLoginInClear;

    // The name EHLO and HELO carry when HeloName is empty, from the local
    // host name and the connection's local address (see above); the host
    // name as it is when no local address is known.
    static std::string DefaultHeloName(const std::string& hostName, const std::string& localAddress);

    // The step the session last began: after a failure, the step that failed
    // (with PIPELINING, the step of the command whose reply refused).
    TIdSMTPStep Step() const { return step_; }
    // The final "." of the message being delivered has gone out: from then
    // on the server may hold the message even when no reply arrives.
    bool EndOfDataSent() const { return endOfDataSent_; }
    // What the last failure of OpenConnection or DeliverMessage was (see
    // IdSMTPFailure.h), with what the connection knew when it happened;
    // Kind fkNone after a success. Reset when a connection opens.
    const TIdSMTPFailure& LastFailure() const { return lastFailure_; }

    // Called once per message right before its final "." goes out. An
    // exception from it drops the connection without the ".", so the server
    // delivers nothing, and leaves DeliverMessage. Unassigned by default.
    std::function<void()> OnBeforeEndOfData;

    // How long each step of the dialogue may wait for the server.
    const TIdSMTPTimeouts& Timeouts() const { return timeouts_; }
    void SetTimeouts(const TIdSMTPTimeouts& value) { timeouts_ = value; }

    // The mechanisms the last EHLO reply announced, and whether a login has
    // been done on this connection.
    const platform::TStringList& AuthMechanisms() const { return *authMechanisms_; }
    bool AuthDone() const { return authDone_; }
    // The last EHLO reply announced PIPELINING.
    bool PipeliningAnnounced() const { return pipelining_; }
    // The last EHLO reply announced SIZE, and the limit it named (0: none).
    bool SizeAnnounced() const { return sizeAnnounced_; }
    int64_t SizeLimit() const { return sizeLimit_; }
    // The last EHLO reply announced DSN.
    bool DsnAnnounced() const { return dsn_; }

    // The octets the message takes after DATA, as SIZE= states them: its
    // text through the DATA guard, the attachments counted from their files'
    // sizes without reading them. Never less than what goes out: a dot the
    // guard doubles counts although the server does not count it, and the
    // fields made anew at each writing (the date, a generated Message-ID),
    // whose length may differ by a few characters, are given a margin.
    int64_t MessageSize(TIdMessage& message);
    // The margin MessageSize adds for the fields made anew at each writing.
    static constexpr int64_t SizeMargin = 64;

    // IdTimeoutDefault connects within Timeouts().Connect when that is set.
    void OpenConnection(int timeout = IdTimeoutDefault) override;
    void CloseConnection() override;

    // Whether that login can be used on this connection: for atLogin, the
    // server announced LOGIN or PLAIN.
    virtual bool MechanismAnnounced(TAuthenticationType type);
    // Performs the login of AuthenticationType (AUTH LOGIN, or AUTH PLAIN
    // when only PLAIN was announced); false when there is none.
    virtual bool LogIn();
    // One complete mail transaction for the message.
    virtual void DeliverMessage(TIdMessage& message);
    // EXPN; the server's answer stays in LastReply.
    virtual void ExpandList(const std::string& name);
    // VRFY; the first line of the server's answer.
    virtual std::string VerifyAddress(const std::string& name);

    // Reads the replies still owed to commands sent ahead, then the next one.
    int16_t AwaitReply(const TIdReplyCodes& accepted) override;

    std::string ClassName() const override { return "TIdSMTP"; }

protected:
    // The local host name, as the socket stack gives it.
    virtual std::string LocalHostName();

private:
    struct TCommand {
        TIdSMTPStep step;
        std::string line;
        TIdReplyCodes accepted;
        int limit;  // of the wait for its reply
    };
    // Runs one step with every wait limited to limit ms (0: ReadTimeout);
    // a wait that runs out raises EIdSMTPTimeout with the step's description.
    template <class Run>
    auto WithinLimit(TIdSMTPStep step, int limit, Run&& run);
    // A command and its reply within the limit.
    int16_t ExecuteStep(TIdSMTPStep step, const std::string& command, const TIdReplyCodes& accepted, int limit);
    // EHLO (when used) answered with 250; else HELO, which must be.
    bool Greet(const std::string& name);
    bool StartTLSAnnounced();
    std::string CheckEnvelope(const TIdMessage& message);
    // " SIZE=n" when the server announced SIZE; raises
    // EIdSMTPMessageTooLarge over its limit.
    std::string SizeParameter(TIdMessage& message);
    // RET and ENVID of MAIL FROM, NOTIFY and ORCPT of RCPT TO, when the
    // server announced DSN; "" otherwise.
    std::string DsnMailParameters() const;
    std::string DsnRecipientParameters(const std::string& address) const;
    // The words after a keyword's name on its line of the EHLO reply; false
    // when no line begins with it.
    bool ExtensionValue(const char* keyword, std::string& value);
    void NoteSizeLimit();
    bool NeedsSmtpUtf8(const std::string& address) const;
    static void CheckCommandLength(const std::string& line);
    // STARTTLS, 220, and the handshake.
    void UpgradeToTLS();
    void ParseAuthCapabilities();
    // The message after DATA, through the DATA guard (IdSMTPDataStream.h).
    void WriteMessageData(TIdMessage& message);
    void AnnounceEndOfData();
    // A line of the EHLO reply whose first word is the keyword.
    bool ExtensionAnnounced(const char* keyword);
    std::string GreetingName();
    bool Announced(const char* mechanism) const;
    // A login due in DeliverMessage: wanted, possible and not yet done.
    bool LoginDue();
    // Asks OnLoginInClear when a login would go without TLS; raises
    // EIdSMTPLoginInClearRefused when it says no.
    void CheckLoginMayGo();
    void LogInWithLogin();
    void LogInWithPlain();
    // RSET: executed, or with PIPELINING sent ahead of the next command.
    void SendReset();
    void ReadOwedReplies();
    // MAIL FROM, RCPT TO for every address, DATA.
    std::vector<TCommand> EnvelopeCommands(TIdMessage& message, const std::string& mailParameters);
    void SendEnvelopeInSteps(const std::vector<TCommand>& envelope);
    void SendEnvelopeTogether(const std::vector<TCommand>& envelope);

    TAuthenticationType authenticationType_ = atNone;
    std::string mailAgent_;
    std::string heloName_;
    bool useEhlo_ = true;
    bool implicitTLS_ = false;
    std::unique_ptr<platform::TStringList> authMechanisms_;
    bool authDone_ = false;
    bool loginInClearAllowed_ = false;  // OnLoginInClear said yes on this connection
    // The last EHLO reply announced SMTPUTF8.
    bool smtpUtf8_ = false;
    bool pipelining_ = false;
    bool sizeAnnounced_ = false;
    int64_t sizeLimit_ = 0;
    bool dsn_ = false;
    std::string envelopeId_;
    int repliesOwed_ = 0;  // commands sent ahead whose replies are still to be read
    TIdSMTPTimeouts timeouts_;
    TIdSMTPStep step_ = ssNone;
    bool endOfDataSent_ = false;
    TIdSMTPFailure lastFailure_;
    // Called in a handler: keeps what the error being handled means, with
    // the connection's evidence of the message's end (see LastFailure).
    void NoteCurrentFailure();
};
