// The journal of a send: rows written and flushed one by one, fields kept to
// one line, and the history of earlier sends of the same message.
#include "app/mailing/SendJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/mailing/MessageFingerprint.h"
#include "tests/app/support/WindowTestSupport.h"

using kurendo_test::ScratchFolder;

namespace {

// A file that can't be opened gives an empty string rather than an error, so a wrong path shows up
// as a failed comparison in the caller.
std::string Contents(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The rows without their time column.
std::vector<std::string> RowsWithoutTime(const std::string& path) {
    // Works on a copy of the text taken at the call, so rows recorded later are not seen. Each
    // line is cut after its first tab; a line without one is kept whole, since find gives npos and
    // npos + 1 wraps round to 0.
    std::vector<std::string> rows;
    std::istringstream lines(Contents(path));
    std::string line;
    std::getline(lines, line);  // the header row
    while (std::getline(lines, line)) rows.push_back(line.substr(line.find('\t') + 1));
    return rows;
}

}  // namespace

// The rows are compared without their time because the clock sets it; the other columns must match
// to the character.
TEST(SendJournal, EveryRowIsInTheFileAsSoonAsItIsWritten) {
    ScratchFolder home;
    TSendJournal journal(home.Path(), "abc");
    // The test makes no folder of its own here, so the journal has to create "wysylki" under the
    // home folder before its first row.
    EXPECT_EQ(std::filesystem::path(journal.Path()).parent_path().filename(), "wysylki");
    EXPECT_EQ(std::filesystem::path(journal.Path()).extension(), ".tsv");
    journal.Record(1, "anna@example.com", TSendOutcome::Sent, "250 OK");
    // A tab or line break inside a field would split the row. The tab becomes one space, the inner
    // CR LF becomes two ("User  unknown"), and the CR LF at the end is dropped.
    journal.Record(2, "Bob\t<bob@example.com>", TSendOutcome::Refused, "550 User\r\nunknown\r\n");
    journal.Record(3, "celina@example.com", TSendOutcome::NotSent, "Connection Closed Gracefully.");
    // With no reply given the column is still written, empty, so the message's fingerprint keeps
    // its place after two tabs.
    journal.Record(4, "kowalski", TSendOutcome::Skipped);

    // Read while the journal is still open: nothing waits in a buffer.
    const std::string text = Contents(journal.Path());
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "czas\twiersz\todbiorca\twynik\todpowiedź serwera\twiadomość\tidentyfikator wiadomości");
    EXPECT_EQ(RowsWithoutTime(journal.Path()),
              (std::vector<std::string>{"1\tanna@example.com\twysłano\t250 OK\tabc",
                                        "2\tBob <bob@example.com>\todrzucono\t550 User  unknown\tabc",
                                        "3\tcelina@example.com\tnie wysłano\tConnection Closed Gracefully.\tabc",
                                        "4\tkowalski\tpominięto\t\tabc"}));
}

TEST(SendJournal, HistoryGathersTheSentLinesOfEverySendOfTheSameMessage) {
    ScratchFolder home;
    // A home folder without journals is an ordinary first send: nothing is found and nothing is
    // thrown.
    EXPECT_FALSE(TSendJournal::History(home.Path(), "abc").found);
    {
        // The inner block closes the three journals before the history is read from their files.
        TSendJournal first(home.Path(), "abc");
        first.Record(1, "a@x.pl", TSendOutcome::Sent);
        first.Record(2, "b@x.pl", TSendOutcome::NotSent);
        TSendJournal second(home.Path(), "abc");  // the same second: a name of its own
        EXPECT_NE(second.Path(), first.Path());
        second.Record(2, "b@x.pl", TSendOutcome::Sent);
        second.Record(3, "c@x.pl", TSendOutcome::Refused);
        TSendJournal other(home.Path(), "def");
        // Entry 3 is recorded as sent, but for another message, so it must not count for "abc".
        other.Record(3, "c@x.pl", TSendOutcome::Sent);
    }
    const TSendJournal::THistory history = TSendJournal::History(home.Path(), "abc");
    EXPECT_TRUE(history.found);
    // Entry 1 comes from the first journal. Entry 2 was not sent there but was sent in the second,
    // and one sent row is enough. Entry 3 was only refused for this message, so it stays out.
    EXPECT_EQ(history.delivered, (std::set<int>{1, 2}));
}

