// The real SMTP server fixture, driven through the command and reply layer.
#include <gtest/gtest.h>

#include "tests/support/SmtpTestServer.h"
#include "transport/IdTCPClient.h"

using testsupport::RunPython;
using testsupport::SmtpTestServer;

TEST(SmtpTestServer, AcceptsALoginWithoutTlsAndKeepsTheMessage) {
    SmtpTestServer server;
    TIdTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection();
    // The greeting has to be read before the first command, or its 220 would be taken for the
    // reply to EHLO.
    client.AwaitReply({220});
    EXPECT_EQ(client.ExecuteCommand("EHLO kurendo", 250), 250);
    // The second argument names the reply code to accept, so this refusal counts as the expected
    // outcome here.
    EXPECT_EQ(client.ExecuteCommand("MAIL FROM:<a@example.com>", 530), 530);  // login first
    EXPECT_EQ(client.ExecuteCommand("AUTH LOGIN", 334), 334);
    EXPECT_EQ(client.ExecuteCommand("dGVzdGVy", 334), 334);  // "tester"
    EXPECT_EQ(client.ExecuteCommand("c2VjcmV0", 235), 235);  // "secret"
    client.ExecuteCommand("MAIL FROM:<a@example.com>", 250);
    client.ExecuteCommand("RCPT TO:<b@example.com>", 250);
    client.ExecuteCommand("DATA", 354);
    // A line starting with a dot is sent with that dot doubled, and a lone dot ends the message.
    // So "..dot" is stored as ".dot", and the final "." line is absent from the text compared
    // below.
    client.SendText("Subject: =?UTF-8?B?WmHFvMOzxYLEhw==?=\r\n\r\n..dot\r\n.\r\n");
    client.AwaitReply({250});
    client.SendLine("QUIT");
    client.CloseConnection();

    EXPECT_EQ(server.WaitForMessage(0), "Subject: =?UTF-8?B?WmHFvMOzxYLEhw==?=\r\n\r\n.dot\r\n");
    const std::string parsed = RunPython(
        "import sys, email, email.policy, json\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "e = json.load(open(sys.argv[2]))\n"
        "print(m['Subject'], e['mail_from'], e['rcpt_tos'][0], e['authenticated'])\n",
        {server.MessagePath(0), server.EnvelopePath(0)});
    // Python's default policy decodes the encoded subject, and print adds the newline.
    EXPECT_EQ(parsed, "Zażółć a@example.com b@example.com True\n");
    // The MAIL FROM refused before login must not have left a message.
    EXPECT_EQ(server.MessageCount(), 1);
}
