// The send command's error texts: a Polish explanation chosen by what
// failed, naming the server, recipient, user or sender, then "Szczegóły: "
// and the library's own text (a reply with its code).
#include "app/wording/SendErrorText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/wording/FailureKind.h"
#include "message/IdMessage.h"
#include "platform/SysUtils.h"
#include "smtp/IdSMTP.h"
#include "smtp/IdSMTPTimeouts.h"
#include "transport/IdException.h"
#include "transport/IdResourceStrings.h"

using namespace platform;

namespace {

using K = TFailureKind;

// The rows in Cases() are explained with this one context: server, port, user, recipients, sender.
// No value in it holds a brace, which lets the first test read a brace in an explanation as a
// field that was not filled.
const TSendErrorContext kContext{"smtp.example.com", 587, "jan", "anna@example.com, ewa@example.com",
                                 "jan@example.com"};
// Host and port as an explanation writes them together. A row that expects this text also proves
// that the port is shown; the two rows for an unknown host expect only the host name.
constexpr const char* kServer = "smtp.example.com (port 587)";
// The same text as the recipients in kContext, letter for letter, so an explanation that shortened
// the list or set it in another form would not match.
constexpr const char* kRecipients = "anna@example.com, ewa@example.com";
// The blank line belongs to the separator. Explanation() cuts at its first occurrence and the
// first test puts the box together again with it, so both halves depend on this exact text.
constexpr const char* kDetails = "\r\n\r\nSzczegóły: ";

// The session's texts for a wait that ran out.
std::string NoAnswer(const char* step) { return Format("The server did not answer within %s (%s).", "5 minutes", step); }

// A case holds a function that throws, not a stored exception. Copying different exceptions into a
// std::exception would cut them down to the base class, and the kind is chosen from the class that
// was thrown as well as from the step.
struct Case {
    const char* name;
    // Where the session stood when the error arose. The same exception can mean different things:
    // a connection closed at ssRcpt is ConnectionDropped, but at ssDataEnd it is
    // ConnectionDroppedAfterMessage.
    TIdSMTPStep step;
    std::function<void()> raise;
    // Several rows may share a kind, as the two MessageRefused rows do, but no kind may go without
    // a row here: a test below compares the kinds in this list with the kinds in FailureTexts().
    TFailureKind kind;
    // Compared whole, so line breaks count. A reply gets its code in front and loses its closing
    // line break: 554 with "5.3.2 No service here\r\n" becomes "554 5.3.2 No service here". The
    // resolver row has no reason text after the number, and no empty line may be left there.
    std::string details;  // what follows "Szczegóły: "
    // Only has to occur somewhere in the explanation. The row for a message over the limit uses it
    // to check rounding in decimal megabytes: 10485761 octets must read 10,5 MB and the limit of
    // 10240000 must read 10,2 MB, with a decimal comma.
    std::string names;    // what of the context the explanation must name
};

// One row per kind at least, with the library's classes and texts.
std::vector<Case> Cases() {
    // Thrown in two rows with different results: during ssConnect it counts as ConnectTimeout,
    // while during ssMessage the connection already existed and the same error 10060 counts as
    // ConnectionDropped.
    const std::string timedOut = Format(RSStackError, 10060, RSStackETIMEDOUT);
    // The lambdas that throw this text and the one above capture by copy. They are called after
    // Cases() has returned, when these locals are gone, so a capture by reference would dangle.
    const std::string reset = Format(RSStackError, 10054, RSStackECONNRESET);
    // The rows also fix how a reply code steers the choice. At ssLogin 535 is LoginRefused but 454
    // is TemporaryRefusal; at ssStartTLS 454 is TlsRefused and 554 is TlsRefusedForGood; at ssRcpt
    // 550 is RecipientRefused and 450 is TemporaryRefusal. Certificate failures of one class are
    // told apart by their number: 9, 10 and 18 give three different kinds.
    return {
        {"host not found", ssConnect, [] { throw EIdSocketError(11001, Format(RSStackError, 11001, RSStackHOST_NOT_FOUND)); },
         K::UnknownHost, "Socket Error # 11001\r\nHost not found.", "smtp.example.com"},
        {"resolver, no data", ssConnect, [] { throw EIdSocketError(11004, Format(RSStackError, 11004, "")); },
         K::UnknownHost, "Socket Error # 11004", "smtp.example.com"},
        {"refused", ssConnect, [] { throw EIdSocketError(10061, Format(RSStackError, 10061, RSStackECONNREFUSED)); },
         K::ConnectionRefused, "Socket Error # 10061\r\nConnection refused.", kServer},
        {"connect limit", ssConnect, [] { throw EIdConnectTimeout(RSConnectTimeout); }, K::ConnectTimeout,
         "Connect timed out.", kServer},
        {"system's connect time-out", ssConnect, [=] { throw EIdSocketError(10060, timedOut); }, K::ConnectTimeout,
         timedOut, kServer},
        {"no route", ssConnect, [] { throw EIdSocketError(10065, Format(RSStackError, 10065, RSStackEHOSTUNREACH)); },
         K::NetworkUnreachable, "Socket Error # 10065\r\nNo route to host.", kServer},
        {"connect thread", ssConnect, [] { throw EIdConnectException(RSCannotAllocateSocket); }, K::ConnectFailed,
         "Cannot allocate socket.", kServer},
        {"no greeting", ssGreeting, [] { throw EIdSMTPTimeout(NoAnswer("waiting for the greeting")); },
         K::NoAnswerGreeting, NoAnswer("waiting for the greeting"), kServer},
        {"no EHLO answer", ssHello, [] { throw EIdSMTPTimeout(NoAnswer("waiting for the answer to EHLO")); },
         K::NoAnswerHello, NoAnswer("waiting for the answer to EHLO"), kServer},
        {"no STARTTLS answer", ssStartTLS, [] { throw EIdSMTPTimeout(NoAnswer("waiting for the answer to STARTTLS")); },
         K::NoAnswerStartTLS, NoAnswer("waiting for the answer to STARTTLS"), kServer},
        {"handshake silent", ssHandshake, [] { throw EIdSMTPTimeout(NoAnswer("during the TLS handshake")); },
         K::NoAnswerHandshake, NoAnswer("during the TLS handshake"), kServer},
        {"handshake out of time", ssHandshake,
         [] { throw EIdTLSHandshakeTimeout(Format(RSTLSHandshakeFailed, RSTLSNoAnswer)); }, K::NoAnswerHandshake,
         "TLS handshake with the server failed: the server did not answer in time.", kServer},
        {"no AUTH answer", ssLogin, [] { throw EIdSMTPTimeout(NoAnswer("waiting for the answer to AUTH")); },
         K::NoAnswerLogin, NoAnswer("waiting for the answer to AUTH"), kServer},
        {"no RSET answer", ssReset, [] { throw EIdSMTPTimeout(NoAnswer("waiting for the answer to RSET")); },
         K::NoAnswerReset, NoAnswer("waiting for the answer to RSET"), kRecipients},
        {"no MAIL answer", ssMail, [] { throw EIdSMTPTimeout(NoAnswer("waiting for the answer to MAIL FROM")); },
         K::NoAnswerMail, NoAnswer("waiting for the answer to MAIL FROM"), kRecipients},
        {"no RCPT answer", ssRcpt, [] { throw EIdSMTPTimeout(NoAnswer("waiting for the answer to RCPT TO")); },
         K::NoAnswerRcpt, NoAnswer("waiting for the answer to RCPT TO"), kRecipients},
        {"no DATA answer", ssData, [] { throw EIdSMTPTimeout(NoAnswer("waiting for the answer to DATA")); },
         K::NoAnswerData, NoAnswer("waiting for the answer to DATA"), kRecipients},
        {"data block not taken", ssMessage,
         [] { throw EIdSMTPTimeout("The server did not take the data within 3 minutes (sending the message)."); },
         K::DataNotTaken, "The server did not take the data within 3 minutes (sending the message).", kRecipients},
        {"no answer to the end", ssDataEnd,
         [] { throw EIdSMTPTimeout(NoAnswer("waiting for the answer to the end of the message")); },
         K::NoAnswerDataEnd, NoAnswer("waiting for the answer to the end of the message"), kRecipients},
        {"STARTTLS refused", ssStartTLS,
         [] { throw EIdTLSStartRefused(454, Format(RSTLSStartRefused, "454 4.7.0 TLS not available due to local problem")); },
         K::TlsRefused, "The server refused to start TLS: 454 4.7.0 TLS not available due to local problem", kServer},
        {"STARTTLS refused for good", ssStartTLS,
         [] { throw EIdTLSStartRefused(554, Format(RSTLSStartRefused, "554 5.7.0 TLS not offered to you")); },
         K::TlsRefusedForGood, "The server refused to start TLS: 554 5.7.0 TLS not offered to you", kServer},
        {"handshake failed", ssHandshake,
         [] { throw EIdTLSHandshakeFailed(Format(RSTLSHandshakeFailed, RSTLSPeerClosed)); }, K::TlsHandshakeFailed,
         "TLS handshake with the server failed: the server closed the connection.", kServer},
        {"expired", ssHandshake, [] { throw EIdTLSCertificateUntrusted(10, Format(RSTLSUntrusted, RSTLSExpired)); },
         K::CertificateExpired, "The server's certificate is not trusted: it has expired.", kServer},
        {"not yet valid", ssHandshake,
         [] { throw EIdTLSCertificateUntrusted(9, Format(RSTLSUntrusted, RSTLSNotYetValid)); },
         K::CertificateNotYetValid, "The server's certificate is not trusted: it is not valid yet.", kServer},
        {"self-signed", ssHandshake,
         [] { throw EIdTLSCertificateUntrusted(18, Format(RSTLSUntrusted, RSTLSSelfSigned)); },
         K::CertificateUntrusted,
         "The server's certificate is not trusted: it is self-signed and not among the trusted certificates.", kServer},
        {"another host", ssHandshake,
         [] { throw EIdTLSHostMismatch(Format(RSTLSHostMismatch, "smtp.example.com")); }, K::CertificateForOtherHost,
         "The server's certificate was issued for another host, not for smtp.example.com.", kServer},
        {"greeting refused", ssGreeting, [] { throw EIdProtocolReplyError(554, "5.3.2 No service here\r\n"); },
         K::GreetingRefused, "554 5.3.2 No service here", kServer},
        {"HELO refused", ssHello, [] { throw EIdProtocolReplyError(550, "Access denied\r\n"); }, K::HelloRefused,
         "550 Access denied", kServer},
        {"login refused", ssLogin,
         [] { throw EIdSMTPLoginRefused(535, "5.7.8 Authentication credentials invalid\r\n"); }, K::LoginRefused,
         "535 5.7.8 Authentication credentials invalid", "jan"},
        {"sender refused", ssMail,
         [] { throw EIdProtocolReplyError(553, "5.7.1 <jan@example.com>: Sender address rejected\r\n"); },
         K::SenderRefused, "553 5.7.1 <jan@example.com>: Sender address rejected", "jan@example.com"},
        {"recipient refused", ssRcpt,
         [] { throw EIdProtocolReplyError(550, "5.1.1 <anna@example.com>: Recipient address rejected: User unknown\r\n"); },
         K::RecipientRefused, "550 5.1.1 <anna@example.com>: Recipient address rejected: User unknown", kRecipients},
        {"DATA refused", ssData, [] { throw EIdProtocolReplyError(554, "5.5.1 No valid recipients\r\n"); },
         K::MessageRefused, "554 5.5.1 No valid recipients", kRecipients},
        {"message refused at its end", ssDataEnd,
         [] { throw EIdProtocolReplyError(552, "5.3.4 Message size exceeds fixed limit\r\n"); }, K::MessageRefused,
         "552 5.3.4 Message size exceeds fixed limit", kRecipients},
        {"try later", ssRcpt, [] { throw EIdProtocolReplyError(450, "4.2.1 Too many messages, slow down\r\n"); },
         K::TemporaryRefusal, "450 4.2.1 Too many messages, slow down", kServer},
        {"login, try later", ssLogin,
         [] { throw EIdSMTPLoginRefused(454, "4.7.0 Temporary authentication failure\r\n"); }, K::TemporaryRefusal,
         "454 4.7.0 Temporary authentication failure", kServer},
        {"another command refused", ssNone, [] { throw EIdProtocolReplyError(502, "5.5.1 Command not implemented\r\n"); },
         K::CommandRefused, "502 5.5.1 Command not implemented", kServer},
        {"closed in the transaction", ssRcpt, [] { throw EIdConnClosedGracefully(RSConnectionClosedGracefully); },
         K::ConnectionDropped, "Connection Closed Gracefully.", kRecipients},
        {"reset", ssMail, [=] { throw EIdSocketError(10054, reset); }, K::ConnectionDropped, reset, kRecipients},
        {"system's time-out while sending", ssMessage, [=] { throw EIdSocketError(10060, timedOut); },
         K::ConnectionDropped, timedOut, kRecipients},
        {"closed before the greeting", ssGreeting, [] { throw EIdConnClosedGracefully(RSConnectionClosedGracefully); },
         K::ConnectionDropped, "Connection Closed Gracefully.", kServer},
        {"TLS record failed in the transaction", ssMail,
         [] { throw EIdTLSError(Format(RSTLSReceiveFailed, "decryption failed.")); }, K::ConnectionDropped,
         "TLS error while receiving: decryption failed.", kRecipients},
        {"closed after the whole message", ssDataEnd,
         [] { throw EIdConnClosedGracefully(RSConnectionClosedGracefully); }, K::ConnectionDroppedAfterMessage,
         "Connection Closed Gracefully.", kRecipients},
        {"EHLO reply too long", ssHello, [] { throw EIdReplyTooLong(Format(RSReplyTooLong, 1000, 65536)); },
         K::ReplyTooLong, "The server's reply is too long (more than 1000 lines or 65536 bytes).", kServer},
        {"line too long after connecting", ssGreeting,
         [] { throw EIdReadLnMaxLineLengthExceeded(RSReadLnMaxLineLengthExceeded); }, K::LineTooLong,
         "Max line length exceeded.", kServer},
        // The envelope is checked before the transaction: Step() still names the EHLO.
        {"sender not ASCII", ssHello,
         [] { throw EIdAddressNotAscii("E-mail address is not ASCII and the server does not take SMTPUTF8: \"jan@example.com\""); },
         K::SenderNotAscii, "E-mail address is not ASCII and the server does not take SMTPUTF8: \"jan@example.com\"",
         kServer},
        {"sender with a blank", ssHello,
         [] { throw EIdAddressRefused("E-mail address holds a blank: \"jan kowalski@example.com\""); },
         K::SenderAddressInvalid, "E-mail address holds a blank: \"jan kowalski@example.com\"", "jan@example.com"},
        {"recipient not sendable", ssHello,
         [] { throw EIdRecipientNotSendable("E-mail address is not ASCII and the server does not take SMTPUTF8: \"zażółć@example.com\""); },
         K::RecipientNotSendable,
         "E-mail address is not ASCII and the server does not take SMTPUTF8: \"zażółć@example.com\"", kRecipients},
        {"attachment gone", ssMessage,
         [] { throw EFOpenError("Cannot open file \"/x/cennik.pdf\". No such file or directory"); },
         K::AttachmentUnreadable, "Cannot open file \"/x/cennik.pdf\". No such file or directory", kRecipients},
        {"message over the server's limit", ssHello, [] { throw EIdSMTPMessageTooLarge(10'485'761, 10'240'000); },
         K::MessageTooLarge, "The message has 10485761 octets; the server takes at most 10240000.",
         "ma 10,5 MB, a serwer smtp.example.com (port 587) przyjmuje wiadomości najwyżej do 10,2 MB"},
        {"anything else", ssMessage,
         [] { throw EIdMessageException("Invalid Encoding. UU only allows Body and Attachments"); }, K::Other,
         "Invalid Encoding. UU only allows Body and Attachments", kRecipients},
    };
}

// Throws the error of each case for real and hands it to check from inside the handler. The tests
// thus see the exception as a caller of the send would, by reference to the base class and with
// its own class intact.
template <class Check>
void ForEachCase(Check check) {
    for (const Case& c : Cases()) {
        // Adds the case's name to a failure reported anywhere in this pass of the loop, including
        // inside check, so the checks need not print it themselves.
        SCOPED_TRACE(c.name);
        try {
            // Has to throw something derived from std::exception: check is reached only through
            // the handler below.
            c.raise();
        } catch (const std::exception& error) {
            // The exception lives only until the handler ends, so check has to use it at once and
            // must not keep a reference to it.
            check(c, error);
        }
    }
}

// Without a separator find gives npos and the whole box comes back. The first test then fails on
// its comparison, because it adds the separator again.
std::string Explanation(const std::string& box) { return box.substr(0, box.find(kDetails)); }

// Takes its own copy because it changes the text to lower case. The advice may open a sentence, as
// in "Sprawdź", or follow a semicolon, as in "spróbuj", and both have to be found.
bool SaysWhatToDo(std::string sentences) {
    // std::tolower needs a value in the range of unsigned char, and the bytes of Polish letters
    // may be negative as char. In the C locale only ASCII letters change, so the UTF-8 bytes of a
    // letter such as "ź" stay whole and can still be matched.
    for (char& c : sentences) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Imperatives such as "check", "try", "correct", "notify" and "type in"; one of them is
    // enough. A row with advice worded by another verb needs that verb added here in lower case.
    for (const char* advice : {"sprawdź", "spróbuj", "popraw", "powiadom", "wpisz"})
        if (sentences.find(advice) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(SendErrorTextTest, EachFailureIsExplainedInPolishThenShownAsTheLibraryGaveIt) {
    ForEachCase([](const Case& c, const std::exception& error) {
        // The kind is checked apart from the text, so a failure shows whether the choice of the
        // row or its wording went wrong.
        EXPECT_EQ(SendFailureKind(c.step, error), c.kind);
        const std::string box = DescribeSendError(c.step, kContext, error);
        const std::string explanation = Explanation(box);
        // The whole box is compared, so nothing may stand after the details and the separator may
        // not be missing.
        EXPECT_EQ(box, explanation + kDetails + c.details);
        EXPECT_NE(explanation.find(c.names), std::string::npos) << explanation;
        EXPECT_EQ(explanation.find('{'), std::string::npos) << "a field left unfilled: " << explanation;
        // This also demands that the library's text is not empty: an empty text would be found at
        // position 0 and fail the check.
        EXPECT_EQ(explanation.find(FailureDetails(error)), std::string::npos) << "the library's text comes after";
    });
}

// Ties three things together: the enumerators, the rows of FailureTexts() and the cases above. A
// new kind needs both a row and a case before this passes.
TEST(SendErrorTextTest, EveryKindHasExactlyOneRowAndEveryRowIsCovered) {
    std::set<TFailureKind> rows;
    // insert reports false in second when the kind is already in the set, so two rows for one kind
    // fail here.
    for (const TFailureText& row : FailureTexts()) EXPECT_TRUE(rows.insert(row.Kind).second);
    // Counts the enumerators by the value of the last one. That holds only while Other stays last
    // and the values run from 0 without gaps.
    EXPECT_EQ(rows.size(), static_cast<size_t>(TFailureKind::Other) + 1);
    std::set<TFailureKind> covered;
    for (const Case& c : Cases()) covered.insert(c.kind);
    // Equality works both ways: a row that no case raises fails, and so does a case whose kind has
    // no row.
    EXPECT_EQ(covered, rows);
}

TEST(SendErrorTextTest, NoRowStartsWithAnEnglishSentence) {
    // The English words of the library's texts that the cases raise.
    std::set<std::string> english;
    // The words come from the errors themselves, so a new case widens the set without further
    // work. They are split at white space only and keep their punctuation and capitals.
    ForEachCase([&](const Case&, const std::exception& error) {
        std::istringstream words(error.what());
        for (std::string word; words >> word;) english.insert(word);
    });
    for (const TFailureText& row : FailureTexts()) {
        const std::string sentences = row.Sentences;
        // A text without a blank is taken whole. The comparison is exact: "Serwer" passes although
        // "server" is among the English words.
        const std::string first = sentences.substr(0, sentences.find(' '));
        EXPECT_EQ(english.count(first), 0u) << sentences;
        // Checked on the rows as they stand in the table, before any field is filled, so the
        // advice has to be part of the fixed wording.
        EXPECT_TRUE(SaysWhatToDo(sentences)) << sentences;
    }
}

TEST(SendErrorTextTest, TheBoxReadsWhatFailedNotWhereTheSessionStood) {
    // A connection that was made is never "Nie można połączyć się".
    ForEachCase([](const Case& c, const std::exception& error) {
        // The kinds where no connection came about although the host was known. UnknownHost is not
        // among them, so its text has to open differently, and so do the texts for failed TLS.
        const bool notConnected = c.kind == K::ConnectionRefused || c.kind == K::ConnectTimeout ||
                                  c.kind == K::NetworkUnreachable || c.kind == K::ConnectFailed;
        // rfind with position 0 can match only at the very start, which makes this a test for a
        // prefix.
        const bool saysNotConnected = DescribeSendError(c.step, kContext, error).rfind("Nie można połączyć się", 0) == 0;
        EXPECT_EQ(saysNotConnected, notConnected);
    });

    // A reply of several lines keeps its code with its text, and its reason
    // is read from the line that carries the code.
    const EIdProtocolReplyError mixed(550, "x\r\n5.1.1 y\r\n");
    // The code 550 goes once in front of the whole reply, the line break between its lines stays
    // and the last one is dropped. The first line, "x", has no 5.1.1 to offer, yet the reason for
    // an unknown address is still found.
    EXPECT_EQ(DescribeSendError(ssRcpt, kContext, mixed),
              "Serwer smtp.example.com (port 587) odrzucił adres odbiorcy anna@example.com, ewa@example.com. "
              "Powód: nie ma takiego adresu. Sprawdź ten adres na liście odbiorców.\r\n\r\n"
              "Szczegóły: 550 x\r\n5.1.1 y");

    // Here the library's text already contains the reply with its code, so 454 must not be put in
    // front a second time as it is for a plain protocol reply.
    const EIdTLSStartRefused refused(454, "The server refused to start TLS: 454 4.7.0 TLS not available due to local problem");
    EXPECT_EQ(DescribeSendError(ssStartTLS, {"127.0.0.1", 587, "jan", "anna@example.com", ""}, refused),
              "Nie można nawiązać szyfrowanego połączenia z serwerem 127.0.0.1 (port 587): serwer odmówił szyfrowania "
              "(STARTTLS). Bez szyfrowania program nie wysyła hasła ani wiadomości; spróbuj później albo powiadom "
              "administratora serwera.\r\n\r\n"
              "Szczegóły: The server refused to start TLS: 454 4.7.0 TLS not available due to local problem");
}

TEST(SendErrorTextTest, MissingNamesAndNamesThatLookLikeFieldsStayReadable) {
    const EIdSMTPLoginRefused refused(535, "Authentication failed\r\n");
    // Port 0 leaves out the "(port ...)" part, and an empty user is replaced by a mention of the
    // account file, so the sentence has no gap. The reply has no code of the 5.7.8 sort, yet a
    // reason is still given.
    EXPECT_EQ(Explanation(DescribeSendError(ssLogin, {"smtp.example.com", 0, "", "", ""}, refused)),
              "Serwer smtp.example.com odrzucił logowanie użytkownika z pliku konta. Powód: błędna nazwa użytkownika "
              "lub hasło. Sprawdź nazwę użytkownika i hasło w pliku konta.");
    const EIdConnClosedGracefully closed(RSConnectionClosedGracefully);
    // Values that were filled in must not be searched for fields again. A second pass over the
    // text would turn this recipient into "smtp.example.com (port 587)@example.com".
    EXPECT_NE(DescribeSendError(ssRcpt, {"smtp.example.com", 587, "jan", "{serwer}@example.com", ""}, closed)
                  .find("do {serwer}@example.com"),
              std::string::npos);
}

// Keeps the Advice value of a row in step with its wording. Advice holds one value, so a row can
// carry at most one of the three kinds of phrase checked here.
TEST(SendErrorTextTest, EveryRowSaysWhatItsAdviceMeans) {
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const TFailureText& row : FailureTexts()) {
        const std::string sentences = lower(row.Sentences);
        SCOPED_TRACE(sentences);
        // Two wordings count as advice to try later. A third wording has to be added here, or a
        // TryLater row that uses it would fail.
        const bool later = sentences.find("spróbuj później") != std::string::npos ||
                           sentences.find("spróbuj wysłać później") != std::string::npos;
        // Compared as equal truth values, so both directions are checked: the phrase without the
        // advice fails, and so does the advice without the phrase.
        EXPECT_EQ(later, row.Advice == TFailureAdvice::TryLater);
        // The phrase says that the message may have got through, so it may stand only in rows
        // marked that way.
        EXPECT_EQ(sentences.find("mogła dotrzeć") != std::string::npos, row.Advice == TFailureAdvice::MayHaveArrived);
        EXPECT_EQ(sentences.find("na liście odbiorców") != std::string::npos,
                  row.Advice == TFailureAdvice::MendTheEntry);
    }
}
