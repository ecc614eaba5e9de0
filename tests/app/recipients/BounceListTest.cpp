// zwroty.txt: lines added by the bounce scan and typed or deleted by the
// user, read with the list's entry rule, and the entries it keeps out.
#include "app/recipients/BounceList.h"

#include <gtest/gtest.h>

#include "platform/Charsets.h"
#include "tests/app/support/WindowTestSupport.h"

using kurendo_test::ReadFile;
using platform::ConvertCharset;
using kurendo_test::ScratchFolder;
using kurendo_test::WriteFile;

namespace {

// Keeps the complaints in their order, so a comparison with a list of strings checks wording and
// order together.
std::vector<std::string> Texts(const std::vector<TRecipientComplaint>& complaints) {
    std::vector<std::string> texts;
    for (const TRecipientComplaint& complaint : complaints) texts.push_back(complaint.Text());
    return texts;
}

}  // namespace

TEST(BounceListTest, EntriesWithABouncedAddressAreKeptOutWithTheDayAndReason) {
    // The blank second line is no entry, so four lines of text count as three. A line may hold an
    // address alone; its complaint then leaves out the day and the reason.
    const TBounceList list = TBounceList::FromText(
        "jan@example.com\t2026-12-17\tnie ma takiego adresu\r\n"
        "\n"
        "  „Zofia@ŻÓŁW.pl”  \n"  // typed by hand, as a web page quotes it
        "Anna <anna@example.com>\t2026-12-18\tskrzynka odbiorcy pełna\n");
    EXPECT_EQ(list.Count(), 3u);
    const std::vector<std::string> entries = {"ewa@example.com", "JAN@example.com", "zofia@żółw.pl",
                                              "piotr@example.com, anna@example.com"};
    EXPECT_EQ(Texts(BouncedEntries(entries, list)),
              (std::vector<std::string>{
                  "Wiersz 2: „JAN@example.com” — adres zwrócony 2026-12-17: nie ma takiego adresu (zwroty.txt)",
                  "Wiersz 3: „zofia@żółw.pl” — adres zwrócony (zwroty.txt)",
                  "Wiersz 4: „piotr@example.com, anna@example.com” — adres anna@example.com zwrócony 2026-12-18: "
                  "skrzynka odbiorcy pełna (zwroty.txt)",
              }));
}

// The file as a spreadsheet saves it back with every text field quoted, in
// the Polish Windows code page with CR LF, and a line typed there with a
// no-break space from a web page.
TEST(BounceListTest, AFileASpreadsheetSavedBackReadsTheSame) {
    ScratchFolder home;
    std::string saved;
    // Inside a quoted field a doubled quote stands for one, so the reason comes back as skrzynka
    // "Jan" pełna. If the conversion fails the test stops here, before a wrong file is written.
    ASSERT_TRUE(ConvertCharset("UTF-8", "CP1250",
                               "\"jan@example.com\"\t2026-12-17\t\"skrzynka \"\"Jan\"\" pełna\u00a0\"\r\n"
                               "\"Żaneta <zaneta@example.com>\"\t\"2026-12-18\"\t\"nie ma takiego adresu\"\r\n"
                               "\u00a0ewa@example.com\r\n",
                               saved));
    WriteFile(home / "zwroty.txt", saved);
    // Read takes the folder and finds zwroty.txt in it by itself.
    const TBounceList list = TBounceList::Read(home.Path());
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(Texts(BouncedEntries({"JAN@example.com", "zaneta@example.com", "ewa@example.com"}, list)),
              (std::vector<std::string>{
                  "Wiersz 1: „JAN@example.com” — adres zwrócony 2026-12-17: skrzynka \"Jan\" pełna (zwroty.txt)",
                  "Wiersz 2: „zaneta@example.com” — adres zwrócony 2026-12-18: nie ma takiego adresu (zwroty.txt)",
                  "Wiersz 3: „ewa@example.com” — adres zwrócony (zwroty.txt)",
              }));
}

TEST(BounceListTest, ALineWithoutOneCleanAddressIsRefusedWithItsLine) {
    // A domain ending in a dot, a first field without an address, and two addresses in one line.
    for (const char* text : {"jan@example.com.\t2026-12-17\tx", "\t2026-12-17\tbrak", "a@example.com, b@example.com"}) {
        SCOPED_TRACE(text);
        try {
            TBounceList::FromText(std::string("ok@example.com\n") + text + "\n");
            ADD_FAILURE() << "no error";
        } catch (const EBounceListError& error) {
            EXPECT_NE(error.Message().find("W pliku zwroty.txt wiersz 2"), std::string::npos) << error.Message();
        }
    }
}

TEST(BounceListTest, AddWritesNewAddressesOnceAndADeletedLineFreesTheAddress) {
    ScratchFolder home;
    const std::string path = home / "zwroty.txt";
    // The folder has no zwroty.txt yet; that reads as an empty list, not as an error.
    EXPECT_EQ(TBounceList::Read(home.Path()).Count(), 0u);
    // Add returns how many addresses it wrote. Both spellings are one address, so two bounces in
    // the same call give 1.
    EXPECT_EQ(TBounceList::Add(home.Path(), {{"jan@example.com", "2026-12-17", "nie ma takiego adresu"},
                                             {"JAN@example.com", "2026-12-17", "nie ma takiego adresu"}}),
              1);
    WriteFile(path, ReadFile(path) + "ewa@example.com");  // typed by the user, no line end
    EXPECT_EQ(TBounceList::Add(home.Path(), {{"jan@example.com", "2026-12-18", "inny"},
                                             {"anna@example.com", "2026-12-18", "skrzynka\todbiorcy pełna"}}),
              1);
    // The address of jan keeps its first day and reason; the second bounce changes nothing. The
    // tab inside anna's reason is written as a blank, since a tab separates the fields of a line.
    EXPECT_EQ(ReadFile(path),
              "jan@example.com\t2026-12-17\tnie ma takiego adresu\n"
              "ewa@example.com\n"
              "anna@example.com\t2026-12-18\tskrzynka odbiorcy pełna\n");
    ASSERT_NE(TBounceList::Read(home.Path()).Find("Ewa@Example.com"), nullptr);

    // Writing the file without jan's line stands for the user deleting it. The file is all that
    // remembers a bounce, so the next Read no longer finds the address.
    WriteFile(path, "anna@example.com\t2026-12-18\tskrzynka odbiorcy pełna\n");
    const TBounceList list = TBounceList::Read(home.Path());
    EXPECT_EQ(list.Find("jan@example.com"), nullptr);
    EXPECT_TRUE(BouncedEntries({"jan@example.com"}, list).empty());
}
