/*
 * Checks the small helpers for message text, which cut strings at delimiters, turn day and month
 * names into numbers, and split header parameters and comma lists, and then those for temporary
 * files. The text helpers are run over tables of inputs and results. The temporary file tests
 * share a fixture that makes a folder for each test and removes it with the files recorded there.
 * The last test changes an environment variable of the whole process and puts it back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "message/IdGlobal.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"

using namespace platform;

TEST(TakeBefore, CutsAtTheFirstDelimiter) {
    struct Case {
        std::string input;
        std::string delimiter;
        // With remove set, the result and the delimiter are both cut from the input. If the
        // delimiter is missing, the whole text is the result and the input becomes empty.
        bool remove;
        bool caseSensitive;
        std::string result;
        std::string inputAfter;
    };
    // The last row needs its length of 3: built from the literal alone, the string would end at
    // the zero byte.
    const Case cases[] = {
        {"a: b", ": ", true, true, "a", "b"},
        {"a: b", ": ", false, true, "a", "a: b"},
        {"abc", ";", true, true, "abc", ""},
        {"abc", ";", false, true, "abc", "abc"},
        {"a;b;c", ";", true, true, "a", "b;c"},
        {"multipart/mixed; boundary=x", "BOUNDARY=", true, true, "multipart/mixed; boundary=x", ""},
        {"multipart/mixed; boundary=x", "BOUNDARY=", true, false, "multipart/mixed; ", "x"},
        {std::string("a\0b", 3), std::string(1, '\0'), true, true, "a", "b"},
    };
    for (const Case& c : cases) {
        std::string input = c.input;
        EXPECT_EQ(TakeBefore(input, c.delimiter, c.remove, c.caseSensitive), c.result) << c.input;
        EXPECT_EQ(input, c.inputAfter) << c.input;
    }
}

// Days count from Sunday as 1 and months from January as 1. Only the three-letter names are known,
// so "Sunday" gives 0 like any other text.
TEST(DayAndMonthNames, AnyLetterCaseAndZeroForOthers) {
    EXPECT_EQ(DayNumberOfName("Sun"), 1);
    EXPECT_EQ(DayNumberOfName("sat"), 7);
    EXPECT_EQ(DayNumberOfName("Sunday"), 0);
    EXPECT_EQ(DayNumberOfName(""), 0);
    EXPECT_EQ(MonthNumberOfName("JAN"), 1);
    EXPECT_EQ(MonthNumberOfName("dec"), 12);
    EXPECT_EQ(MonthNumberOfName("Sep"), 9);
    EXPECT_EQ(MonthNumberOfName("13"), 0);
}

TEST(HeaderParameters, SplitAtSemicolonsOutsideQuotes) {
    struct Case {
        std::string value;
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    // The text before the first semicolon is the value itself and no parameter. Escapes inside
    // quotes are undone, and an unclosed quote takes the rest, semicolons included. A blank piece
    // between semicolons is skipped, but "b=" is a parameter with an empty value.
    const Case cases[] = {
        {"multipart/mixed; boundary=abc; foo=bar", {{"boundary", "abc"}, {"foo", "bar"}}},
        {"multipart/mixed;boundary=\"a;b\";charset=x", {{"boundary", "a;b"}, {"charset", "x"}}},
        {"attachment; filename=\"a \\\"q\\\" \\\\ b.txt\"", {{"filename", "a \"q\" \\ b.txt"}}},
        {"attachment;  filename = spaced.txt ; ;", {{"filename", "spaced.txt"}}},
        {"text/plain; name=\"unclosed; x=y", {{"name", "unclosed; x=y"}}},
        {"text/plain; a=\"\"; b=", {{"a", ""}, {"b", ""}}},
        {"inline", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> found;
        for (const TIdHeaderParameter& p : HeaderParameters(c.value)) found.emplace_back(p.name, p.value);
        EXPECT_EQ(found, c.parameters) << c.value;
    }
    EXPECT_EQ(HeaderParameterValue("text/plain; CharSet=\"utf-8\"", "charset"), "utf-8");
    // The name has to match as a whole: x-charset is not charset. A missing parameter gives an
    // empty string, the same as an empty one.
    EXPECT_EQ(HeaderParameterValue("text/plain; x-charset=a", "charset"), "");
}

TEST(SplitCommaList, KeepsCommasInsideOneOpenQuote) {
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    // Items keep their quotes, unlike header parameters; the blanks around them go, and empty
    // items are left out.
    const Case cases[] = {
        {"a,\"b, c\",d", {"a", "\"b, c\"", "d"}},
        {" a , , b ,", {"a", "b"}},
        {"", {}},
        {"\"a\" \"b\", c", {"\"a\" \"b\"", "c"}},  // two quotes closed: the comma ends the item
    };
    for (const Case& c : cases) {
        TStringList list;
        list.Add("old");
        SplitCommaList(c.text, list);
        EXPECT_EQ(list.Lines(), c.items) << c.text;
    }
}

class TempFileNameTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs at the same time out of each other's folder.
        folder_ = testing::TempDir() + "krdo-temp-" + std::to_string(::getpid());
        ::mkdir(folder_.c_str(), 0700);
    }
    void TearDown() override {
        // The files go first, because rmdir removes only an empty folder. A test must therefore
        // put every name it gets into made_.
        for (const std::string& name : made_) DeleteFile(name);
        ::rmdir(folder_.c_str());
    }
    std::string folder_;
    std::vector<std::string> made_;
};

TEST_F(TempFileNameTest, CreatesDistinctEmptyFilesInTheFolder) {
    made_.push_back(TempFileName(folder_));        // no trailing delimiter
    made_.push_back(TempFileName(folder_ + "/"));
    EXPECT_NE(made_[0], made_[1]);
    for (const std::string& name : made_) {
        // With or without a slash at the end of the given folder, exactly one stands before the
        // file name.
        EXPECT_EQ(ExtractFilePath(name), folder_ + "/");
        EXPECT_EQ(ExtractFileName(name).substr(0, 3), "Krd");
        struct stat info {};
        // The file has to exist already, not just its name; that is what keeps the next call from
        // getting the same one.
        ASSERT_EQ(::stat(name.c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_size, 0);
    }
}

TEST_F(TempFileNameTest, EmptyFolderMeansTheTemporaryDirectory) {
    // This file lies outside folder_, but TearDown deletes by full name and so removes it too.
    made_.push_back(TempFileName());
    EXPECT_EQ(ExtractFilePath(made_[0]), TempDirectory());
    EXPECT_TRUE(FileExists(made_[0]));
}

TEST_F(TempFileNameTest, MissingFolderRaisesCreateError) {
    try {
        TempFileName(folder_ + "/missing");
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        // The file name after the folder is made up by the call, so only the text up to it can be
        // checked.
        EXPECT_NE(e.Message().find("Cannot create file \"" + folder_ + "/missing/"), std::string::npos)
            << e.Message();
    }
}

TEST(GetTempPath, TmpdirOrTmpAlwaysWithTrailingDelimiter) {
    const char* saved = std::getenv("TMPDIR");
    // A copy, because the pointer from getenv may no longer be valid once setenv has run. After
    // that, saved serves only to tell whether the variable was set.
    const std::string restore = saved ? saved : "";
    ::setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(GetTempPath(), "/var/tmp/");
    ::setenv("TMPDIR", "", 1);
    // An empty TMPDIR counts as none.
    EXPECT_EQ(GetTempPath(), "/tmp/");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(GetTempPath(), "/tmp/");
    if (saved) ::setenv("TMPDIR", restore.c_str(), 1);
}
