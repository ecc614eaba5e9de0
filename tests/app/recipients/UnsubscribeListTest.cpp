// wypisani.txt: the addresses of its lines, read with the list's entry rule
// and compared by the list's address key, an absent file as nobody, and a
// line the rule refuses or reads no address from refused with its line.
#include "app/recipients/UnsubscribeList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/support/WindowTestSupport.h"

using kurendo_test::ScratchFolder;
using kurendo_test::WriteFile;

TEST(UnsubscribeListTest, EveryAddressOfEveryLineIsOnTheList) {
    const TUnsubscribeList list = TUnsubscribeList::FromText(
        "jan@example.com\r\n"
        "\n"
        "  Anna Nowak <ANNA@Example.com>  \n"
        "\"Kowalski, Piotr\" <piotr@example.com>, ewa@example.com\n"
        "Łucja@przykład.pl\n");
    EXPECT_EQ(list.Count(), 5u);
    struct Case {
        std::string entry;
        std::vector<std::string> removed;
    };
    const std::vector<Case> cases = {
        {"JAN@EXAMPLE.COM", {"JAN@EXAMPLE.COM"}},
        {"Anna <anna@example.com>", {"anna@example.com"}},
        {"zenon@example.com, Ewa <Ewa@Example.com>, piotr@example.com", {"Ewa@Example.com", "piotr@example.com"}},
        {"ŁUCJA@PRZYKŁAD.pl", {"ŁUCJA@PRZYKŁAD.pl"}},
        {"jan@example.com.pl", {}},
        {"jan@@example.com", {}},  // no recipient at all: the list check refuses it
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(list.RemovedAddresses(c.entry), c.removed);
    }
}

TEST(UnsubscribeListTest, AnEntryWithAnAddressOfTheListIsSkippedWhole) {
    const TUnsubscribeList list = TUnsubscribeList::FromText("jan@example.com\newa@example.com\n");
    const std::vector<TRecipientComplaint> complaints =
        UnsubscribedEntries({"anna@example.com", "", "  jan@example.com ", "Jan <JAN@example.com>, anna@example.com",
                             "jan@example.com; ewa@example.com"},
                            list);
    std::vector<std::string> texts;
    for (const TRecipientComplaint& complaint : complaints) {
        EXPECT_TRUE(complaint.EntrySkipped);
        texts.push_back(complaint.Text());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Wiersz 3: „jan@example.com” — wypisany (wypisani.txt)",
                         "Wiersz 4: „Jan <JAN@example.com>, anna@example.com” — wypisany JAN@example.com "
                         "(wypisani.txt)",
                         "Wiersz 5: „jan@example.com; ewa@example.com” — wypisani jan@example.com, ewa@example.com "
                         "(wypisani.txt)",
                     }));
}

TEST(UnsubscribeListTest, TheFileOfTheWorkingFolderInAnyEncodingOrNone) {
    ScratchFolder home;
    EXPECT_EQ(TUnsubscribeList::Read(home.Path()).Count(), 0u);

    WriteFile(home / "wypisani.txt", std::string("\xFF\xFE" "a\0@\0b\0.\0p\0l\0\r\0\n\0", 18));  // UTF-16
    EXPECT_TRUE(TUnsubscribeList::Read(home.Path()).Contains("A@B.PL"));
    WriteFile(home / "wypisani.txt", "\xA3ucja@example.com\n");  // Windows-1250
    EXPECT_TRUE(TUnsubscribeList::Read(home.Path()).Contains("łucja@example.com"));

    WriteFile(home / "wypisani.txt", "jan@example.com\nJan Kowalski\n");
    try {
        TUnsubscribeList::Read(home.Path());
        ADD_FAILURE() << "accepted";
    } catch (const EUnsubscribeListError& e) {
        EXPECT_EQ(e.Message(),
                  "W pliku wypisani.txt wiersz 2 („Jan Kowalski”) nie zawiera jednego poprawnego adresu e-mail: brak "
                  "adresu e-mail. Wpisz w każdym wierszu adres osoby wypisanej z listy, np. jan@example.com, i wyślij "
                  "ponownie.");
    }
}

// Lines as people write them: each is either read as the list reads it, or
// refused with its line, never kept as a key that matches nobody.
TEST(UnsubscribeListTest, LinesAreReadWithTheEntryRuleOfTheList) {
    struct Case {
        std::string line;
        std::string removes;  // an entry the line removes, when read
        std::string reason;   // the entry rule's reason, when refused
    };
    const std::vector<Case> cases = {
        {"jan@example.com\xC2\xA0", "Jan <jan@example.com>", ""},
        {"„jan@example.com”", "jan@example.com", ""},
        {"\xE2\x80\x8Bjan@example.com", "jan@example.com", ""},
        {"anna@example.com <anna@example.com>", "anna@example.com", ""},
        {"Zofia@ŻÓŁW.pl", "zofia@żółw.pl", ""},
        {"jan@example.com.", "", "nieprawidłowy adres"},
        {"<jan@example.com", "", "brak zamykającego „>”"},
        {"jan@@example.com", "", "nieprawidłowy adres"},
        {"anna@example.com jan@example.com", "", "dwa adresy bez przecinka"},
        {"Jan Kowalski", "", "brak adresu e-mail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            const TUnsubscribeList list = TUnsubscribeList::FromText("ewa@example.com\n" + c.line + "\n");
            EXPECT_EQ(c.reason, "") << "accepted";
            EXPECT_EQ(list.RemovedAddresses(c.removes).size(), 1u);
        } catch (const EUnsubscribeListError& e) {
            EXPECT_NE(c.reason, "") << e.Message();
            EXPECT_EQ(e.Message().rfind("W pliku wypisani.txt wiersz 2 („", 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find("adresu e-mail: " + c.reason + ". "), std::string::npos) << e.Message();
        }
    }
}

// A file as an office leaves it: CR LF, a word processor's quotes, blanks
// from a web page; its last line keeps the mailing from starting until it is
// mended.
TEST(UnsubscribeListTest, AFileWithALineThatMatchesNobodyStopsTheMailing) {
    ScratchFolder home;
    const std::string fixture = kurendo_test::ReadFile(std::string(KURENDO_TEST_DATA) + "/recipients/wypisani.txt");
    WriteFile(home / "wypisani.txt", fixture);
    try {
        TUnsubscribeList::Read(home.Path());
        ADD_FAILURE() << "accepted";
    } catch (const EUnsubscribeListError& e) {
        EXPECT_EQ(e.Message().rfind("W pliku wypisani.txt wiersz 6 („jan@example.com.”)", 0), 0u) << e.Message();
    }
    WriteFile(home / "wypisani.txt", fixture.substr(0, fixture.rfind("jan@example.com.")));
    const TUnsubscribeList list = TUnsubscribeList::Read(home.Path());
    const std::vector<TRecipientComplaint> complaints = UnsubscribedEntries(
        {"zofia@żółw.pl", "jan@example.com", "Anna <ANNA@example.com>", "piotr@example.com", "adam@example.com"},
        list);
    std::vector<int> lines;
    for (const TRecipientComplaint& complaint : complaints) lines.push_back(complaint.Line);
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4}));
}
