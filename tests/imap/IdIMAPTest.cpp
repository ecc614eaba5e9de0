// The IMAP client against a scripted loopback server: a whole session byte
// for byte, the login forms by what the server announces, TLS (STARTTLS and
// implicit), untagged data in any order, long answers, and a hostile or
// broken server ending every time with a clear error.
#include "imap/IdIMAP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestCertificates.h"
#include "tests/support/ScriptedServer.h"

using namespace platform;
using namespace std::chrono;
using testsupport::ScriptedServer;
using testsupport::ServerScript;
using testsupport::TestCertificates;

namespace {

// A literal as a server sends it: the announcement, CR LF, the bytes.
std::string Literal(const std::string& bytes) { return "{" + std::to_string(bytes.size()) + "}\r\n" + bytes; }

// The greeting lists the capabilities, so the client has no need to ask and the login is command
// A1. SASL-IR lets the PLAIN response travel on the command line itself. STARTTLS is not in the
// list, so the session stays in clear.
const std::string Greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready";
// base64 of NUL "tester" NUL "secret".
const std::string PlainResponse = "AHRlc3RlcgBzZWNyZXQ=";
// The blank line that closes the header is part of the data: 14 + 21 + 2 bytes, which Literal
// announces as {37}.
const std::string FirstHeader = "Subject: one\r\nMessage-ID: <1@b.c>\r\n\r\n";
const std::string SecondHeader = "Subject: two\r\n\r\n";
const std::string Report = "From: MAILER-DAEMON\r\nSubject: Undelivered\r\n\r\nbody line\r\n";

// Each test gets its own client. Tests that loop over cases keep one client for the whole loop, so
// a setting made for one case stays until it is set again.
class IMAPTest : public ::testing::Test {
protected:
    void SetUp() override {
        imap.SetHost("127.0.0.1");
        imap.SetUsername("tester");
        imap.SetPassword("secret");
        TIdIMAPTimeouts limits;
        // Connect keeps its default. These limits only bound a test that goes wrong, except where
        // a test lowers one on purpose.
        limits.Greeting = limits.Command = limits.Fetch = 5000;
        imap.SetTimeouts(limits);
    }

    // The server must exist before this call, because its port is known only from the object.
    // OpenConnection also reads the greeting and runs STARTTLS where announced, so errors of those
    // steps come out of here, before LogIn.
    void Open(ScriptedServer& server) {
        imap.SetPort(server.Port());
        imap.OpenConnection();
    }

    // Connects, logs in and opens INBOX on a server that plays the rest.
    ServerScript Opened(const std::string& greeting = Greeting) {
        // The two replies use up tags A1 (login) and A2 (EXAMINE), so a test that continues this
        // script answers its first own command with A3. A greeting passed in must still lead to a
        // login of one command line, or the replies shift against the commands.
        return ServerScript()
            .Line(greeting)
            .Reply("A1 OK logged in")
            .Reply("* 2 EXISTS\r\n* OK [UIDVALIDITY 77] ok\r\nA2 OK [READ-ONLY] EXAMINE done");
    }
    // Sends the two commands that Opened has answers for, in that order.
    void LogInAndExamine(ScriptedServer& server) {
        Open(server);
        imap.LogIn();
        imap.Examine();
    }

