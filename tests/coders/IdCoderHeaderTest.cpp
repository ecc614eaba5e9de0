/*
 * Checks how header text is turned into encoded words, the "=?charset?letter?text?=" form of RFC
 * 2047, and read back. Tables of exact results cover encoding and decoding, and longer texts are
 * cut into words by a helper to check their length and that no character is split. Round trips go
 * through a header list, and at the end Python decodes a mail file written here. The choice of
 * charset and letter from the locale is tested as well; that test changes the environment of the
 * process and puts it back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "coders/IdCoderHeader.h"
#include "message/IdEMailAddressHeader.h"
#include "message/IdHeaderList.h"
#include "platform/Charsets.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

// Long enough to need several encoded words with either letter, and with letters and a dash of
// more than one byte, so that a cut in the wrong place would show.
const std::string kLongPolishSubject =
    "Zażółć gęślą jaźń: oferta współpracy dla Łodzi, Gdańska i Wrocławia — ceny ważne do końca "
    "października, łącznie z dostawą i montażem";

// The encoded words of a header value: "=?...?=" pieces.
std::vector<std::string> EncodedWords(const std::string& text) {
    // The text may hold only complete words, because the search for the closing "?=" is not
    // checked.
    std::vector<std::string> words;
    for (size_t start = text.find("=?"); start != std::string::npos; start = text.find("=?", start)) {
        // Finds the question mark after the letter, so the search for the end starts behind it. In
        // "=?UTF-8?Q?=C4=85?=" that mark is at 9 and the text begins with "=", so a search from 9
        // would take "?=" there for the end; from 10 it finds the real one at 16.
        const size_t letterEnd = text.find('?', text.find('?', start + 2) + 1);
        const size_t end = text.find("?=", letterEnd + 1);
        words.push_back(text.substr(start, end + 2 - start));
        start = end + 2;
    }
    return words;
}

// Converting UTF-8 to itself changes nothing, but it fails on a broken sequence; only that result
// is used.
bool IsValidUtf8(const std::string& text) {
    std::string converted;
    return ConvertCharset("UTF-8", "UTF-8", text, converted);
}

std::string Latin1(const std::string& utf8) {
    std::string result;
    EXPECT_TRUE(ConvertCharset("UTF-8", "ISO-8859-1", utf8, result));
    return result;
}

}  // namespace

TEST(EncodeHeaderText, EncodesRunsOfWordsThatNeedIt) {
    struct Case {
        std::string text;
        char letter;
        std::string charSet;
        // Characters that make a word need encoding even if it is plain ASCII. With the address
        // specials "Jan," is encoded because of its comma, while "Desk" stays as it is.
        std::string specials;
        std::string encoded;
    };
    // With bit8 the encoder takes the bytes as they come and the charset is only a label: "ö" is
    // the single byte F6 here and appears as =F6, and the GB2312 row encodes the same Latin-1
    // bytes.
    const std::string world = Latin1("Wörld");
    // Neighbouring words that need encoding share one encoded word, with the blank between them
    // written as "_"; plain words break the run and keep their blanks. The signs =, ? and _ alone
    // do not call for encoding, but inside an encoded word they are escaped. The letter '8' leaves
    // the text raw.
    const Case cases[] = {
        {"Hello " + world, 'Q', "ISO-8859-1", "", "Hello =?ISO-8859-1?Q?W=F6rld?="},
        {"Hello " + world, 'B', "GB2312", "", "Hello =?GB2312?B?V/ZybGQ=?="},
        {world + " " + world, 'Q', "ISO-8859-1", "", "=?ISO-8859-1?Q?W=F6rld_W=F6rld?="},
        {world + " and  " + world + " ", 'q', "ISO-8859-1", "",
         "=?ISO-8859-1?q?W=F6rld?= and  =?ISO-8859-1?q?W=F6rld?= "},
        {"a=b? c_d", 'Q', "UTF-8", "", "a=b? c_d"},
        {"x \x01=?_", 'Q', "UTF-8", "", "x =?UTF-8?Q?=01=3D=3F=5F?="},
        {"caf\xc3\xa9 ok", 'Q', "UTF-8", "", "=?UTF-8?Q?caf=C3=A9?= ok"},
        // A comma inside a Q word is escaped: header folding cuts lines at commas.
        {"Łódź, Gdańsk", 'Q', "UTF-8", "", "=?UTF-8?Q?=C5=81=C3=B3d=C5=BA=2C_Gda=C5=84sk?="},
        {world, '8', "ISO-8859-1", "", world},
        {"Jan, Desk", 'Q', "UTF-8", std::string(kIdAddressSpecials), "=?UTF-8?Q?Jan=2C?= Desk"},
        {"", 'Q', "UTF-8", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeHeaderText(c.text, c.specials, c.letter, c.charSet, bit8), c.encoded) << c.encoded;
}

TEST(EncodeHeaderText, LongRunsContinueInFoldedWordsOfAtMost75) {
    // The byte E9 takes three characters in a Q word. The frame around the text takes 15 + 2 of
    // the 75, which leaves 58, so a Q word holds 19 such bytes and a B word 42. The 206 bytes
    // therefore need more than two words with either letter.
    const std::string text = Latin1("Wörld ") + std::string(200, '\xe9');
    for (const char letter : {'Q', 'B'}) {
        const std::string encoded = EncodeHeaderText(text, "", letter, "ISO-8859-1", bit8);
        const std::vector<std::string> words = EncodedWords(encoded);
        ASSERT_GT(words.size(), 2u) << letter;
        std::string joined;
        for (size_t i = 0; i < words.size(); ++i) {
            EXPECT_LE(words[i].size(), 75u) << words[i];
            EXPECT_EQ(words[i].substr(0, 15), std::string("=?ISO-8859-1?") + letter + "?");
            // Putting the words together again with the folding between them must give the whole
            // result, which proves that nothing else stands before, between or after them.
            joined += (i > 0 ? "\r\n\t" : "") + words[i];
        }
        EXPECT_EQ(joined, encoded);
    }
}

// A character's bytes never go into two encoded words: with eleven two-byte
// letters the Q word is full after ten (the eleventh would need columns
// 73..78), and a B word holds 44 of 45 possible bytes.
TEST(EncodeHeaderText, Utf8CharactersAreNeverSplitBetweenWords) {
    std::string a11;
    for (int i = 0; i < 11; ++i) a11 += "ą";
    std::string q10;
    for (int i = 0; i < 10; ++i) q10 += "=C4=85";
    // Each "ą" is two bytes and takes six characters as =C4=85. Ten of them with the frame make 10
    // + 60 + 2 = 72; eleven would make 78, above 75.
    EXPECT_EQ(EncodeHeaderText(a11, "", 'Q', "UTF-8", bit8),
              "=?UTF-8?Q?" + q10 + "?=\r\n\t=?UTF-8?Q?=C4=85?=");

    std::string a30;
    for (int i = 0; i < 30; ++i) a30 += "ą";
    const std::vector<std::string> words = EncodedWords(EncodeHeaderText(a30, "", 'B', "UTF-8", bit8));
    ASSERT_EQ(words.size(), 2u);
    // The frame leaves 63 characters, so 15 groups of four or 45 bytes. That would cut the 23rd
    // letter in half, so the first word ends after 22 letters, 44 bytes, and the other 16 bytes go
    // into the second.
    EXPECT_EQ(DecodeHeaderText(words[0]), a30.substr(0, 44));
    EXPECT_EQ(DecodeHeaderText(words[1]), a30.substr(44));

    for (const char letter : {'Q', 'B'}) {
        const std::string text = kLongPolishSubject + " 日本語のテキスト 😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀";
        for (const std::string& word : EncodedWords(EncodeHeaderText(text, "", letter, "UTF-8", bit8))) {
            EXPECT_LE(word.size(), 75u) << word;
            // Each word is decoded by itself; decoding the joined words would hide a character
            // split between two of them. The text adds characters of three and four bytes to the
            // Polish ones of two.
            EXPECT_TRUE(IsValidUtf8(DecodeHeaderText(word))) << word;
        }
    }
}

TEST(EncodeHeaderText, Iso2022JpTransferConvertsBeforeEncoding) {
    std::string shiftJis;
    // The input is Shift-JIS on purpose: with the iso2022jp transfer the encoder expects those
    // bytes and converts them itself, unlike with bit8.
    ASSERT_TRUE(ConvertCharset("UTF-8", "SHIFT_JIS", "日本", shiftJis));
    const std::string encoded = EncodeHeaderText(shiftJis, "", 'B', "ISO-2022-JP", iso2022jp);
    EXPECT_EQ(encoded, "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=");
    EXPECT_EQ(DecodeHeaderText(encoded), "日本");
}

TEST(ChooseDefaultCharset, Utf8ForEveryLanguageLetterByLanguage) {
    struct Case {
        std::string locale;
        char letter;
    };
    const Case cases[] = {
        {"pl_PL.UTF-8", 'Q'}, {"en_US.UTF-8", 'Q'}, {"C", 'Q'}, {"de_AT", 'Q'}, {"xx_YY", 'Q'},
        {"ja_JP.UTF-8", 'B'}, {"zh_CN.GB2312", 'B'}, {"zh_TW", 'B'}, {"ko_KR.UTF-8", 'B'},
    };
    for (const Case& c : cases) {
        // The outputs start with values that are never expected, so one that the call left
        // untouched would be noticed.
        TTransfer transfer = iso2022jp;
        char letter = '?';
        std::string charSet;
        ChooseDefaultCharset(LocaleIdOfName(c.locale), transfer, letter, charSet);
        EXPECT_EQ(transfer, bit8) << c.locale;
        EXPECT_EQ(letter, c.letter) << c.locale;
        EXPECT_EQ(charSet, "UTF-8") << c.locale;
    }
}

// The environment belongs to the whole process, so the old values are saved first and restored at
// the end. The checks in between are EXPECTs, which do not leave the test before that happens.
TEST(ChooseDefaultCharset, TheThreadLocaleComesFromTheEnvironment) {
    struct Variable {
        const char* name;
        std::string saved;
        // Tells a variable that was not set from one that was set to an empty text; the first has
        // to be removed again, not set to "".
        bool set;
    };
    Variable variables[] = {{"LC_ALL", "", false}, {"LC_CTYPE", "", false}, {"LANG", "", false}};
    for (Variable& v : variables) {
        // The value is copied into a string before unsetenv, after which the pointer from getenv
        // may no longer be valid.
        if (const char* value = std::getenv(v.name)) v = {v.name, value, true};
        ::unsetenv(v.name);
    }
    EXPECT_EQ(GetThreadLocale(), MakeLangId(9, 1));
    ::setenv("LANG", "pl_PL.UTF-8", 1);
    EXPECT_EQ(GetThreadLocale(), MakeLangId(0x15, 1));
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    // LANG still names Polish at this point, so the result shows that LC_ALL goes before it.
    EXPECT_EQ(GetThreadLocale(), MakeLangId(0x11, 1));
    TTransfer transfer = bit7;
    char letter = '?';
    std::string charSet;
    // This overload takes no locale and uses the one of the thread, which is Japanese now, hence
    // the letter B.
    ChooseDefaultCharset(transfer, letter, charSet);
    EXPECT_EQ(letter, 'B');
    for (const Variable& v : variables) {
        if (v.set) ::setenv(v.name, v.saved.c_str(), 1);
        else ::unsetenv(v.name);
    }
    EXPECT_EQ(LocaleIdOfName("zh_CN"), MakeLangId(4, 2));
    // The modifier after "@" is ignored, and the country still counts: GB gives 2 where POSIX
    // below gives 1.
    EXPECT_EQ(LocaleIdOfName("en_GB@euro"), MakeLangId(9, 2));
    EXPECT_EQ(LocaleIdOfName("POSIX"), MakeLangId(9, 1));
}

TEST(DecodeHeaderText, DecodesIsoWindowsAndUtf8WordsToUtf8) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    const Case cases[] = {
        {"=?ISO-8859-1?Q?W=F6rld?=", "Wörld"},
        {"=?ISO-8859-1?B?V/ZybGQ=?=", "Wörld"},
        {"=?utf-8?Q?abc?=", "abc"},
        {"=?UTF-8?B?xbvDs8WCdw==?=", "Żółw"},
        {"=?ISO-8859-2?Q?=A3=F3d=BC?=", "Łódź"},
        {"=?windows-1250?q?=8Cl=B9sk?=", "Śląsk"},
        {"Re: =?ISO-8859-1?Q?a_b?= c", "Re: a b c"},
        // Linear whitespace between adjacent encoded words is dropped; next
        // to plain text it stays.
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
        {"=?WINDOWS-1250?Q?x?=\r\n\t =?ISO-8859-2?Q?y?=", "xy"},
        {"=?ISO-8859-1?Q?a?= b =?ISO-8859-1?Q?c?=", "a b c"},
        {"=?ISO-8859-1?Q?a_?= =?ISO-8859-1?Q?_b?=", "a  b"},
        {"=?KOI8-R?Q?a?= =?ISO-8859-1?Q?b?=", "=?KOI8-R?Q?a?= b"},
        {"=?ISO-8859-1?Q?" "?=", ""},
        {"=?ISO-8859-1?Q?ab=?=", "ab="},
        {"=?ISO-8859-1?B?QUI?=", "AB"},
        {"=?windows-1250?Q?a=81b?=", "a\x81" "b"},  // not a character of that charset: kept as decoded
        {"=?ISO-FOO-1?Q?=F6?=", "\xf6"},             // unknown charset: kept as decoded
        {"=?KOI8-R?Q?abc?=", "=?KOI8-R?Q?abc?="},    // charsets of other families stay encoded
        {"=?ISO-8859-1?Q?abc", "=?ISO-8859-1?Q?abc"},
        {"plain text", "plain text"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeHeaderText(c.text), c.decoded) << c.text;
}

// What cannot be decoded stays as it is written, and one bad word never
// makes the rest unreadable.
TEST(DecodeHeaderText, KeepsWhatItCannotDecodeAndDecodesOnce) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    // A lone base64 letter carries six bits, less than a byte, so the R after "QUJD" gives
    // nothing, while the two letters of "QQ" carry twelve bits and give one byte. In a Q word a
    // bad escape stays as written and decoding goes on after it. Texts with a NUL are built with
    // their length, since a plain literal would end at the NUL.
    const Case cases[] = {
        {"=?UTF-8?Q?a=ZZb?=", "a=ZZb"},
        {"=?ISO-8859-1?Q?=ZZx?= =?ISO-8859-1?Q?W=F6rld?=", "=ZZxWörld"},
        {"=?UTF-8?Q?a=4?=", "a=4"},
        {"=?UTF-8?Q?=C5=Bx?=", "\xc5=Bx"},
        // Base64: characters outside the alphabet are skipped, a short last
        // group gives what it carries.
        {"=?UTF-8?B?QU JD?=", "ABC"},
        {"=?UTF-8?B?QUJDR?=", "ABC"},
        {"=?UTF-8?B?QQ?=", "A"},
        {"=?UTF-8?B?QQ==?= =?UTF-8?B?Qg==?=", "AB"},
        // Text a word decodes to is not decoded again.
        {"=?UTF-8?Q?=3D=3FUTF-8=3FQ=3Fx=3F=3D?=", "=?UTF-8?Q?x?="},
        {"=?UTF-8?B?PT9VVEYtOD9CP1FRPT0/PQ==?=", "=?UTF-8?B?QQ==?="},
        // NUL bytes are text like any other.
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"=?UTF-8?Q?a=00b?=", std::string("a\0b", 3)},
        {"=?UTF-8?B?AEEA?=", std::string("\0A\0", 3)},
        // Not encoded words: another letter, a charset with specials, no end.
        {"=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"=?UTF 8?Q?abc?=", "=?UTF 8?Q?abc?="},
        {"=?=?UTF-8?Q?a?=", "=?a"},
        {"x =?UTF-8?Q?abc", "x =?UTF-8?Q?abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeHeaderText(c.text), c.decoded) << c.text;
}

// A subject too long for one encoded word is folded into several; read back
// from a header list (continuation lines joined with a blank) it is exact.
TEST(DecodeHeaderText, LongFoldedSubjectReadsBackExactly) {
    // The second subject puts plain words before and after the encoded ones, so the blanks at both
    // borders have to survive as well.
    const std::string subjects[] = {kLongPolishSubject, "Re: " + kLongPolishSubject + " (pilne)"};
    for (const std::string& subject : subjects) {
        for (const char letter : {'Q', 'B'}) {
            TIdHeaderList headers;
            headers.SetHeader("Subject", EncodeHeaderText(subject, "", letter, "UTF-8", bit8));
            // Makes sure the header really was folded into several lines; a subject on one line
            // would prove nothing about joining them.
            ASSERT_GE(headers.Count(), 3) << letter;
            EXPECT_EQ(DecodeHeaderText(headers.HeaderValue("Subject")), subject) << letter;
        }
    }
}

// Python's e-mail package, as an independent decoder, reads back what we encode.
TEST(EncodedWordsIndependentCheck, PythonEmailPackageDecodesOurHeaders) {
    const std::string python = "/usr/bin/python3";
    // A machine without Python at this path fails the test here; the check is not skipped
    // silently.
    ASSERT_TRUE(FileExists(python)) << python << " is needed for this check";

    TIdEMailAddressItem sender;
    // The comma and the brackets have a meaning of their own in an address header, so a name that
    // was not protected would be split or read as a comment.
    sender.SetName("Kowalski, Łukasz (Dział Sprzedaży)");
    sender.SetAddress("lukasz@example.pl");
    TIdEMailAddressList recipients;
    recipients.SetAddressesText("Zoë Żak <zoe@example.pl>, plain@example.pl");
    const std::string shortSubject = "Oferta: źdźbło trawy";

    TIdHeaderList headers;
    for (const char letter : {'Q', 'B'}) {
        headers.Clear();
        headers.SetHeader("From", EncodeAddressItem(sender, letter, bit8, "UTF-8"));
        headers.SetHeader("To", EncodeAddressList(recipients, letter, bit8, "UTF-8"));
        headers.SetHeader("Subject", EncodeHeaderText(shortSubject, "", letter, "UTF-8", bit8));
        headers.SetHeader("X-Long", EncodeHeaderText(kLongPolishSubject, "", letter, "UTF-8", bit8));
        ASSERT_GE(EncodedWords(headers.HeaderValue("X-Long")).size(), 3u);

        const std::string path = testing::TempDir() + "krdo-headers.eml";
        {
            // The inner block closes the file, and so writes it out, before Python opens it.
            // Binary mode keeps the line ends as they are.
            std::ofstream out(path, std::ios::binary);
            out << headers.Text() << "\r\nbody\r\n";
        }
        // Prints one value per line in the order of the expected list below, and last the number
        // of defects that Python's parser found in the four headers.
        const std::string script =
            "import sys, email\n"
            "from email import policy\n"
            "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)\n"
            "f, t = m['From'].addresses, m['To'].addresses\n"
            "vals = [f[0].display_name, f[0].addr_spec, t[0].display_name, t[0].addr_spec,\n"
            "        t[1].addr_spec, str(m['Subject']).strip(), str(m['X-Long']).strip()]\n"
            "defects = sum(len(m[h].defects) for h in ('From', 'To', 'Subject', 'X-Long'))\n"
            "sys.stdout.buffer.write(('\\n'.join(vals + [str(defects)]) + '\\n').encode('utf-8'))\n";
        const std::string scriptPath = testing::TempDir() + "krdo-decode.py";
        {
            std::ofstream out(scriptPath, std::ios::binary);
            out << script;
        }
        FILE* pipe = ::popen((python + " " + scriptPath + " " + path).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        // fread does not end the buffer with a NUL, so exactly n bytes are appended; a count of 0
        // ends the loop.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        // pclose waits for the script and returns its exit status, so an error raised in Python
        // fails the test here before the output is compared.
        ASSERT_EQ(::pclose(pipe), 0) << output;

        TStringList lines;
        lines.SetText(output);
        // The closing "0" demands that Python found no defects, so headers that it could read only
        // by being lenient would fail too.
        const std::vector<std::string> expected = {sender.Name(), sender.Address(), "Zoë Żak", "zoe@example.pl",
                                                   "plain@example.pl", shortSubject, kLongPolishSubject, "0"};
        EXPECT_EQ(lines.Lines(), expected) << letter << "\n" << headers.Text();
        DeleteFile(path);
        DeleteFile(scriptPath);
    }
}
