/*
 * Checks the uuencode and xxencode line coders, which share their rules and differ in their
 * alphabets. A line is one length character followed by groups of four characters for three bytes.
 * A table of alphabets supplies factories and expected characters, so that the same test body runs
 * for both. The tests cover known lines, lines whose length character disagrees with their
 * content, counts that the encoder refuses, and random round trips in lines of 45 bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"
#include "platform/TStream.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

// One row of the table the tests run over. The factories are plain function pointers, so each test
// makes new coders and shares none with another.
struct Alphabet {
    const char* name;
    std::unique_ptr<TIdEncoder> (*encoder)();
    std::unique_ptr<TIdDecoder> (*decoder)();
    char fullLength;  // the length character of 45 bytes
    char oneLength;   // of 1 byte
    char fill;        // the encoder's fill, the value 0
};

// The length character is the alphabet's entry for the byte count: in uuencode 45 is 'M', code 32
// + 45, while 0 is written as a backquote instead of a blank.
const Alphabet kAlphabets[] = {
    {"uuencode", &NewEncoder<TIdEncoderUUE>, [] { return std::unique_ptr<TIdDecoder>(new TIdDecoderUUE); },
     'M', '!', '`'},
    {"xxencode", &NewEncoder<TIdEncoderXXE>, [] { return std::unique_ptr<TIdDecoder>(new TIdDecoderXXE); },
     'h', '-', '+'},
};

std::string DecodedLine(TIdDecoder& decoder, const std::string& line) {
    TStringStream out;
    decoder.DecodeIntoStream(line, out);
    return out.DataString();
}

}  // namespace

TEST(UUELines, LinesStartWithTheirLengthCharacter) {
    for (const Alphabet& a : kAlphabets) {
        const auto encoder = a.encoder();
        TStringStream source(std::string(46, 'x'));
        // 45 bytes make 60 characters, plus the length character.
        const std::string full = encoder->EncodeFromStream(source, 45);
        EXPECT_EQ(full.size(), 61u) << a.name;
        EXPECT_EQ(full[0], a.fullLength) << a.name;
        const std::string last = encoder->EncodeFromStream(source, 45);
        // Must stop the test on failure, since substr(3) below throws on a string shorter than
        // three. One byte needs two characters, and the other two of its group are fill.
        ASSERT_EQ(last.size(), 5u) << a.name;
        EXPECT_EQ(last[0], a.oneLength) << a.name;
        EXPECT_EQ(last.substr(3), std::string(2, a.fill)) << a.name;
    }
}

TEST(UUELines, KnownLinesBothWays) {
    struct Case {
        const Alphabet& alphabet;
        std::string bytes;
        std::string line;
    };
    // "Cat" splits into the six-bit values 16, 54, 5 and 52. Adding 32 gives the uuencode
    // characters "0V%T", and '#' (35) announces three bytes.
    const Case cases[] = {
        {kAlphabets[0], "Cat", "#0V%T"},
        {kAlphabets[1], "Cat", "1Eq3o"},
        {kAlphabets[0], std::string(3, '\0'), "#````"},
        {kAlphabets[1], std::string(3, '\0'), "1++++"},
        {kAlphabets[0], "C", "!0P``"},
        {kAlphabets[0], "Ca", "\"0V$`"},
    };
    for (const Case& c : cases) {
        const auto encoder = c.alphabet.encoder();
        const auto decoder = c.alphabet.decoder();
        EXPECT_EQ(encoder->EncodeText(c.bytes), c.line) << c.line;
        EXPECT_EQ(DecodedLine(*decoder, c.line), c.bytes) << c.line;
    }
}

TEST(UUELines, DecoderReadsBlanksAsZeroAndTakesTheAnnouncedLengthAtMostWhatTheLineCarries) {
    TIdDecoderUUE uu;
    TIdDecoderXXE xx;
    struct Case {
        // The common base lets both decoders stand in one table. Each object decodes many lines in
        // turn, so nothing may carry over from one line to the next.
        TIdDecoderUUEBase& decoder;
        std::string line;
        std::string bytes;
    };
    // The result is the smaller of the announced length and what the characters carry. "M0V%T"
    // announces 45 bytes, but four characters carry three; "!0V%T0V%T" carries six and announces
    // one.
    const Case cases[] = {
        {uu, "#    ", std::string(3, '\0')},
        {uu, "!0P``", "C"},
        {uu, "\"0V$`", "Ca"},
        {uu, "!0V%T0V%T", "C"},  // extra characters are cut off
        {uu, "`", ""},
        {uu, "", ""},
        {xx, "1Eq3o", "Cat"},
        {xx, "1Eq3o  ", "Cat"},
        // Two characters carry one byte, three carry two: a length
        // character that announces more gets no more.
        {uu, "#0V", "C"},
        {uu, "#0V%", "Ca"},
        {uu, "M0V%T", "Cat"},
        // A length character outside the table announces 255 bytes.
        {uu, "~0V%T", "Cat"},
        {xx, "~Eq3o", "Cat"},
        {xx, "M" + std::string(2, '+'), std::string(1, '\0')},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodedLine(c.decoder, c.line), c.bytes) << c.line;
}

TEST(UUELines, CountsThatNoLengthCharacterDescribes) {
    TIdEncoderUUE encoder;
    TStringStream source(std::string(100, 'x'));
    // 66 is a multiple of three, but a length character holds six bits, so 63 is the largest
    // count.
    EXPECT_THROW(encoder.EncodeFromStream(source, 66), EIdException);
    EXPECT_THROW(encoder.EncodeFromStream(source, kIdEncodeAll), EIdException);
    try {
        encoder.EncodeFromStream(source, 44);
        FAIL() << "no error";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Uneven size in Encode.");
    }
    // None of the refused calls has read from the source.
    EXPECT_EQ(source.Position(), 0);
    // 63 bytes make 84 characters and the length character.
    EXPECT_EQ(encoder.EncodeFromStream(source, 63).size(), 85u);
}

TEST(UUELines, RandomBytesRoundTripInLinesOf45) {
    std::mt19937 random(45);
    for (const Alphabet& a : kAlphabets) {
        for (const size_t size : {1u, 44u, 45u, 46u, 1000u}) {
            std::string bytes(size, '\0');
            for (char& b : bytes) b = static_cast<char>(random());
            const auto encoder = a.encoder();
            const auto decoder = a.decoder();
            TStringStream source(bytes);
            TStringStream decoded;
            // Only the count asked for must be a multiple of three, not the bytes that remain:
            // 1000 bytes give 22 full lines and a last one of 10.
            while (source.Position() < source.Size())
                decoder->DecodeIntoStream(encoder->EncodeFromStream(source, 45), decoded);
            EXPECT_EQ(decoded.DataString(), bytes) << a.name << " " << size;
        }
    }
}