    TIdIMAP imap;
};

// The search answers 9 7 12 and the client returns 7, 9, 12. UIDPLUS stands only in the tagged OK
// of the login, so finding it announced shows that capabilities listed there are taken in too.
TEST_F(IMAPTest, WholeReadOnlySession) {
    ScriptedServer server(
        ServerScript()
            .Line(Greeting)
            .Reply("A1 OK [CAPABILITY IMAP4rev1 UIDPLUS] logged in")
            .Reply("* FLAGS (\\Answered \\Seen)\r\n* 3 EXISTS\r\n* OK [UIDVALIDITY 1234] UIDs valid\r\n"
                   "* 0 RECENT\r\nA2 OK [READ-ONLY] EXAMINE completed")
            .Reply("* SEARCH 9 7 12\r\nA3 OK done")
            // Items in any order, the UID before or after the literal, an
            // unsolicited answer in between.
            .Reply("* 1 FETCH (BODY[HEADER] " + Literal(FirstHeader) + " UID 7)\r\n* 3 EXISTS\r\n" +
                   "* 2 FETCH (UID 9 FLAGS (\\Seen) BODY[HEADER] " + Literal(SecondHeader) + ")\r\nA4 OK done")
            .Reply("* 3 FETCH (UID 12 BODY[] " + Literal(Report) + ")\r\nA5 OK done")
            .Reply("* BYE logging out\r\nA6 OK bye")
            .Close());
    Open(server);
    imap.LogIn();
    const TIdIMAPMailbox mailbox = imap.Examine();
    EXPECT_EQ(mailbox.Exists, 3u);
    EXPECT_EQ(mailbox.UidValidity, 1234u);
    EXPECT_TRUE(mailbox.ReadOnly);
    const std::vector<uint64_t> uids = imap.SearchSince(year{2026} / December / 7);
    EXPECT_EQ(uids, (std::vector<uint64_t>{7, 9, 12}));
    std::vector<std::pair<uint64_t, std::string>> headers;
    // In the first FETCH answer the UID follows the literal, so the header has to be held until
    // the list has been read that far. In the second the UID comes first, with FLAGS in between.
    // Both must reach the callback under the right UID.
    imap.FetchHeaders({7, 9}, [&](uint64_t uid, const std::string& header) { headers.emplace_back(uid, header); });
    EXPECT_EQ(headers, (std::vector<std::pair<uint64_t, std::string>>{{7, FirstHeader}, {9, SecondHeader}}));
    TStringStream message;
    imap.FetchMessage(12, message);
    EXPECT_EQ(message.DataString(), Report);
    EXPECT_TRUE(imap.Announced("UIDPLUS"));
    imap.Logout();
    EXPECT_FALSE(imap.IsConnected());
    // The whole dialogue is compared, so an extra command fails the test as well as a changed one.
    // BODY.PEEK matters here: a plain BODY fetch would set the \Seen flag. UIDs 7 and 9 are not
    // neighbours and are therefore listed, not written as a range.
    EXPECT_EQ(server.Transcript(),
              "A1 AUTHENTICATE PLAIN " + PlainResponse + "\r\n"
              "A2 EXAMINE \"INBOX\"\r\n"
              "A3 UID SEARCH SINCE 7-Dec-2026\r\n"
              "A4 UID FETCH 7,9 (UID BODY.PEEK[HEADER])\r\n"
              "A5 UID FETCH 12 (UID BODY.PEEK[])\r\n"
              "A6 LOGOUT\r\n");
}

// The login form follows what the server announces.
TEST_F(IMAPTest, LoginByAnnouncement) {
    struct Case {
        const char* label;
        std::string capabilities;
        std::string password;
        // A plain function pointer, so the lambdas stored here must capture nothing; what varies
        // comes in through the greeting.
        ServerScript (*script)(const std::string& greeting);
        std::string sent;
    };
    const auto oneReply = [](const std::string& greeting) {
        return ServerScript().Line(greeting).Reply("A1 OK in").Silence();
    };
    // Without SASL-IR the response may not go with the command: the client sends the bare command,
    // waits for the "+" line and only then sends the response on a line of its own.
    const auto continuation = [](const std::string& greeting) {
        return ServerScript().Line(greeting).Reply("+ ").Reply("A1 OK in").Silence();
    };
    // The password "zaż" is four bytes in UTF-8, announced as {4}. ReadBytes(5) takes these and
    // the CR, which leaves the LF to end the line the last Reply waits for.
    const auto twoLiterals = [](const std::string& greeting) {
        return ServerScript().Line(greeting).Reply("+ go on").ReadBytes(5).Reply("A1 OK in").Silence();
    };
    // In the quoted form a quote and a backslash each get a backslash before them, so se"c\ret is
    // sent as "se\"c\\ret". A quoted string cannot carry bytes outside ASCII here, hence the
    // literal in the last case.
    const std::vector<Case> cases = {
        {"PLAIN with the initial response", "AUTH=PLAIN SASL-IR", "secret", oneReply,
         "A1 AUTHENTICATE PLAIN " + PlainResponse + "\r\n"},
        {"PLAIN after the continuation", "AUTH=PLAIN", "secret", continuation,
         "A1 AUTHENTICATE PLAIN\r\n" + PlainResponse + "\r\n"},
        {"LOGIN with quoted strings", "", "se\"c\\ret", oneReply, "A1 LOGIN \"tester\" \"se\\\"c\\\\ret\"\r\n"},
        {"LOGIN with a literal outside ASCII", "", "zaż", twoLiterals, "A1 LOGIN \"tester\" {4}\r\nzaż\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // With no extra capabilities the list ends in a blank before the bracket, which the client
        // has to accept.
        ScriptedServer server(c.script("* OK [CAPABILITY IMAP4rev1 " + c.capabilities + "] hi"));
        imap.SetPassword(c.password);
        Open(server);
        imap.LogIn();
        EXPECT_TRUE(imap.LoggedIn());
        // Closing sends no LOGOUT, so the transcript ends with the login. It also frees the client
        // for the next case, whose tags start at A1 again.
        imap.CloseConnection();
        EXPECT_EQ(server.Transcript(), c.sent);
    }
}

// The question is asked while the connection opens, since the answer is already known before
// LogIn. LOGINDISABLED then makes LogIn throw without sending anything: the transcript holds the
// CAPABILITY command alone.
TEST_F(IMAPTest, CapabilitiesAskedWhenTheGreetingHasNone) {
    ScriptedServer server(ServerScript()
                              .Line("* OK hello")
                              .Reply("* CAPABILITY IMAP4rev1 LOGINDISABLED\r\nA1 OK done")
                              .Silence());
    Open(server);
    EXPECT_TRUE(imap.Announced("LOGINDISABLED"));
    EXPECT_THROW(imap.LogIn(), EIdIMAPLoginRefused);
    imap.CloseConnection();
    EXPECT_EQ(server.Transcript(), "A1 CAPABILITY\r\n");
}

TEST_F(IMAPTest, LoginInClearAskedAndRefused) {
    ScriptedServer server(ServerScript().Line(Greeting).Silence());
    int asked = 0;
    // The comma expression counts the call and then returns false, which refuses the login. With
    // no handler set, as in the tests above, the login in clear goes ahead.
    imap.OnLoginInClear = [&](TIdIMAP&) { return ++asked, false; };
    Open(server);
    EXPECT_THROW(imap.LogIn(), EIdIMAPLoginInClearRefused);
    EXPECT_EQ(asked, 1);
    imap.CloseConnection();
    // The greeting already gave the capabilities, so an empty transcript proves that neither the
    // user name nor the password left the client.
    EXPECT_EQ(server.Transcript(), "");
}

TEST_F(IMAPTest, StartTLSBeforeTheLoginAndCapabilitiesAskedAgain) {
    const auto& pair = testsupport::TrustedTestCertificates().Server();
    // What was announced before TLS must be forgotten, as anyone on the way could have altered it.
    // The first list says LOGINDISABLED, so a client that kept it would refuse to log in below;
    // the second, asked for inside TLS, permits PLAIN.
    ScriptedServer server(ServerScript()
                              .Line("* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] hi")
                              .Reply("A1 OK begin TLS")
                              .StartTls(pair.certificate, pair.key)
                              .Reply("* CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR\r\nA2 OK done")
                              .Reply("A3 OK in")
                              .Silence());
    // The certificate is checked against the host name, so the name must be one the certificate
    // carries.
    imap.SetHost("localhost");
    bool asked = false;
    // The handler would refuse the login, so a client that wrongly took the session for a clear
    // one would fail at LogIn as well as at the flag.
    imap.OnLoginInClear = [&](TIdIMAP&) { return asked = true, false; };
    Open(server);
    EXPECT_TRUE(imap.TLSActive());
    EXPECT_FALSE(imap.Announced("STARTTLS"));
    imap.LogIn();
    EXPECT_FALSE(asked);
    imap.CloseConnection();
    EXPECT_EQ(server.Transcript(), "A1 STARTTLS\r\nA2 CAPABILITY\r\nA3 AUTHENTICATE PLAIN " + PlainResponse + "\r\n");
    // Only the bytes sent before the handshake are in this transcript; the login is missing from
    // it and so went encrypted.
    EXPECT_EQ(server.PlainTranscript(), "A1 STARTTLS\r\n");
}

TEST_F(IMAPTest, ImplicitTLSAndItsCertificateChecks) {
    struct Case {
        const char* label;
        const TestCertificates::Pair& pair;
        bool trusted;
    };
    for (const Case& c : {Case{"trusted", testsupport::TrustedTestCertificates().Server(), true},
                          Case{"another host's", testsupport::TrustedTestCertificates().OtherHost(), false},
                          Case{"self-signed", testsupport::TrustedTestCertificates().SelfSigned(), false}}) {
        SCOPED_TRACE(c.label);
        // With implicit TLS the handshake comes before the greeting, so StartTls is the first step
        // of the script.
        ScriptedServer server(
            ServerScript().StartTls(c.pair.certificate, c.pair.key).Line(Greeting).Reply("A1 OK in").Silence());
        imap.SetHost("localhost");
        imap.SetImplicitTLS(true);
        if (c.trusted) {
            Open(server);
            imap.LogIn();
            imap.CloseConnection();
            EXPECT_EQ(server.Transcript(), "A1 AUTHENTICATE PLAIN " + PlainResponse + "\r\n");
        } else {
            // The error comes from opening, before any login could be sent. The failed client is
            // left disconnected, so the next case can open it again without a CloseConnection.
            EXPECT_THROW(Open(server), EIdTLSError);
            EXPECT_FALSE(imap.IsConnected());
        }
    }
}

// A server that announces STARTTLS and then refuses it must not bring the client to go on in
// clear: opening fails, quotes the server's answer and leaves no connection.
TEST_F(IMAPTest, RefusedStartTLSEndsTheSession) {
    ScriptedServer server(ServerScript().Line("* OK [CAPABILITY IMAP4rev1 STARTTLS] hi").Reply("A1 NO not now").Silence());
    try {
        Open(server);
        FAIL() << "no error";
    } catch (const EIdTLSStartRefused& e) {
        EXPECT_NE(e.Message().find("NO not now"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(imap.IsConnected());
}

// A long SEARCH answer arrives in pieces and is read whole; a UID cut
// between two pieces stays one UID.
TEST_F(IMAPTest, SearchAnswerLongerThanALine) {
    // Each UID takes seven characters with its blank, so the line has 8 + 20000 * 7 = 140008
    // characters, more than twice the 65536 byte line limit.
    std::string answer = "* SEARCH";
    std::vector<uint64_t> expected;
    for (uint64_t uid = 100000; uid < 120000; ++uid) {
        answer += " " + std::to_string(uid);
        expected.push_back(uid);
    }
    ScriptedServer server(Opened().Reply(answer + "\r\nA3 OK done").Silence());
    LogInAndExamine(server);
    EXPECT_EQ(imap.SearchSince(year{2026} / January / 1), expected);
}

TEST_F(IMAPTest, HeadersFetchedInBatchesOfShortSets) {
    std::vector<uint64_t> uids;
    // UID 1000 in the place of 3 breaks the run of the first batch. The client keeps the order it
    // is given, so the set becomes 1:2,1000,4:500 and the last two UIDs go into a second command.
    for (uint64_t uid = 1; uid <= TIdIMAP::kHeaderBatch + 2; ++uid) uids.push_back(uid == 3 ? 1000 : uid);
    // The two numbers select the first six entries. Neighbours are joined into a range even when
    // there are only two, as in 7:8.
    EXPECT_EQ(TIdIMAP::UidSet({1, 2, 3, 5, 7, 8}, 0, 6), "1:3,5,7:8");
    // A batch that yields nothing is no error, and neither is UID 502 missing from the second
    // answer. The header comes as a quoted string this time, and the 9 is a sequence number, which
    // must not be mistaken for the UID.
    ScriptedServer server(Opened().Reply("A3 OK none").Reply("* 9 FETCH (UID 501 BODY[HEADER] \"X: 1\")\r\nA4 OK").Silence());
    LogInAndExamine(server);
    std::vector<uint64_t> seen;
    imap.FetchHeaders(uids, [&](uint64_t uid, const std::string& header) {
        seen.push_back(uid);
        EXPECT_EQ(header, "X: 1");
    });
    EXPECT_EQ(seen, std::vector<uint64_t>{501});
    imap.CloseConnection();
    const std::string transcript = server.Transcript();
    EXPECT_NE(transcript.find("A3 UID FETCH 1:2,1000,4:500 (UID BODY.PEEK[HEADER])\r\n"), std::string::npos);
    EXPECT_NE(transcript.find("A4 UID FETCH 501:502 (UID BODY.PEEK[HEADER])\r\n"), std::string::npos);
}

// A header over its limit is cut, not refused: the first 10 bytes are handed on and the other
// 99990 are still read off the connection, or they would be taken for the rest of the answer.
TEST_F(IMAPTest, OversizedHeaderKeptToItsLimit) {
    imap.SetMaxHeaderBytes(10);
    const std::string header = std::string(100000, 'h');
    ScriptedServer server(
        Opened().Reply("* 1 FETCH (UID 5 BODY[HEADER] " + Literal(header) + ")\r\nA3 OK done").Silence());
    LogInAndExamine(server);
    std::string kept;
    imap.FetchHeaders({5}, [&](uint64_t, const std::string& text) { kept = text; });
    EXPECT_EQ(kept, std::string(10, 'h'));
}

// A FETCH answer that carries the header twice cannot double the limit: the
// first is handed on, the second read and dropped.
TEST_F(IMAPTest, HeaderNamedTwiceInOneAnswerKeptOnce) {
    // The first header uses 8 of the 10 bytes allowed. Adding the 6 bytes of the second would make
    // 14, so a joined text would show in the comparison, as would a second call of the callback.
    imap.SetMaxHeaderBytes(10);
    const std::string header = std::string(8, 'h');
    ScriptedServer server(Opened()
                              .Reply("* 1 FETCH (UID 5 BODY[HEADER] " + Literal(header) + " BODY[HEADER] " +
                                     Literal("second") + ")\r\nA3 OK done")
                              .Silence());
    LogInAndExamine(server);
    std::vector<std::string> kept;
    imap.FetchHeaders({5}, [&](uint64_t, const std::string& text) { kept.push_back(text); });
    EXPECT_EQ(kept, std::vector<std::string>{header});
}

// Lists nested a million deep, carried over many lines by empty literals,
// are skipped in bounded memory and stack; the item after them is read.
TEST_F(IMAPTest, DeeplyNestedListsSkipped) {
    const int lines = 20;
    // The empty literal {0} ends the line without ending the answer. Each piece so stays below the
    // 65536 byte line limit, while 20 of them add up to a depth of 1000000.
    const std::string opening = std::string(50000, '(') + " {0}\r\n";
    const std::string closing = std::string(50000, ')');
    std::string answer = "* 1 FETCH (UID 5 BODYSTRUCTURE ";
    for (int i = 0; i < lines; ++i) answer += opening;
    // Starts at 1 because the last closing piece stands on the line with BODY[] below; 19 here and
    // one there balance the 20 openings.
    for (int i = 1; i < lines; ++i) answer += closing + " {0}\r\n";
    answer += closing + " BODY[] \"abc\")\r\nA3 OK done";
    ScriptedServer server(Opened().Reply(answer).Silence());
    LogInAndExamine(server);
    TStringStream message;
    imap.FetchMessage(5, message);
    EXPECT_EQ(message.DataString(), "abc");
}

// Every broken or hostile answer ends with an error of the library that
// says what happened, and the client is never left hanging.
TEST_F(IMAPTest, BrokenServersEndWithClearErrors) {
    struct Case {
        const char* label;
        ServerScript script;
        std::string expected;  // a part of the error's text
    };
    const std::string fetchLine = "* 1 FETCH (UID 5 BODY[] ";
    std::vector<Case> cases;
    cases.push_back({"greeting BYE", ServerScript().Line("* BYE too busy").Silence(),
                     "The server refused the connection: too busy"});
    cases.push_back({"greeting garbage", ServerScript().Line("220 smtp.example ESMTP").Silence(),
                     "not an IMAP greeting: 220 smtp.example"});
    cases.push_back({"login refused", ServerScript().Line(Greeting).Reply("A1 NO [AUTHENTICATIONFAILED] wrong").Silence(),
                     "The server refused AUTHENTICATE: NO [AUTHENTICATIONFAILED] wrong"});
    cases.push_back({"EXAMINE BAD", ServerScript().Line(Greeting).Reply("A1 OK").Reply("A2 BAD no such box").Silence(),
                     "The server refused EXAMINE: BAD no such box"});
    // The BYE text has to reach the error message; the next case, a connection closed without BYE,
    // gives a different message.
    cases.push_back({"BYE in the middle of a fetch",
                     Opened().Reply("* 1 FETCH (UID 5 FLAGS ())\r\n* BYE shutting down").Close(),
                     "The server ended the session (waiting for the answer to UID FETCH): shutting down"});
    cases.push_back({"closed in the middle of a literal",
                     Opened().ReadLine().Send(fetchLine + "{1000}\r\nonly a few bytes").Close(),
                     "The server closed the connection (waiting for the answer to UID FETCH)."});
    // The size is refused on the announcement alone: the server sends none of the data, yet the
    // error is about the size and not the time.
    cases.push_back({"a literal too large", Opened().ReadLine().Line(fetchLine + "{99999999999999}").Silence(),
                     "The server announced 99999999999999 bytes of data, more than the 268435456 allowed."});
    // This size is within the limit, so the data is read. Bytes keep arriving, which means the
    // time limit has to cover the whole command and not each single read.
    cases.push_back({"a literal without end", Opened().ReadLine().Line(fetchLine + "{200000000}").Endless("x"),
                     "The server did not answer within 300 milliseconds (waiting for the answer to UID FETCH)."});
    cases.push_back({"untagged answers without end", Opened().ReadLine().Endless("* OK still here"),
                     "The server did not answer within 300 milliseconds (waiting for the answer to UID FETCH)."});
    // 70000 characters exceed the line limit, but the text does not begin like an answer, so it is
    // refused as not IMAP. The next case begins as a proper FETCH and meets the length error
    // instead.
    cases.push_back({"a line without end", Opened().ReadLine().Endless(std::string(70000, 'x')),
                     "not valid IMAP"});
    cases.push_back({"an untagged line without end", Opened().ReadLine().Send("* 1 FETCH ").Endless(std::string(70000, 'x')),
                     "The server sent a line longer than 65536 bytes."});
    cases.push_back({"silence", Opened().Silence(),
                     "The server did not answer within 300 milliseconds (waiting for the answer to UID FETCH)."});
    cases.push_back({"garbage", Opened().Reply("HTTP/1.1 400 Bad Request").Silence(),
                     "not valid IMAP (not an answer to UID FETCH): HTTP/1.1 400 Bad Request"});
    // A1 is a well-formed tag but belongs to the finished login; the fetch waits for A3.
    cases.push_back({"another command's tag", Opened().Reply("A1 OK again").Silence(),
                     "not an answer to UID FETCH"});
    cases.push_back({"an unclosed FETCH list", Opened().Reply("* 1 FETCH (UID 5 BODY[] \"abc\"\r\nA3 OK").Silence(),
                     "an unclosed FETCH"});
    // The UID has 21 digits, while the largest 64-bit value, 18446744073709551615, has 20. It must
    // end in an error and not wrap round to some other UID.
    cases.push_back({"a number too large", Opened().Reply("* 1 FETCH (UID 123456789012345678901)\r\nA3 OK").Silence(),
                     "a number too large"});
    // An OK alone does not make a fetch succeed: without a BODY item for the UID the client
    // reports the message as not sent.
    cases.push_back({"no message sent", Opened().Reply("* 1 FETCH (UID 5 FLAGS ())\r\nA3 OK").Silence(),
                     "The server sent no message for UID 5."});
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedServer server(c.script);
        TIdIMAPTimeouts limits;
        limits.Greeting = limits.Command = 5000;
        // Short, because several cases run until this limit expires, and the expected texts name
        // the 300 milliseconds. The other limits stay long so that a slow machine does not fail
        // the login.
        limits.Fetch = 300;
        imap.SetTimeouts(limits);
        try {
            Open(server);
            imap.LogIn();
            imap.Examine();
            TStringStream sink;
            imap.FetchMessage(5, sink);
            // ADD_FAILURE does not leave the function as FAIL would, so the connection is still
            // closed and the remaining cases run.
            ADD_FAILURE() << "no error";
        } catch (const EIdException& e) {
            EXPECT_NE(e.Message().find(c.expected), std::string::npos) << e.Message();
        }
        // Many of these errors may have ended the connection already, so closing has to work in
        // either state before the next case opens the same client.
        imap.CloseConnection();
    }
}

}  // namespace
