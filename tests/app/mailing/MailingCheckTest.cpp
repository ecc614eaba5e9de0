// The check before a send to a table or a plain list: what a personal
// message needs of the rows, the people on wypisani.txt, and the list check,
// joined in line order, with the rows' own lines.
#include "app/mailing/MailingCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/recipients/MergeCheck.h"

namespace {

// Whole sentences are compared, in order, so these tests also fix the wording and that complaints
// come by line.
std::vector<std::string> Texts(const std::vector<TRecipientComplaint>& complaints) {
    std::vector<std::string> texts;
    for (const TRecipientComplaint& complaint : complaints) texts.push_back(complaint.Text());
    return texts;
}

// Line numbers identify the entries, since the same address can stand on several lines.
std::vector<int> UsableLines(const TRecipientCheck& check) {
    std::vector<int> lines;
    for (const TRecipientEntry& entry : check.Usable) lines.push_back(entry.Line);
    return lines;
}

TRecipientTable TableOf(const std::string& text) { return ReadRecipientFile(text, "klienci.csv").Table; }

}  // namespace

TEST(MailingCheckTest, RowsThatCannotBeFilledOrMustNotBeSentAreSkippedAndNamedByTheirLines) {
    const TRecipientTable table = TableOf(
        "E-mail;Imię;Firma;Uwagi\n"                      // 1
        "anna@example.com;Anna;ABC;\n"                   // 2 usable: Uwagi is not used
        "ewa@example.com;;ABC\n"                         // 3 no Imię
        "jan@example.com; ;\n"                           // 4 neither
        "piotr@example.com;Piotr;Kowalski;Jan;X\n"       // 5 shifted values
        ";Zenon;XYZ\n"                                   // 6 no address
        "ola@@example.com;Ola;XYZ\n"                     // 7 the list check's complaint
        "\"ANNA@example.com\";Anna;ABC\n"                // 8 repeats line 2
        "Marek <marek@example.com>;Marek;\"M\n"          // 9 a cell over two lines
        "M\"\n"                                          // 10
        "Wypisana <ula@example.com>;Ula;XYZ\n"           // 11 on wypisani.txt, and no field empty
        "ula@example.com;;\n"                            // 12 on wypisani.txt, fields empty too
        "ula2@example.com;Ula;XYZ\n");                   // 13
    const TUnsubscribeList unsubscribed = TUnsubscribeList::FromText("ULA@example.com\n");
    // The subject writes {firma} in lower case for the column Firma, so field names are compared
    // without regard to case.
    const TRecipientCheck check = CheckTableMailing(table, "Oferta dla {firma}", {"Dzień dobry {Imię},"}, unsubscribed);
    EXPECT_EQ(Texts(check.Complaints),
              (std::vector<std::string>{
                  "Wiersz 3: „ewa@example.com” — puste pole {Imię}",
                  "Wiersz 4: „jan@example.com” — puste pola {firma}, {Imię}",
                  "Wiersz 5: „piotr@example.com” — za dużo pól (5; kolumn w nagłówku: 4)",
                  "Wiersz 6: „Imię: Zenon | Firma: XYZ” — brak adresu e-mail",
                  "Wiersz 7: „ola@@example.com” — nieprawidłowy adres",
                  "Wiersz 8: „ANNA@example.com” — adres powtórzony (wiersz 2)",
                  "Wiersz 11: „Wypisana <ula@example.com>” — wypisany (wypisani.txt)",
                  "Wiersz 12: „ula@example.com” — wypisany (wypisani.txt)",
              }));
    EXPECT_EQ(UsableLines(check), (std::vector<int>{2, 9, 13}));
    EXPECT_EQ(check.Usable[1].Text, "Marek <marek@example.com>");
}

// A subject is a header line once its values are in: a row whose subject
// grows past 998 characters (a whole document pasted into a cell) is
// skipped and named, counted in characters, not bytes.
TEST(MailingCheckTest, ARowWhoseSubjectGrowsPastAHeaderLineIsSkipped) {
    // "Oferta: " has 8 characters, so 991 letters make 999, one too many, while the 990 of the
    // first row make exactly 998 and pass. Each "ą" takes two bytes, so a count of bytes would
    // give 1990. The last cell has 1048576 characters, which with the 8 make 1048584.
    std::string ogonki;
    for (int i = 0; i < 991; ++i) ogonki += "ą";
    const TRecipientTable table = TableOf("E-mail;Uwagi\n"
                                          "a@example.com;" + std::string(990, 'x') + "\n" +
                                          "b@example.com;" + ogonki + "\n" +
                                          "c@example.com;\"" + std::string(1 << 20, 'y') + "\"\n");
    const TRecipientCheck check = CheckTableMailing(table, "Oferta: {Uwagi}", {"Dzień dobry"}, {});
    EXPECT_EQ(Texts(check.Complaints),
              (std::vector<std::string>{
                  "Wiersz 3: „b@example.com” — temat za długi po wstawieniu pól (999 znaków; najwięcej 998)",
                  "Wiersz 4: „c@example.com” — temat za długi po wstawieniu pól (1048584 znaków; najwięcej 998)",
              }));
    EXPECT_EQ(UsableLines(check), (std::vector<int>{2}));
}

