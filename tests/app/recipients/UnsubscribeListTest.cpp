// wypisani.txt: the addresses of its lines, compared without regard to case,
// an absent file as nobody, and a line without an address refused.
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
        {"łucja@PRZYKŁAD.pl", {"łucja@PRZYKŁAD.pl"}},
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
                  "W pliku wypisani.txt wiersz 2 („Jan Kowalski”) nie zawiera adresu e-mail. Wpisz w każdym wierszu "
                  "adres osoby wypisanej z listy, np. jan@example.com.");
    }
}
