// The part-encoder registry and the MIME, UUE and XXE part encoders: the
// exact text each writes for sources of telling sizes.
#include "message/IdMessageCoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/IdMessage.h"
#include "message/IdMessageCoderMIME.h"
#include "message/IdMessageCoderUUE.h"
#include "message/IdMessageCoderXXE.h"
#include "tests/support/SmtpTestServer.h"

using namespace platform;

namespace {

// Runs one encoder over a text in memory and returns all it wrote. The encoder is the caller's and
// is used again for case after case, so it must carry nothing over from one call to the next.
std::string Encoded(TIdMessageEncoder& encoder, const std::string& content) {
    TStringStream source(content);
    TStringStream destination;
    encoder.EncodePart(source, destination);
    return destination.DataString();
}

TEST(MessageCoderTest, MimeWritesBase64LinesOf76Characters) {
    struct Case {
        size_t size;
        std::string text;
    };
    const std::string full(76, 'A');
    // 57 bytes fill a line exactly: 19 groups of three make 76 characters. Byte 58 starts a new
    // line, "AA==", and with 59 bytes that line has one padding character. Every line ends in
    // CRLF, the last one too, while an empty source writes nothing at all.
    const std::vector<Case> cases = {
        {0, ""},
        {1, "AA==\r\n"},
        {57, full + "\r\n"},
        {58, full + "\r\nAA==\r\n"},
        {59, full + "\r\nAAA=\r\n"},
        {114, full + "\r\n" + full + "\r\n"},
    };
    TIdMessageEncoderMIME encoder;
    for (const Case& c : cases) {
        EXPECT_EQ(Encoded(encoder, std::string(c.size, '\0')), c.text) << c.size << " bytes";
    }
    EXPECT_EQ(Encoded(encoder, "The quick brown fox jumps over the lazy dog"),
              "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw==\r\n");
}

// The size an encoder states without encoding is the size it writes.
TEST(MessageCoderTest, StatedEncodedSizeIsWhatEncodingWrites) {
    TIdMessageEncoderMIME mime;
    TIdMessageEncoderUUE uue;
    // The sizes lie around the ends of groups and lines, where padding and line breaks change the
    // total. For 58 bytes it is 76 + 2 for the full line and 4 + 2 for the rest, 84 in all.
    const std::vector<size_t> sizes = {0, 1, 2, 3, 4, 56, 57, 58, 59, 60, 113, 114, 115, 1000, 65536};
    for (const size_t size : sizes) {
        const std::string content(size, 'x');
        EXPECT_EQ(mime.EncodedSize(static_cast<int64_t>(size)), static_cast<int64_t>(Encoded(mime, content).size()))
            << size << " bytes";
    }
    // The minus one means that the size is not known beforehand, so callers must be ready for it
    // as well as for a real size.
    EXPECT_EQ(uue.EncodedSize(1000), -1) << "told only by encoding";
}

TEST(MessageCoderTest, EncodersStartFromTheBeginningOfTheSource) {
    TIdMessageEncoderMIME mime;
    TIdMessageEncoderUUE uue;
    for (TIdMessageEncoder* encoder : std::vector<TIdMessageEncoder*>{&mime, &uue}) {
        TStringStream source("Cat");
        // The source stands before its last byte. An encoder that read on from there would encode
        // only "t"; the result must equal that of the whole text.
        source.SetPosition(2);
        TStringStream whole;
        encoder->EncodePart(source, whole);
        EXPECT_EQ(whole.DataString(), Encoded(*encoder, "Cat")) << encoder->ClassName();
    }
}

// A data line is a length character and then four characters for every three bytes. 45 bytes make
// a full line, with "M" as its length in UUE and "h" in XXE; the 46th byte opens a new line of
// length one, padded to a whole group. A line of length zero and "end" close the block, even for
// an empty source.
TEST(MessageCoderTest, UueAndXxeFrameTheirLines) {
    struct Case {
        const char* name;
        std::string content;
        std::string uue, xxe;
    };
    const std::vector<Case> cases = {
        {"empty", "", "begin 660 a.bin\r\n`\r\nend\r\n", "begin 660 a.bin\r\n+\r\nend\r\n"},
        {"three bytes", "Cat", "begin 660 a.bin\r\n#0V%T\r\n`\r\nend\r\n", "begin 660 a.bin\r\n1Eq3o\r\n+\r\nend\r\n"},
        {"one full line", std::string(45, '\0'), "begin 660 a.bin\r\nM" + std::string(60, '`') + "\r\n`\r\nend\r\n",
         "begin 660 a.bin\r\nh" + std::string(60, '+') + "\r\n+\r\nend\r\n"},
        {"one more byte", std::string(46, '\0'),
         "begin 660 a.bin\r\nM" + std::string(60, '`') + "\r\n!````\r\n`\r\nend\r\n",
         "begin 660 a.bin\r\nh" + std::string(60, '+') + "\r\n-++++\r\n+\r\nend\r\n"},
    };
    TIdMessageEncoderUUE uue;
    TIdMessageEncoderXXE xxe;
    // The name goes into the "begin" line, so it is set before the first encoding.
    uue.SetFilename("a.bin");
    xxe.SetFilename("a.bin");
    for (const Case& c : cases) {
        EXPECT_EQ(Encoded(uue, c.content), c.uue) << c.name;
        EXPECT_EQ(Encoded(xxe, c.content), c.xxe) << c.name;
    }
}

// The code is an ordinary decimal number whose digits are written as they are: 644 gives "644". A
// blank in the file name is kept without quotes.
TEST(MessageCoderTest, PermissionCodeGoesIntoTheBeginLine) {
    TIdMessageEncoderUUE uue;
    EXPECT_EQ(uue.PermissionCode(), 660);
    uue.SetPermissionCode(644);
    uue.SetFilename("x y.txt");
    // The first 20 characters are the "begin" line of 17, its CRLF and the first character of the
    // closing line.
    EXPECT_EQ(Encoded(uue, "").substr(0, 20), "begin 644 x y.txt\r\n`");
}

// NewEncoder() makes an encoder from the entry found, and its class name tells which entry that
// was. An unknown name raises an error that repeats the name in the caller's spelling.
TEST(MessageCoderTest, RegistryFindsEntriesIgnoringCase) {
    struct Case {
        const char* name;
        std::string encoderClass;
    };
    for (const Case& c : std::vector<Case>{{"mime", "TIdMessageEncoderMIME"},
                                           {"MIME", "TIdMessageEncoderMIME"},
                                           {"uue", "TIdMessageEncoderUUE"},
                                           {"Xxe", "TIdMessageEncoderXXE"}}) {
        EXPECT_EQ(TIdMessageEncoderList::FindEncoder(c.name)->NewEncoder()->ClassName(), c.encoderClass) << c.name;
    }
    try {
        TIdMessageEncoderList::FindEncoder("yEnc");
        FAIL() << "found";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Message encoder not found: yEnc");
    }
}

TEST(MessageCoderTest, InitializingTwiceRegistersNothingTwice) {
    // The address of the entry is compared, not its name: after another initialization the list
    // must still return the very same object, so pointers held elsewhere keep their meaning.
    TIdMessageEncoderInfo* mime = TIdMessageEncoderList::FindEncoder("MIME");
    InitializeMessageEncoders();
    EXPECT_EQ(TIdMessageEncoderList::FindEncoder("MIME"), mime);
}

TEST(MessageCoderTest, OnlyTheMimeEntryPreparesTheContentType) {
    TIdMessage message;
    new TIdAttachment(&message.Parts(), "a.bin");
    // The entries are called directly here, without building a header, so the counts from which
    // the type is chosen are brought up to date first.
    message.Parts().RecountParts();
    for (const char* name : {"UUE", "XXE"}) {
        message.SetContentType("text/plain");
        TIdMessageEncoderList::FindEncoder(name)->PrepareMessageHeaders(message);
        EXPECT_EQ(message.ContentType(), "text/plain") << name;
    }
    TIdMessageEncoderList::FindEncoder("MIME")->PrepareMessageHeaders(message);
    EXPECT_EQ(message.ContentType(), "multipart/mixed; boundary=\"=_MoreStuf_2zzz1234sadvnqw3nerasdf\"");
}

// The attachment asks its message for the encoder at each call, so changing the message's encoding
// also affects a part that already exists. The "begin" line names the file without its folder.
TEST(MessageCoderTest, AttachmentEncodesItsFileWithTheMessagesEncoder) {
    const std::string folder = testsupport::MakeTempFolder();
    const std::string path = folder + "/notes.txt";
    TFileStream(path, fmCreate).WriteString("Cat");

    TIdMessage message;
    auto* attachment = new TIdAttachment(&message.Parts(), path);
    TStringStream mime;
    attachment->EncodeAttachment(mime);
    EXPECT_EQ(mime.DataString(), "Q2F0\r\n");

    message.SetEncoding(meUU);
    TStringStream uue;
    attachment->EncodeAttachment(uue);
    EXPECT_EQ(uue.DataString(), "begin 660 notes.txt\r\n#0V%T\r\n`\r\nend\r\n");

    attachment->SetContentFilePath(folder + "/missing.txt");
    TStringStream nothing;
    EXPECT_THROW(attachment->EncodeAttachment(nothing), EFOpenError);
    // The failure to open the file comes before anything is written, so the destination stays
    // empty.
    EXPECT_EQ(nothing.DataString(), "");
    testsupport::RemoveFolder(folder);
}

}  // namespace
