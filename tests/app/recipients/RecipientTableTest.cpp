// Recipient tables: what makes a file a table, its cells as spreadsheets
// write them, rows and their lines, the errors of a broken table, and how a
// loaded file joins the list.
#include "app/recipients/RecipientTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/recipients/TextKey.h"

namespace {

TRecipientTable TableOf(const std::string& text, const std::string& fileName = "klienci.csv") {
    TRecipientFile file = ReadRecipientFile(text, fileName);
    EXPECT_TRUE(file.IsTable()) << text;
    return file.Table;
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ERecipientTableError& e) {
        return e.Message();
    }
    return "(no error)";
}

}  // namespace

TEST(TextKeyTest, NamesCompareAsUsersTypeThem) {
    struct Case {
        std::string name;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"Imię", "imię"},
        {" IMIĘ\t", "imię"},
        {"ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż", "ąćęłńóśźż ąćęłńóśźż"},
        {"Adres   E-Mail", "adres e-mail"},
        {"Adres\xC2\xA0" "e\xE2\x80\x91mail", "adres e-mail"},  // no-break space, no-break hyphen
        {"Straße ÄÖÜ Č", "straße äöü č"},
        {"Nr × 2", "nr × 2"},
        {"\xC4", "\xC4"},  // a broken sequence passes as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FieldKey(c.name), c.key);
    }
}

TEST(RecipientTableTest, TheFirstLineDecidesBetweenTableAndPlainList) {
    struct Case {
        std::string text;
        std::string header;  // HeaderText of the table; "" for a plain list
        size_t addressColumn;
        int headerLine;
    };
    const std::vector<Case> cases = {
        {"E-mail;Imię;Firma\nanna@example.com;Anna;ABC\n", "E-mail; Imię; Firma", 0, 1},
        {"Imię,Adres e-mail\r\nAnna,anna@example.com\r\n", "Imię; Adres e-mail", 1, 1},
        {"Imię\tEMAIL\tFirma\n", "Imię; EMAIL; Firma", 1, 1},
        {"\n  \n \"E-mail\" ; \"Imię\"\n", "E-mail; Imię", 0, 3},
        {"ADRES,Imię\n", "ADRES; Imię", 0, 1},
        {"Adres;Adres e\xE2\x80\x91mail;Imię\n", "Adres; Adres e\xE2\x80\x91mail; Imię", 1, 1},  // Adres: postal
        {"email;Imię,Nazwisko;Firma\n", "email; Imię,Nazwisko; Firma", 0, 1},
        {"Mail,Firma;Dział,Imię\n", "Mail; Firma;Dział; Imię", 0, 1},
        // plain lists
        {"anna@example.com;Anna\n", "", 0, 0},
        {"Jan Kowalski <jan@example.com>, ewa@example.com\n", "", 0, 0},
        {"Imię;Nazwisko\nAnna;Nowak\n", "", 0, 0},
        {"E-mail\nanna@example.com\n", "", 0, 0},
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TRecipientFile file = ReadRecipientFile(c.text, "lista.txt");
        EXPECT_EQ(file.IsTable(), !c.header.empty());
        EXPECT_EQ(file.Table.HeaderText(), c.header);
        if (!file.IsTable()) continue;
        EXPECT_EQ(file.Table.AddressColumn(), c.addressColumn);
        EXPECT_EQ(file.Table.HeaderLine(), c.headerLine);
    }
}

TEST(RecipientTableTest, APlainListKeepsEveryLineAsBefore) {
    const TRecipientFile file = ReadRecipientFile("anna@example.com\n\n  ewa@example.com \r\nx\x1Ay@example.com", "a.txt");
    EXPECT_FALSE(file.IsTable());
    EXPECT_EQ(file.Lines, (std::vector<std::string>{"anna@example.com", "", "  ewa@example.com ", "x"}));
}

