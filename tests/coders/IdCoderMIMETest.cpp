/*
 * Checks the base64 encoder and decoder in both directions, their decode table, and a memory
 * stream that can only be read. In the round trip, text passes from the encoder into a decoder
 * that appends to a string stream, whose content is then compared with the source bytes. The slice
 * tests ask for 57 bytes at a time, which gives lines of at most 76 characters, and watch the
 * source position to see what was consumed.
 */
#include <gtest/gtest.h>

#include <random>

#include "coders/IdCoderMIME.h"
#include "platform/TStream.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

std::string Decoded(const std::string& text) {
    TIdDecoderMIME decoder;
    TStringStream out;
    decoder.DecodeIntoStream(text, out);
    return out.DataString();
}

}  // namespace

TEST(Base64, EncodeTextAndDecodeFollowTheStandardForm) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Three bytes become four characters: ff fe fd splits into the six-bit values 63, 63, 59 and
    // 61, written "//79". So 57 bytes give 76 characters, and a 58th adds two characters and two
    // "=".
    const Case cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {std::string(1, '\0'), "AA=="},
        {"\xff\xfe\xfd", "//79"},
        {"user", "dXNlcg=="},
        {std::string(57, '\0'), std::string(76, 'A')},
        {std::string(58, '\0'), std::string(78, 'A') + "=="},  // this layer never breaks lines
    };
    TIdEncoderMIME encoder;
    for (const Case& c : cases) {
        EXPECT_EQ(encoder.EncodeText(c.bytes), c.text) << c.text;
        EXPECT_EQ(Decoded(c.text), c.bytes) << c.text;
    }
    EXPECT_EQ(TIdEncoder::EncodeTextOnce<TIdEncoderMIME>("Żółw"), "xbvDs8WCdw==");
}

TEST(Base64, EncodeFromStreamConsumesOneSliceAtATime) {
    TMemoryStream source;
    const std::string bytes(77, 'x');
    source.WriteString(bytes);
    source.SetPosition(0);
    TIdEncoderMIME encoder;

    EXPECT_EQ(encoder.EncodeFromStream(source, 57).size(), 76u);
    EXPECT_EQ(source.Position(), 57);

    // Six groups of three and a rest of two make seven groups of four characters, 28, with one
    // "=".
    const std::string last = encoder.EncodeFromStream(source, 57);  // 20 bytes remain
    EXPECT_EQ(last.size(), 28u);
    EXPECT_EQ(last.back(), '=');
    EXPECT_EQ(last, encoder.EncodeText(std::string(20, 'x')));
    EXPECT_EQ(source.Position(), 77);

    EXPECT_EQ(encoder.EncodeFromStream(source, 57), "");
    EXPECT_EQ(source.Position(), 77);
}

TEST(Base64, CountThatIsNoMultipleOfThreeReadsNothing) {
    TStringStream source(std::string(100, 'x'));
    TIdEncoderMIME encoder;
    try {
        // 58 is 19 * 3 + 1. The count is refused before anything is read, as the position 0 below
        // shows.
        encoder.EncodeFromStream(source, 58);
        FAIL() << "no error";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Uneven size in Encode.");
    }
    EXPECT_EQ(source.Position(), 0);
}

TEST(Base64, DecoderErrorsAndCharactersOutsideTheAlphabet) {
    try {
        Decoded("YWJ");
        FAIL() << "no error";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Uneven size in DecodeToStream.");
    }
    // Outside the alphabet a character counts as 255 and its bits spill over.
    EXPECT_EQ(Decoded("A!AA"), std::string("\x0f\xf0\x00", 3));
    // 255 shifted left by two is 3fc, of which the low byte fc stays.
    EXPECT_EQ(Decoded("=AAA"), std::string("\xfc\x00\x00", 3));
    // The literal is split because "A" is a hex digit and would otherwise join the \xc3 escape.
    EXPECT_EQ(Decoded("A\xc3" "AA"), std::string("\x0f\xf0\x00", 3));

    TMemoryStream untouched;
    TIdDecoderMIME decoder;
    decoder.DecodeIntoStream("", untouched);
    EXPECT_EQ(untouched.Size(), 0);
}

TEST(Base64, DecodeTableMapsTheAlphabetAnd255Elsewhere) {
    const TIdDecodeTable& table = MIMEDecodeTable();
    // An entry sits at the character code minus one, so 'A' (65) is at index 64.
    EXPECT_EQ(table['A' - 1], 0);
    EXPECT_EQ(table['/' - 1], 63);
    EXPECT_EQ(table['=' - 1], kIdNotInTable);
    TIdDecodeTable twice;
    BuildDecodeTable("ABA", twice);  // a repeated character keeps its later position
    EXPECT_EQ(twice['A' - 1], 2);
}

TEST(Base64, RandomBytesRoundTripInLineSlices) {
    std::mt19937 random(20240601);
    TIdEncoderMIME encoder;
    for (const size_t size : {0u, 1u, 2u, 56u, 57u, 58u, 1000u, 4096u}) {
        std::string bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        TStringStream source(bytes);
        TStringStream decoded;
        TIdDecoderMIME decoder;
        // The empty line at the end of the source ends the loop. Each line decodes on its own
        // because 57 is a multiple of three, so padding can occur in the last line only.
        for (std::string line; !(line = encoder.EncodeFromStream(source, 57)).empty();) {
            EXPECT_LE(line.size(), 76u);
            decoder.DecodeIntoStream(line, decoded);
        }
        EXPECT_EQ(decoded.DataString(), bytes) << size;
    }
}

TEST(ReadMemoryStream, ReadsTheBlockAndStoresNothing) {
    const std::string text = "hello";
    TIdReadMemoryStream stream(text.data(), 5);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_EQ(stream.Write("xy", 2), 0);
    // The write that stored nothing left the position at 3, so a request for 8 gets the two bytes
    // "lo".
    EXPECT_EQ(stream.Read(buffer, 8), 2);
    // A new block also rewinds the stream, which stood at 5.
    stream.SetPointer(text.data() + 1, 2);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Size(), 2);
}
