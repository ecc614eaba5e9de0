// Bodies that cannot go out as 7-bit text as they are: control characters,
// lines a reader would take for a MIME separator or a uuencoded file, and
// text that is not UTF-8 where the message says UTF-8. Each message is
// written, then read back by our reader and by Python's email parser.
#include "message/IdMessageClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "message/IdMessageCoderMIME.h"
#include "platform/SysUtils.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TextLines.h"

using namespace platform;
using testsupport::Lines;
using testsupport::ScriptedServer;
using testsupport::ServerScript;

namespace {

using namespace std::string_literals;

// Every leaf part as "type;file name;payload in hex", the payload decoded,
// its line ends made LF and the last one dropped.
const char* const PythonParts = R"(
import sys
from email import policy
from email.parser import BytesParser
with open(sys.argv[1], "rb") as f:
    message = BytesParser(policy=policy.default).parse(f)
print(str(message["Subject"] or ""))
for part in message.walk():
    if part.is_multipart():
        continue
    payload = part.get_payload(decode=True).replace(b"\r\n", b"\n").rstrip(b"\n")
    print("%s;%s;%s" % (part.get_content_type(), part.get_filename() or "", payload.hex()))
)";

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const unsigned char c : bytes) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    return hex;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? separator : "") + lines[i];
    return text;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class BodyEncodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testsupport::MakeTempFolder();
        message.From().SetAddress("a@b.c");
        message.Recipients().Add()->SetAddress("d@e.f");
        message.SetSubject("Offer");
        message.SetMessageIdText("<1@b.c>");
    }
    void TearDown() override { testsupport::RemoveFolder(folder); }

    void Attach(const std::string& name, const std::string& content) {
        const std::string path = folder + "/content";
        TFileStream(path, fmCreate).WriteString(content);
        auto* attachment = new TIdAttachment(&message.Parts(), path);
        attachment->SetAttachmentName(name);
    }

    // The message as the writer puts it on a connection.
    std::string Written() {
        ScriptedServer server(ServerScript().Silence());
        TIdMessageClient client;
        client.SetHost("127.0.0.1");
        client.SetPort(server.Port());
        client.OpenConnection();
        client.WriteMessage(message);
        client.CloseConnection();
        return server.Transcript();
    }

    // The written message read back by our reader.
    void ReadBack(const std::string& wire, TIdMessage& read) {
        std::string stuffed;
        std::istringstream in(wire);
        for (std::string line; std::getline(in, line);) stuffed += (line.starts_with(".") ? "." : "") + line + "\n";
        read.SetDeleteTempFiles(true);
        ScriptedServer server(ServerScript().Send(stuffed + ".\r\n").Silence());
        TIdMessageClient client;
        client.SetHost("127.0.0.1");
        client.SetPort(server.Port());
        client.SetReadTimeout(10000);
        client.OpenConnection();
        client.ReadMessageHeader(read);
        client.ReadMessageBody(read);
        client.CloseConnection();
    }

    // The written message as Python's parser sees it (PythonParts).
    std::string PythonReads(const std::string& wire) {
        const std::string path = folder + "/message.eml";
        std::ofstream(path, std::ios::binary) << wire;
        return testsupport::RunPython(PythonParts, {path});
    }

    std::string folder;
    TIdMessage message;
};

std::string HeaderOf(const std::string& wire) { return wire.substr(0, wire.find("\r\n\r\n") + 2); }

TEST_F(BodyEncodingTest, PlainBodiesThatCannotGoAs7BitAreQuotedPrintableAndReadBackWhole) {
    const std::vector<std::vector<std::string>> bodies = {
        {"a\0b"s, "second"},
        {"escape \x1B[31m red"},
        {"delete \x7F"},
        {"Hello,", "begin 644 x", "M86)C", "end", "Bye"},
        {"BEGIN\t755 notes.txt", "end"},
        {"--" + std::string(IdBoundaryMixed), "after the separator"},
    };
    for (const std::vector<std::string>& body : bodies) {
        SCOPED_TRACE(Hex(body[0]));
        message.Body().Clear();
        for (const std::string& line : body) message.Body().Add(line);
        const std::string wire = Written();
        EXPECT_NE(HeaderOf(wire).find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos) << wire;
        const std::string text = wire.substr(HeaderOf(wire).size());
        EXPECT_EQ(text.find_first_of("\0\x1B\x7F"s), std::string::npos) << "no control character goes out raw";
        EXPECT_EQ(LowerCase("\r\n" + text).find("\nbegin"), std::string::npos) << text;

        TIdMessage read;
        ReadBack(wire, read);
        EXPECT_EQ(Lines(read.Body()), body);
        EXPECT_EQ(read.Parts().Count(), 0) << "nothing read as an attachment";
        EXPECT_EQ(PythonReads(wire), "Offer\ntext/plain;;" + Hex(Joined(body, "\n")) + "\n");
    }
}