TEST(RecipientTableTest, CellsAsSpreadsheetsWriteThem) {
    const TRecipientTable table = TableOf(
        "E-mail,Imię,Firma\r\n"                                            // 1
        "anna@example.com,Anna,\"ABC, sp. z o.o.\"\r\n"                    // 2
        "\"\"\"Kowalski, Jan\"\" <jan@example.com>\",Jan,\"Dom \"\"Pod Lipą\"\"\"\n"  // 3
        "\"Kowalski, Ewa\" <ewa@example.com> , Ewa ,\"Firma\r\n"           // 4
        "w dwóch wierszach\"\n"                                            // 5
        "\n"                                                               // 6
        " , ,\n"                                                           // 7
        "ola@example.com\n"                                                // 8
        "piotr@example.com,Piotr,XYZ,,\n"                                  // 9
        "zenon@example.com,Zenon,Kowalski,Jan,\n"                          // 10
        "marek@example.com,Marek,Jan \"Szef\" K\n");                       // 11
    struct Expected {
        int line;
        std::vector<std::string> values;
        std::vector<std::string> extra;
    };
    const std::vector<Expected> expected = {
        {2, {"anna@example.com", "Anna", "ABC, sp. z o.o."}, {}},
        {3, {"\"Kowalski, Jan\" <jan@example.com>", "Jan", "Dom \"Pod Lipą\""}, {}},
        {4, {"Kowalski, Ewa <ewa@example.com>", "Ewa", "Firma\nw dwóch wierszach"}, {}},
        {8, {"ola@example.com", "", ""}, {}},
        {9, {"piotr@example.com", "Piotr", "XYZ"}, {}},
        {10, {"zenon@example.com", "Zenon", "Kowalski"}, {"Jan"}},
        {11, {"marek@example.com", "Marek", "Jan \"Szef\" K"}, {}},
    };
    ASSERT_EQ(table.Rows().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].line);
        EXPECT_EQ(table.Rows()[i].Line, expected[i].line);
        EXPECT_EQ(table.Rows()[i].Values, expected[i].values);
        EXPECT_EQ(table.Rows()[i].Extra, expected[i].extra);
    }
    EXPECT_EQ(table.LineCount(), 11);
    EXPECT_EQ(table.RowAtLine(4), &table.Rows()[2]);
    EXPECT_EQ(table.RowAtLine(5), nullptr);
    EXPECT_EQ(table.EntriesByLine(),
              (std::vector<std::string>{"", "anna@example.com", "\"Kowalski, Jan\" <jan@example.com>",
                                        "Kowalski, Ewa <ewa@example.com>", "", "", "", "ola@example.com",
                                        "piotr@example.com", "zenon@example.com", "marek@example.com"}));
}

TEST(RecipientTableTest, TheListBoxShowsARowOnOneLine) {
    const TRecipientTable table = TableOf(
        "Imię;Adres e-mail;;Firma;Faktura\n"
        "Anna;Anna Nowak <anna@example.com>;x;\"ABC\nOddział\";12/2026\n"
        "Jan;jan@example.com;;;\n");
    EXPECT_EQ(table.DisplayText(table.Rows()[0]),
              "Anna Nowak <anna@example.com> | Imię: Anna | Firma: ABC Oddział | Faktura: 12/2026");
    EXPECT_EQ(table.DisplayText(table.Rows()[1]), "jan@example.com | Imię: Jan");
    EXPECT_EQ(table.ColumnOf(" IMIĘ "), 0u);
    EXPECT_EQ(table.ColumnOf("adres E-MAIL"), 1u);
    EXPECT_EQ(table.ColumnOf("Nazwisko"), TRecipientTable::npos);
    EXPECT_EQ(table.ColumnOf(""), TRecipientTable::npos);
}