// A journal opened in a spreadsheet and saved again: CR LF, quoted fields,
// and once more as UTF-16 ("Unicode text"). It counts as it did.
TEST(SendJournal, AJournalReSavedByASpreadsheetStillCounts) {
    const std::string fingerprint = "3f9a0c51e2b7d48a6c0e1f2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e";
    const std::string fixture =
        kurendo_test::ReadFile(std::string(KURENDO_TEST_DATA) + "/journals/2026-12-15_08-20-01.tsv");
    // The two bytes are the little-endian byte order mark that opens the UTF-16 text.
    std::string utf16 = "\xFF\xFE";
    for (size_t i = 0; i < fixture.size();) {  // the fixture's UTF-8 as UTF-16LE (it holds no character past U+FFFF)
        // Where char is signed, bytes from 0x80 up would be negative and fail both comparisons
        // below, so they are compared as unsigned.
        const auto b = static_cast<unsigned char>(fixture[i]);
        char32_t code = b;
        size_t length = 1;
        if (b >= 0xE0) {
            // Tested before the two-byte case, because a lead byte of 0xE0 or more also passes the
            // 0xC0 test.
            code = ((b & 0x0F) << 12) | ((fixture[i + 1] & 0x3F) << 6) | (fixture[i + 2] & 0x3F);
            length = 3;
        } else if (b >= 0xC0) {
            // For example, ż is C5 BC: 0x05 << 6 gives 0x140, and the low six bits 0x3C make it
            // 0x17C.
            code = ((b & 0x1F) << 6) | (fixture[i + 1] & 0x3F);
            length = 2;
        }
        // Low byte first, to agree with the mark: 0x17C is written as 7C 01.
        utf16 += static_cast<char>(code & 0xFF);
        utf16 += static_cast<char>(code >> 8);
        i += length;
    }
    for (const std::string& bytes : {fixture, utf16}) {
        // A new folder for each encoding, so that the second round can't pass on the file left by
        // the first.
        ScratchFolder home;
        std::filesystem::create_directory(home / "wysylki");
        kurendo_test::WriteFile(home / "wysylki/2026-12-15_08-20-01.tsv", bytes);
        const TSendJournal::THistory history = TSendJournal::History(home.Path(), fingerprint);
        EXPECT_TRUE(history.found);
        EXPECT_EQ(history.delivered, (std::set<int>{1, 2}));
        EXPECT_EQ(history.uncertain, (std::set<int>{4}));
    }
}

