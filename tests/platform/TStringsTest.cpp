/*
 * Covers string lists, text files and file streams. Lists are checked by turning text into items
 * and back, text files by what ends a line or the text, and failed opens by the exception type,
 * code or message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/SysUtils.h"
#include "platform/TStrings.h"
#include "platform/TStream.h"
#include "platform/TTextFile.h"

using namespace platform;

TEST(TStrings, TextJoinsEveryLineWithCrLfAndSplitsAllBreaks) {
    TStringList list;
    // CR LF, a lone LF and a lone CR each split here; the final break ends "d" and adds no fifth
    // item.
    list.SetText("a\r\nb\nc\rd\r\n");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");
}

TEST(TStrings, CommaTextQuotesItemsWithBlanksCommasAndQuotes) {
    TStringList list;
    list.Add("plain");
    list.Add("with blank");
    list.Add("a,b");
    list.Add("say \"hi\"");
    // A quote inside an item is doubled and the item is quoted as a whole.
    EXPECT_EQ(list.CommaText(), "plain,\"with blank\",\"a,b\",\"say \"\"hi\"\"\"");
    TStringList back;
    back.SetCommaText(list.CommaText());
    EXPECT_EQ(back.Text(), list.Text());
}

TEST(TTextFile, LineRulesLfCrLfLoneCrAndEndOfTextByte) {
    const std::string path = testing::TempDir() + "/lines.txt";
    {
        std::ofstream out(path, std::ios::binary);
        // A CR without LF is dropped inside a line, so "th\rree" reads as "three". The byte 1A
        // ends the text, so "ignored" is not returned.
        out << "one\r\ntwo\nth\rree\r\n\nlast" << '\x1a' << "ignored\n";
    }
    TTextFile file(path);
    std::vector<std::string> lines;
    while (!file.Eof()) lines.push_back(file.ReadLn());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "", "last"}));
    std::remove(path.c_str());
}

TEST(TTextFile, MissingFileRaisesFileNotFound) {
    try {
        TTextFile file(testing::TempDir() + "/no-such-file.txt");
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_STREQ(e.what(), "File not found");
    }
}

TEST(TFileStream, OpenAndCreateErrorsNameThePath) {
    EXPECT_THROW(TFileStream("/nonexistent/dir/x", fmOpenRead), EFOpenError);
    try {
        TFileStream("/nonexistent/dir/x", fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"/nonexistent/dir/x\". No such file or directory");
    }
}