TEST(RecipientTableTest, BrokenTablesAreRefusedWithTheFileAndWhatToDo) {
    EXPECT_EQ(ErrorOf([] { ReadRecipientFile("E-mail;Imię\na@example.com;\"Anna\nb@example.com;Ewa\n", "/dom/k.csv"); }),
              "W pliku „k.csv” cudzysłów otwarty w wierszu 2 nie jest zamknięty. Popraw plik i wczytaj go ponownie.");
    EXPECT_EQ(ErrorOf([] { ReadRecipientFile("E-mail;Imię;IMIĘ \n", "k.csv"); }),
              "W pliku „k.csv” kolumna „IMIĘ” występuje dwa razy. Nadaj kolumnom różne nazwy i wczytaj plik "
              "ponownie.");
    EXPECT_EQ(ErrorOf([] { ReadRecipientFile("E-mail;Imię;Adres e-mail\n", "k.csv"); }),
              "W pliku „k.csv” są dwie kolumny adresu e-mail: „E-mail” i „Adres e-mail”. Zostaw jedną z nich i "
              "wczytaj plik ponownie.");
    // Unnamed columns (a separator at the end of the header) are no repeats.
    EXPECT_TRUE(ReadRecipientFile("E-mail;Imię;;\n", "k.csv").IsTable());
}

TEST(RecipientTableTest, FilesJoinTheListOnlyWithTheirOwnKind) {
    const TRecipientFile first = ReadRecipientFile("E-mail;Imię\n\nanna@example.com;Anna\n", "a.csv");
    const TRecipientFile same = ReadRecipientFile(" e-mail ; IMIĘ\njan@example.com;Jan\n", "b.csv");
    const TRecipientFile other = ReadRecipientFile("E-mail;Imię;Firma\njan@example.com;Jan;X\n", "/x/c.csv");
    const TRecipientFile plain = ReadRecipientFile("ewa@example.com\n", "d.txt");
    const TRecipientFile emptyPlain = ReadRecipientFile("", "e.txt");

    TRecipientTable list;
    JoinRecipientFile(list, 0, first, "a.csv");
    JoinRecipientFile(list, 1, same, "b.csv");
    ASSERT_EQ(list.Rows().size(), 2u);
    EXPECT_EQ(list.Rows()[1].Line, 5);  // line 2 of b.csv, after the three of a.csv
    EXPECT_EQ(list.LineCount(), 5);
    JoinRecipientFile(list, 2, emptyPlain, "e.txt");
    EXPECT_EQ(list.Rows().size(), 2u);

    EXPECT_EQ(ErrorOf([&] { JoinRecipientFile(list, 2, other, "/x/c.csv"); }),
              "Kolumny pliku „c.csv” nie zgadzają się z wczytaną tabelą: w tabeli „E-mail; Imię”, w pliku „E-mail; "
              "Imię; Firma”. Dołączyć można tylko plik o tych samych kolumnach. Kurendo nie opróżnia listy "
              "odbiorców: aby wysłać ten plik osobno, uruchom program ponownie.");
    EXPECT_EQ(ErrorOf([&] { JoinRecipientFile(list, 2, plain, "d.txt"); }),
              "Plik „d.txt” jest zwykłą listą adresów, a lista odbiorców zawiera już tabelę o kolumnach „E-mail; "
              "Imię”. Zwykłej listy nie można dołączyć do tabeli. Kurendo nie opróżnia listy odbiorców: aby wysłać "
              "ten plik osobno, uruchom program ponownie.");
    EXPECT_EQ(list.Rows().size(), 2u);  // nothing joined

    TRecipientTable plainList;
    JoinRecipientFile(plainList, 0, plain, "d.txt");
    JoinRecipientFile(plainList, 1, plain, "d.txt");
    EXPECT_TRUE(plainList.Empty());
    EXPECT_EQ(ErrorOf([&] { JoinRecipientFile(plainList, 2, first, "a.csv"); }),
              "Plik „a.csv” jest tabelą o kolumnach „E-mail; Imię”, a lista odbiorców zawiera już zwykłe wpisy. "
              "Tabeli nie można dołączyć do zwykłej listy. Kurendo nie opróżnia listy odbiorców: aby wysłać tę "
              "tabelę, uruchom program ponownie i wczytaj ją jako pierwszą.");
    EXPECT_TRUE(plainList.Empty());
}