// A journal of the same message that cannot be read stops the send with a
// Polish text naming the file; journals of other messages are passed over.
TEST(SendJournal, AJournalOfTheSameMessageThatCannotBeReadIsReported) {
    const std::string fingerprint = "3f9a0c51e2b7d48a6c0e1f2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e";
    // `why` is the part of the Polish message that differs from case to case; the text around it
    // is the same for all three.
    struct Case {
        std::string row;
        std::string why;
    };
    // Each row spoils one thing: semicolons in place of tabs, a word where the entry's number
    // belongs, an outcome that is not one of the journal's words. The fingerprint stays in the
    // row, which ties the file to the message.
    const std::vector<Case> cases = {
        {"2026-12-15 08:20:01;1;anna@example.com;wysłano;250 OK;" + fingerprint, "nie ma kolumn dziennika"},
        {"2026-12-15 08:20:01\tpierwszy\tanna@example.com\twysłano\t250 OK\t" + fingerprint,
         "nie podaje wiersza listy"},
        {"2026-12-15 08:20:01\t1\tanna@example.com\tSENT\t250 OK\t" + fingerprint, "nie podaje wyniku"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ScratchFolder home;
        std::filesystem::create_directory(home / "wysylki");
        const std::string path = home / "wysylki/2026-12-15_08-20-01.tsv";
        kurendo_test::WriteFile(path, "czas\twiersz\todbiorca\twynik\todpowiedź serwera\twiadomość\r\n" + c.row + "\r\n");
        // The same unreadable file, asked about for another message, must neither throw nor count
        // as found.
        EXPECT_FALSE(TSendJournal::History(home.Path(), "abc").found);
        try {
            TSendJournal::History(home.Path(), fingerprint);
            ADD_FAILURE() << "taken as no earlier send";
        } catch (const ESendJournalReadError& e) {
            // rfind with position 0 matches only at the start, so this checks the beginning of the
            // message and leaves its ending free.
            EXPECT_EQ(e.Message().rfind("Nie można odczytać dziennika wysyłki „" + path + "”: wiersz 2 pliku " + c.why +
                                            ". ",
                                        0),
                      0u)
                << e.Message();
        }
    }
}

TEST(MessageFingerprint, TheSameMessageAndListWhateverTheAttachmentsName) {
    ScratchFolder folder;
    kurendo_test::WriteFile(folder / "a.pdf", "report");
    kurendo_test::WriteFile(folder / "copy.pdf", "report");
    kurendo_test::WriteFile(folder / "other.pdf", "report!");
    const std::vector<std::string> body = {"Dzień dobry", ""};
    const std::vector<std::string> list = {"anna@example.com", "bob@example.com"};
    const std::string base = MessageFingerprint("Temat", body, folder / "a.pdf", list);
    EXPECT_EQ(base.size(), 64u);
    EXPECT_EQ(MessageFingerprint("Temat", body, folder / "copy.pdf", list), base);
    EXPECT_NE(MessageFingerprint("Temat", body, folder / "other.pdf", list), base);
    EXPECT_NE(MessageFingerprint("Temat", body, "", list), base);
    EXPECT_NE(MessageFingerprint("Temat!", body, folder / "a.pdf", list), base);
    EXPECT_NE(MessageFingerprint("Temat", {"Dzień dobry"}, folder / "a.pdf", list), base);
    EXPECT_NE(MessageFingerprint("Temat", body, folder / "a.pdf", {"anna@example.com"}), base);
    // The two addresses run together as one entry: the fingerprint must mark where entries end, or
    // this list would equal the real one.
    EXPECT_NE(MessageFingerprint("Temat", body, folder / "a.pdf", {"anna@example.combob@example.com"}), base);
}

TEST(SendJournal, AMessageThatMayHaveArrivedIsUncertainUntilAJournalRecordsItSent) {
    ScratchFolder home;
    {
        TSendJournal first(home.Path(), "abc");
        first.Record(1, "a@x.pl", TSendOutcome::InFlight);
        first.Record(1, "a@x.pl", TSendOutcome::Sent, "250 OK");
        first.Record(2, "b@x.pl", TSendOutcome::InFlight);
        first.Record(2, "b@x.pl", TSendOutcome::Uncertain, "Connection Closed Gracefully.");
        first.Record(3, "c@x.pl", TSendOutcome::InFlight);  // the program ended here
        first.Record(4, "d@x.pl", TSendOutcome::InFlight);
        first.Record(4, "d@x.pl", TSendOutcome::NotSent, "451 try later");
        first.Record(5, "e@x.pl", TSendOutcome::InFlight);
    }
    {
        TSendJournal second(home.Path(), "abc");  // the user chose to send 5 again
        second.Record(5, "e@x.pl", TSendOutcome::InFlight);
        second.Record(5, "e@x.pl", TSendOutcome::Sent, "250 OK");
    }
    const TSendJournal::THistory history = TSendJournal::History(home.Path(), "abc");
    // Entry 5 was left in flight by the first journal and settled by the sent row in the second.
    // Entry 4 is in neither set, because its NotSent row after the in-flight one rules out
    // delivery.
    EXPECT_EQ(history.delivered, (std::set<int>{1, 5}));
    EXPECT_EQ(history.uncertain, (std::set<int>{2, 3}));
}

TEST(SendJournal, EveryFieldIsOneLineOfValidUtf8WhateverItHolds) {
    // Control characters become visible escapes, while tab, CR and LF become a space each. Every
    // byte that is not part of valid UTF-8 gives one U+FFFD: two for C0 AF, three for ED A0 80.
    // The first case passes its length, 13, because a plain literal would end at the NUL.
    const struct {
        std::string in, out;
    } cases[] = {
        {std::string("250 ok\0queued", 13), "250 ok\\x00queued"},
        {"550 \x1b[31mred\x1b[0m", "550 \\x1b[31mred\\x1b[0m"},
        {"zażółć \xff\xfe gęślą", "zażółć \xEF\xBF\xBD\xEF\xBF\xBD gęślą"},
        {"cut \xC5", "cut \xEF\xBF\xBD"},
        {"overlong \xC0\xAF and surrogate \xED\xA0\x80", "overlong \xEF\xBF\xBD\xEF\xBF\xBD and surrogate "
                                                         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a\tb\r\nc\x7f", "a b  c\\x7f"},
    };
    for (const auto& c : cases) EXPECT_EQ(TSendJournal::Field(c.in), c.out) << c.in;
}

TEST(MessageFingerprint, ALargeAttachmentGivesTheWindowTurnsWhileItIsRead) {
    ScratchFolder folder;
    const std::string path = (std::filesystem::path(folder.Path()) / "large.bin").string();
    {
        // Creates the empty file and closes it at the end of the block; resize_file needs a file
        // that exists.
        std::ofstream file(path, std::ios::binary);
    }
    std::filesystem::resize_file(path, 1ull << 30);  // sparse: nothing is written
    int turns = 0;
    const std::string withTurns = MessageFingerprint("Temat", {"x"}, path, {"a@x.pl"}, [&] { ++turns; });
    // A lower bound only, so the size of the pieces read between turns can change without breaking
    // the test.
    EXPECT_GE(turns, 2);
    // The callback can be left out, and its presence must not alter the fingerprint.
    EXPECT_EQ(withTurns, MessageFingerprint("Temat", {"x"}, path, {"a@x.pl"}));
}