TEST_F(BodyEncodingTest, PlainBodiesThatLookLikeNothingStayAsTheyAre) {
    const std::vector<std::string> lines = {"tab\there", "begin here", "beginning 644",
                                            "--" + std::string(IdBoundaryMixed, 10), "-- ", "end"};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        message.Body().Clear();
        message.Body().Add(line);
        const std::string wire = Written();
        EXPECT_EQ(HeaderOf(wire).find("Content-Transfer-Encoding"), std::string::npos) << wire;
        EXPECT_TRUE(wire.ends_with("\r\n\r\n" + line + "\r\n")) << wire;
    }
}

// A body line equal to the separator (or the closing line) beside an
// attachment would end the text part there: the attachment and the rest of
// the body would be lost.
TEST_F(BodyEncodingTest, BodyLinesLikeTheSeparatorDoNotSplitTheMessage) {
    const std::string separator = "--" + std::string(IdBoundaryMixed);
    const std::vector<std::vector<std::string>> bodies = {
        {"before", separator, "after"},
        {"before", separator + "--", "after"},
        {"before", LowerCase(separator) + "  ", "after"},
        {"Hello,", "begin 644 x", "M86)C", "end"},
    };
    for (const std::vector<std::string>& body : bodies) {
        SCOPED_TRACE(body[1]);
        message.Body().Clear();
        message.Parts().Clear();
        for (const std::string& line : body) message.Body().Add(line);
        Attach("one.txt", "Cat");
        const std::string wire = Written();

        TIdMessage read;
        ReadBack(wire, read);
        ASSERT_EQ(read.Parts().Count(), 2) << wire;
        const auto* text = dynamic_cast<TIdText*>(read.Parts().Items(0));
        const auto* file = dynamic_cast<TIdAttachment*>(read.Parts().Items(1));
        ASSERT_TRUE(text && file) << wire;
        EXPECT_EQ(Lines(text->TextLines()), body);
        EXPECT_EQ(FileBytes(file->ContentFilePath()), "Cat");
        EXPECT_EQ(PythonReads(wire), "Offer\ntext/plain;;" + Hex(Joined(body, "\n")) +
                                         "\napplication/octet-stream;one.txt;" + Hex("Cat") + "\n");
    }
}

// Text labelled UTF-8 is UTF-8: broken sequences in the body, the subject
// and an attachment's name go out as U+FFFD, and the message still goes.
TEST_F(BodyEncodingTest, TextThatIsNotUtf8IsRepairedWhereItIsLabelledUtf8) {
    const std::string replacement = "\xEF\xBF\xBD";
    message.SetSubject("Caf\xE9 menu");
    message.Body().Add("Caf\xE9 ol\xE9");
    Attach("r\xE9sum\xE9.txt", "CV");
    const std::string wire = Written();

    TIdMessage read;
    ReadBack(wire, read);
    ASSERT_EQ(read.Parts().Count(), 2) << wire;
    EXPECT_EQ(read.Subject(), "Caf" + replacement + " menu");
    EXPECT_EQ(Lines(dynamic_cast<TIdText*>(read.Parts().Items(0))->TextLines()),
              std::vector<std::string>{"Caf" + replacement + " ol" + replacement});
    EXPECT_EQ(PythonReads(wire), "Caf" + replacement + " menu\ntext/plain;;" +
                                     Hex("Caf" + replacement + " ol" + replacement) + "\napplication/octet-stream;r" +
                                     replacement + "sum" + replacement + ".txt;" + Hex("CV") + "\n");
}

}  // namespace
