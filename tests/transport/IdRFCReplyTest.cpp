/*
 * Runs a TCP client against a scripted server on loopback and checks how command replies of one or
 * more lines are read, split into code and text, and compared with the accepted codes. The Client
 * fixture starts the server, connects to its port and leaves the exchange to ExecuteCommand. Tests
 * then look at three results: the returned code, the exception, and the last reply kept by the
 * connection. The closing test works on the reply object alone, without a socket.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/TStrings.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TextLines.h"
#include "transport/IdRFCReply.h"
#include "transport/IdTCPClient.h"

using namespace platform;
using testsupport::ServerScript;
using testsupport::ScriptedServer;

namespace {

using testsupport::Lines;

// The server is declared first because the client needs its port, and members are destroyed in
// reverse, so the client goes before the server it is connected to.
struct Client {
    explicit Client(ServerScript script) : server(std::move(script)) {
        client.SetHost("127.0.0.1");
        client.SetPort(server.Port());
        // A reply the client fails to see the end of fails the test, never hangs it.
        client.SetReadTimeout(10000);
        client.OpenConnection();
    }
    ScriptedServer server;
    TIdTCPClient client;
};

}  // namespace

// Each row gives the raw reply, the accepted codes and what must come of them. The last reply is
// checked for refused codes too, since it has to be stored before the error is raised.
TEST(CommandAndReply, RepliesAreReadParsedAndChecked) {
    struct Case {
        const char* name;
        std::string reply;
        TIdReplyCodes accepted;
        std::string textCode;
        std::vector<std::string> text;
        std::optional<std::string> error;  // the message when the code is refused
        int code;
    };
    // A line of code and dash continues the reply, and a line of code and blank, or a bare code,
    // ends it even when the code differs from the first. For "250-x", "550 y" the texts are x and
    // y and the code is 550. Text starts after the fourth character, so "1234 four" yields "
    // four". A line that doesn't have the form of a code line is kept as text, trimmed, and a code
    // of letters has the number 0.
    const Case cases[] = {
        {"accepted", "220 Ready\r\n", {220}, "220", {"Ready"}, {}, 220},
        {"refused", "554 No service\r\n", {220}, "554", {"No service"}, "No service\r\n", 554},
        {"worked example", "250-Hello\r\n250-SIZE 1000\r\n250 AUTH LOGIN PLAIN\r\n", {220}, "250",
         {"Hello", "SIZE 1000", "AUTH LOGIN PLAIN"}, "Hello\r\nSIZE 1000\r\nAUTH LOGIN PLAIN\r\n", 250},
        {"empty list accepts all", "500 What?\r\n", {}, "500", {"What?"}, {}, 500},
        {"one of several", "251 Forwarding\r\n", {250, 251}, "251", {"Forwarding"}, {}, 251},
        {"empty line inside skipped", "250-a\r\n\r\n250 b\r\n", {250}, "250", {"a", "b"}, {}, 250},
        {"bare code ends the reply", "250-a\r\n250\r\n", {250}, "250", {"a", ""}, {}, 250},
        {"code alone", "250\r\n", {250}, "250", {""}, {}, 250},
        {"continuation without code", "250-a\r\n   more text\r\n250 end\r\n", {250}, "250",
         {"a", "more text", "end"}, {}, 250},
        {"another code ends it and is the reply's", "250-x\r\n550 y\r\n", {250}, "550", {"x", "y"},
         "x\r\ny\r\n", 550},
        {"first line of code and blank ends it", "250-Hello\r\n251 OK\r\n250 OK\r\n", {251}, "251",
         {"Hello", "OK"}, {}, 251},
        {"code 600", "600 odd\r\n", {600}, "600", {"odd"}, {}, 600},
        {"four digits", "1234 four\r\n", {1234}, "1234", {" four"}, {}, 1234},
        {"letters give 0", "abc-x\r\nABC y\r\n", {0}, "abc", {"x", "y"}, {}, 0},
        {"blanks around the line", "  220 Ready  \r\n", {220}, "220", {"Ready"}, {}, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply goes out after the command line has been read. The server then stays connected
        // and silent, so a client that misses the end of the reply runs into the read timeout
        // instead of being helped by a close.
        Client link(ServerScript().ReadLine().Send(c.reply).Silence());
        if (c.error) {
            try {
                link.client.ExecuteCommand("CMD", c.accepted);
                // FAIL returns from the whole test, so the rows after a missing error are not run.
                FAIL() << "no error";
            } catch (const EIdProtocolReplyError& error) {
                EXPECT_EQ(error.Message(), *c.error);
                EXPECT_EQ(error.ReplyCode(), c.code);
            }
        } else {
            EXPECT_EQ(link.client.ExecuteCommand("CMD", c.accepted), c.code);
        }
        EXPECT_EQ(link.client.LastReply().TextCode(), c.textCode);
        EXPECT_EQ(link.client.LastReply().NumericCode(), c.code);
        EXPECT_EQ(Lines(link.client.LastReply().Text()), c.text);
        // Closing first ends the server's side of the exchange, so the transcript is complete: the
        // one command and nothing more.
        link.client.CloseConnection();
        EXPECT_EQ(link.server.Transcript(), "CMD\r\n");
    }
}

TEST(CommandAndReply, SingleCodeFormAndErrorClassForm) {
    Client link(ServerScript().Reply("599 anything").Reply("550 No such user").Silence());
    EXPECT_EQ(link.client.ExecuteCommand("X"), 599);  // -1: any code
    EXPECT_THROW(link.client.ExecuteCommand("Y", 250), EIdProtocolReplyError);
    try {
        // The message is built from the last reply, which is the 550 just refused. The caller
        // chooses the exception class, the connection supplies the text.
        link.client.RaiseReplyError(ExceptionClassOf<EIdConnectException>());
        FAIL() << "no error";
    } catch (const EIdConnectException& error) {
        EXPECT_EQ(error.Message(), "No such user\r\n");
    }
}

TEST(CommandAndReply, IncompleteReplyKeepsThePreviousLastReply) {
    // The second reply breaks off after a continuation line. It replaces the stored one only when
    // it is complete, so the 220 stays and no half-read reply can be seen.
    Client link(ServerScript().Reply("220 hi").ReadLine().Send("250-half\r\n").Close());
    link.client.ExecuteCommand("A", 220);
    EXPECT_THROW(link.client.ExecuteCommand("B", 250), EIdConnClosedGracefully);
    EXPECT_EQ(link.client.LastReply().DisplayName(), "220 hi");
}

TEST(CommandAndReply, RepliesPastTheirBoundsDropTheConnection) {
    auto repeated = [](const std::string& line, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += line + "\r\n";
        return text;
    };
    // With its code, dash and line end each line is 15006 bytes. Five make 75030, above the 65536
    // bytes allowed, in just six lines, so this row can trip the byte limit but not the line
    // limit.
    const std::string longLine = "250-" + std::string(15000, 'x');
    struct Case {
        const char* name;
        std::string reply;
        bool tooLong;
    } cases[] = {
        {"as many lines as allowed", repeated("250-x", TIdTCPConnection::kMaxReplyLines - 1) + "250 end\r\n", false},
        {"one line more", repeated("250-x", TIdTCPConnection::kMaxReplyLines) + "250 end\r\n", true},
        {"blank lines count too", "250-x\r\n" + repeated("", TIdTCPConnection::kMaxReplyLines), true},
        {"too many bytes", repeated(longLine, 5) + "250 end\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server goes on sending continuation lines after the script's part.
        Client link(ServerScript().ReadLine().Send(c.reply).Silence());
        if (!c.tooLong) {
            EXPECT_EQ(link.client.ExecuteCommand("EHLO x", 250), 250);
            EXPECT_EQ(link.client.LastReply().Text().Count(), TIdTCPConnection::kMaxReplyLines);
            continue;
        }
        try {
            link.client.ExecuteCommand("EHLO x", 250);
            FAIL() << "no error";
        } catch (const EIdReplyTooLong& error) {
            EXPECT_EQ(error.Message(), "The server's reply is too long (more than 1000 lines or 65536 bytes).");
        }
        // The rest of an overlong reply is still on its way. If the connection stayed open, that
        // rest would be taken for the answer to the next command.
        EXPECT_FALSE(link.client.IsConnected()) << "the connection is dropped";
        EXPECT_TRUE(link.server.WaitFinished(0)) << "the server sees the close";
    }
}

TEST(TIdRFCReply, CodePropertiesKeepEachOtherInStep) {
    TIdRFCReply reply;
    EXPECT_EQ(reply.NumericCode(), 0);
    EXPECT_EQ(reply.DisplayName(), "");
    // Setting one form of the code updates the other, apart from the values that stand for no
    // code: a number of 0 or less and an empty text. A text that is no number sets the number to
    // 0.
    reply.SetNumericCode(421);
    EXPECT_EQ(reply.TextCode(), "421");
    reply.SetNumericCode(0);  // 0 and below leave the text alone
    EXPECT_EQ(reply.TextCode(), "421");
    reply.SetTextCode("xyz");
    EXPECT_EQ(reply.NumericCode(), 0);
    reply.SetTextCode("250");
    reply.SetTextCode("");  // an empty text leaves the number alone
    EXPECT_EQ(reply.NumericCode(), 250);

    TStringList text;
    text.Add("OK");
    reply.SetText(text);
    // Added after SetText, so it would turn up in the copy below if the reply had kept a reference
    // to the list.
    text.Add("not copied");
    TIdRFCReply copy;
    // The old line must be gone afterwards, as Assign replaces the text and does not append to it.
    copy.Text().Add("old");
    copy.Assign(reply);
    // The display name is code, blank and text, here "" + " " + "OK". A reply with neither code
    // nor text gives "" without the blank, as checked at the start.
    EXPECT_EQ(copy.DisplayName(), " OK");  // TextCode was emptied above
    EXPECT_EQ(copy.NumericCode(), 250);
    EXPECT_EQ(Lines(copy.Text()), std::vector<std::string>{"OK"});
    TStringList other;
    // A string list does not know how to take over a reply, and this must end in an exception
    // rather than in an unchanged list.
    EXPECT_THROW(other.Assign(reply), EConvertError);
}