TEST(MailingCheckTest, AFieldTheTableLacksStopsTheWholeSend) {
    const TRecipientTable table = TableOf(
        "\n"
        "E-mail;Imię\n"
        "anna@example.com;Anna\n"
        "ewa@example.com;\n");
    const TMergeCheck merge = CheckMergeFields(table, "Faktura {Numer}", {"{Imię}, {Firma} {numer}"});
    // {Numer} and {numer} are one field, named once with the spelling met first. The subject is
    // read before the body, so Numer comes before Firma.
    EXPECT_EQ(merge.UnknownFields, (std::vector<std::string>{"Numer", "Firma"}));

    const TRecipientCheck check = CheckTableMailing(table, "Faktura {Numer}", {"{Imię}, {Firma} {numer}"}, {});
    EXPECT_EQ(Texts(check.Complaints), (std::vector<std::string>{
                                           "Wiersz 2: „E-mail; Imię” — nieznane pole {Numer}",
                                           "Wiersz 2: „E-mail; Imię” — nieznane pole {Firma}",
                                           "Wiersz 4: „ewa@example.com” — puste pole {Imię}",
                                       }));
    // Anna's row is complete, but her message would have gaps too, so nobody is left.
    EXPECT_TRUE(check.Usable.empty());
    EXPECT_NE(RecipientCheckText(check).find("Nie ma do kogo wysłać."), std::string::npos);
}

TEST(MailingCheckTest, AnEntryTakenOutMakesNoLaterEntryARepeat) {
    // Plain list: line 1 is skipped whole for jan, so ewa's own entry on line 2 still gets its message.
    const TRecipientCheck check = CheckListMailing({"jan@example.com, Ewa <ewa@example.com>", "ewa@example.com", "",
                                                    "JAN@example.com"},
                                                   TUnsubscribeList::FromText("jan@example.com"));
    EXPECT_EQ(Texts(check.Complaints),
              (std::vector<std::string>{
                  "Wiersz 1: „jan@example.com, Ewa <ewa@example.com>” — wypisany jan@example.com (wypisani.txt)",
                  "Wiersz 4: „JAN@example.com” — wypisany (wypisani.txt)",
              }));
    EXPECT_EQ(UsableLines(check), (std::vector<int>{2}));
}

TEST(MailingCheckTest, BouncedAddressesAreTakenOutAndNamedOnceWhenAlsoRemoved) {
    const TRecipientCheck check = CheckListMailing(
        {"jan@example.com", "ewa@example.com", "anna@example.com", "jan@example.com"},
        TUnsubscribeList::FromText("ewa@example.com"),
        TBounceList::FromText("jan@example.com\t2026-12-17\tnie ma takiego adresu\newa@example.com\n"));
    EXPECT_EQ(Texts(check.Complaints),
              (std::vector<std::string>{
                  "Wiersz 1: „jan@example.com” — adres zwrócony 2026-12-17: nie ma takiego adresu (zwroty.txt)",
                  "Wiersz 2: „ewa@example.com” — wypisany (wypisani.txt)",
                  "Wiersz 4: „jan@example.com” — adres zwrócony 2026-12-17: nie ma takiego adresu (zwroty.txt)",
              }));
    EXPECT_EQ(UsableLines(check), (std::vector<int>{3}));
}

TEST(MailingCheckTest, RowsOfAnAppendedTableAreNamedByTheirLinesInTheList) {
    TRecipientTable table = TableOf("E-mail;Imię\nanna@example.com;Anna\n");
    table.Append(TableOf("E-mail;Imię\nanna@example.com;Anna\nola@example.com;\n"), "b.csv");
    const TRecipientCheck check = CheckTableMailing(table, "{Imię}", {}, {});
    EXPECT_EQ(Texts(check.Complaints), (std::vector<std::string>{
                                           "Wiersz 4: „anna@example.com” — adres powtórzony (wiersz 2)",
                                           "Wiersz 5: „ola@example.com” — puste pole {Imię}",
                                       }));
    EXPECT_EQ(UsableLines(check), (std::vector<int>{2}));
}
