// Recipient tables: what makes a file a table, its cells as spreadsheets
// write them, rows and their lines, the errors of a broken table, and how a
// loaded file joins the list.
#include "app/recipients/RecipientTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/recipients/TextFileDecoder.h"
#include "app/recipients/TextKey.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(KURENDO_TEST_DATA) + "/recipients/" + name; }

// A table's header and rows, cells joined by "|", rows by "\n".
std::string CellsOf(const TRecipientTable& table) {
    // The first cell gets no separator in front, so an empty first cell still shows as a leading
    // "|".
    const auto joined = [](const std::vector<std::string>& cells) {
        std::string text;
        for (size_t i = 0; i < cells.size(); ++i) text += (i == 0 ? "" : "|") + cells[i];
        return text;
    };
    std::string text = joined(table.Columns());
    // Cells beyond the header are not in Values and so not in this text; a test that cares about
    // them has to look at Extra itself.
    for (const TTableRow& row : table.Rows()) text += "\n" + joined(row.Values);
    return text;
}

// The same file read by Python's csv module with the separator given, in
// the form of CellsOf (blank rows left out, cells trimmed, line ends LF).
std::string CellsByPython(const std::string& path, char separator) {
    // newline='' is given twice, to open and to StringIO, so that Python does not turn CR and CR
    // LF into LF before the csv reader sees them. The line ends inside cells are evened out only
    // afterwards.
    const std::string script =
        "import csv,sys\n"
        "text=open(sys.argv[1],encoding='utf-8',newline='').read()\n"
        "if text.startswith('sep='): text=text[text.index('\\n')+1:]\n"
        "import io\n"
        "rows=[[c.replace('\\r\\n','\\n').replace('\\r','\\n').strip() for c in r]"
        " for r in csv.reader(io.StringIO(text,newline=''),delimiter=sys.argv[2])]\n"
        "sys.stdout.write('\\n'.join('|'.join(r) for r in rows if any(r)))\n";
    // The file is closed before Python starts, as text still in the buffer would be missing from
    // the script.
    const std::string scriptPath = ::testing::TempDir() + "cells_by_python.py";
    FILE* out = std::fopen(scriptPath.c_str(), "w");
    std::fputs(script.c_str(), out);
    std::fclose(out);
    // The single quotes keep the shell from taking a ";" separator as the end of the command.
    const std::string command = "/usr/bin/python3 " + scriptPath + " '" + path + "' '" + separator + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string cells;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) cells.append(buffer, got);
    // pclose waits for Python and returns its exit status, so a script that failed shows up here
    // and not only as different cells.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return cells;
}

TRecipientTable TableOf(const std::string& text, const std::string& fileName = "klienci.csv") {
    TRecipientFile file = ReadRecipientFile(text, fileName);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a table. For a plain list the test is marked failed and goes on with the table as it
    // is.
    EXPECT_TRUE(file.IsTable()) << text;
    return file.Table;
}

std::string ErrorOf(const std::function<void()>& action) {
    // Only the table error is turned into text; another exception passes through and fails the
    // test. "(no error)" equals none of the expected messages, so an action that does not throw
    // fails the comparison.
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
    // The key is trimmed, in lower case beyond ASCII too, with runs of blanks made one and the
    // no-break forms made plain. "×" must stay: it stands among the capital letters of Latin-1,
    // and a plain shift of that range would turn it into "÷". The fifth literal is split because
    // the "e" after \xA0 would be read as a hex digit.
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
        // A plain list has no address column or header line to compare.
        if (!file.IsTable()) continue;
        EXPECT_EQ(file.Table.AddressColumn(), c.addressColumn);
        EXPECT_EQ(file.Table.HeaderLine(), c.headerLine);
    }
}

// A spreadsheet user's separator: the one that gives the header and every
// row the same cells, quotes respected, not the one that gives most cells;
// "sep=;" names it; CR alone ends lines. Python's csv module, given the
// separator chosen, reads the same cells.
TEST(RecipientTableTest, TheSeparatorIsTheOneThatFitsTheHeaderAndTheRows) {
    struct Case {
        std::string file;
        char separator;
        std::string cells;
    };
    // The commas within the first table's cells are the trap: they would cut its header into three
    // pieces, one reading "e-mail", but leave jan's row whole. The semicolon gives two cells in
    // the header and in both rows.
    const std::vector<Case> cases = {
        {"kontakty.csv", ';',
         "E-mail|Kontakt (telefon, e-mail, SMS)\n"
         "anna@firma.pl|tel. 600100200, anna.prywatna@example.com, wieczorem\n"
         "jan@firma.pl|tylko e-mail"},
        {"kontakty-cudzyslow.csv", ';',
         "E-mail|Kontakt (telefon, e-mail, SMS)\n"
         "anna@firma.pl|tel. 600100200, anna.prywatna@example.com, wieczorem\n"
         "jan@firma.pl|tylko e-mail"},
        {"kontakty-sep.csv", ';',
         "E-mail|Imię i\nnazwisko|Uwagi\n"
         "anna@firma.pl|Anna Nowak|dzwonić 9-17, nie w piątki\n"
         "jan@firma.pl|Jan Kowalski|"},
        {"kontakty-cr.csv", ',', "E-mail|Imię\njan@firma.pl|Jan\newa@firma.pl|Ewa, z działu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TRecipientTable table = TableOf(ReadTextFile(Fixture(c.file)), c.file);
        EXPECT_EQ(CellsOf(table), c.cells);
        EXPECT_EQ(table.AddressColumn(), 0u);
        for (const TTableRow& row : table.Rows()) EXPECT_TRUE(row.Extra.empty());
        // A second reader checks the expected text itself, so a mistake made both there and in the
        // parser does not go unseen.
        EXPECT_EQ(CellsByPython(Fixture(c.file), c.separator), c.cells);
    }

    // The header's line break is a blank in the list box; sep= keeps the lines.
    const TRecipientTable withSep = TableOf(ReadTextFile(Fixture("kontakty-sep.csv")));
    EXPECT_EQ(withSep.HeaderLine(), 2);
    EXPECT_EQ(withSep.Rows()[0].Line, 4);
    EXPECT_EQ(withSep.HeaderText(), "E-mail; Imię i nazwisko; Uwagi");
    EXPECT_EQ(withSep.DisplayText(withSep.Rows()[0]),
              "anna@firma.pl | Imię i nazwisko: Anna Nowak | Uwagi: dzwonić 9-17, nie w piątki");
}

// Where no separator fits every row, the one fitting more rows wins.
TEST(RecipientTableTest, WithoutAFullFitTheSeparatorFittingMoreRowsWins) {
    // Both separators give a header of two cells with an address column, "E-mail" or "Mail". The
    // semicolon fits the first two rows and the comma only the first, so the semicolon wins by two
    // to one. The third row then has a cell too many, which goes to Extra.
    const TRecipientTable table = TableOf("E-mail;Imię,Mail\na@x.pl;Anna,Mail\nb@x.pl;Beata\nc@x.pl;C;D\n");
    EXPECT_EQ(CellsOf(table), "E-mail|Imię,Mail\na@x.pl|Anna,Mail\nb@x.pl|Beata\nc@x.pl|C");
    EXPECT_EQ(table.Rows()[2].Extra, (std::vector<std::string>{"D"}));
}

// A table of many columns and rows loads in steps linear in its size, and
// gives the window turns while it does.
TEST(RecipientTableTest, ALargeTableLoadsWithTheWindowServed) {
    std::string text = "E-mail";
    // Counts from 1 because "E-mail" is already the first column: 1 + 16383 = 16384.
    for (int i = 1; i < 16384; ++i) text += ";Kolumna " + std::to_string(i);
    text += "\n";
    // Each row has two cells under 16384 columns, so no row fills the header and the file must
    // still load as a table.
    for (int i = 0; i < 3000; ++i) text += "osoba" + std::to_string(i) + "@example.com;x\n";
    int turns = 0;
    const TRecipientFile file = ReadRecipientFile(text, "duza.csv", [&] { ++turns; });
    ASSERT_TRUE(file.IsTable());
    EXPECT_EQ(file.Table.Columns().size(), 16384u);
    EXPECT_EQ(file.Table.Rows().size(), 3000u);
    EXPECT_GE(turns, 2);

    // Renames the last column so that it differs from the second, "Kolumna 1", only in case. The
    // repeat is as far from its first appearance as it can be, and the message quotes the later
    // spelling.
    text.replace(text.find("Kolumna 16383"), 13, "kolumna 1");
    EXPECT_EQ(ErrorOf([&] { ReadRecipientFile(text, "duza.csv"); }),
              "W pliku „duza.csv” kolumna „kolumna 1” występuje dwa razy. Nadaj kolumnom różne nazwy i wczytaj plik "
              "ponownie.");
}

TEST(RecipientTableTest, APlainListKeepsEveryLineAsBefore) {
    // Only the line end is taken off, CR included; the blanks around ewa stay. The byte 0x1A ends
    // the text as it does in old DOS files, so the last line is "x" and what follows is dropped.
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
        "marek@example.com,\xE2\x80\x8BMarek\xC2\xA0,Jan \"Szef\" K\n");   // 11: blanks from a web page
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
    // Stops the test on a different number of rows, as the loop indexes both lists.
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
    // One string for each line, header and blank lines as "", so index plus one is the line in the
    // file. CheckRecipients numbers its entries in the same way; leaving the empty strings out
    // would shift its complaints to wrong lines.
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
    // The address comes first and without its column name, wherever it stands in the table. The
    // "x" is left out because its column has no name, and empty cells are left out too, so the
    // second row shows only Imię.
    EXPECT_EQ(table.DisplayText(table.Rows()[0]),
              "Anna Nowak <anna@example.com> | Imię: Anna | Firma: ABC Oddział | Faktura: 12/2026");
    EXPECT_EQ(table.DisplayText(table.Rows()[1]), "jan@example.com | Imię: Jan");
    // Lookup goes by the key of the name, so case and outer blanks do not matter.
    EXPECT_EQ(table.ColumnOf(" IMIĘ "), 0u);
    EXPECT_EQ(table.ColumnOf("adres E-MAIL"), 1u);
    EXPECT_EQ(table.ColumnOf("Nazwisko"), TRecipientTable::npos);
    // The third column has an empty name, yet an empty name finds nothing.
    EXPECT_EQ(table.ColumnOf(""), TRecipientTable::npos);
}

TEST(RecipientTableTest, BrokenTablesAreRefusedWithTheFileAndWhatToDo) {
    // The message names the line where the quote was opened, not the end of the file where the
    // lack of a closing one shows, and gives the file name without its folder.
    EXPECT_EQ(ErrorOf([] { ReadRecipientFile("E-mail;Imię\na@example.com;\"Anna\nb@example.com;Ewa\n", "/dom/k.csv"); }),
              "W pliku „k.csv” cudzysłów otwarty w wierszu 2 nie jest zamknięty. Popraw plik i wczytaj go ponownie.");
    EXPECT_EQ(ErrorOf([] { ReadRecipientFile("E-mail;Imię;IMIĘ \n", "k.csv"); }),
              "W pliku „k.csv” kolumna „IMIĘ” występuje dwa razy. Nadaj kolumnom różne nazwy i wczytaj plik "
              "ponownie.");
    // Two columns that both say e-mail are refused, while a plain "Adres" beside one is taken as
    // an ordinary column.
    EXPECT_EQ(ErrorOf([] { ReadRecipientFile("E-mail;Imię;Adres e-mail\n", "k.csv"); }),
              "W pliku „k.csv” są dwie kolumny adresu e-mail: „E-mail” i „Adres e-mail”. Zostaw jedną z nich i "
              "wczytaj plik ponownie.");
    // Unnamed columns (a separator at the end of the header) are no repeats.
    EXPECT_TRUE(ReadRecipientFile("E-mail;Imię;;\n", "k.csv").IsTable());
}

TEST(RecipientTableTest, FilesJoinTheListOnlyWithTheirOwnKind) {
    const TRecipientFile first = ReadRecipientFile("E-mail;Imię\n\nanna@example.com;Anna\n", "a.csv");
    // The same columns in another case and with other blanks; they must join, because column names
    // are compared by key.
    const TRecipientFile same = ReadRecipientFile(" e-mail ; IMIĘ\njan@example.com;Jan\n", "b.csv");
    const TRecipientFile other = ReadRecipientFile("E-mail;Imię;Firma\njan@example.com;Jan;X\n", "/x/c.csv");
    const TRecipientFile plain = ReadRecipientFile("ewa@example.com\n", "d.txt");
    const TRecipientFile emptyPlain = ReadRecipientFile("", "e.txt");

    TRecipientTable list;
    // The second argument is how many entries the list already holds. The table alone cannot tell
    // an empty list from one of plain entries, as it is empty in both cases.
    JoinRecipientFile(list, 0, first, "a.csv");
    JoinRecipientFile(list, 1, same, "b.csv");
    ASSERT_EQ(list.Rows().size(), 2u);
    EXPECT_EQ(list.Rows()[1].Line, 5);  // line 2 of b.csv, after the three of a.csv
    EXPECT_EQ(list.LineCount(), 5);
    // A file without entries joins a table without complaint and changes nothing.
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
    // Plain files leave the table untouched; adding their lines to the list is up to the caller.
    JoinRecipientFile(plainList, 1, plain, "d.txt");
    EXPECT_TRUE(plainList.Empty());
    // The count of 2 is what refuses the table here: plainList is as empty as it was before the
    // first file.
    EXPECT_EQ(ErrorOf([&] { JoinRecipientFile(plainList, 2, first, "a.csv"); }),
              "Plik „a.csv” jest tabelą o kolumnach „E-mail; Imię”, a lista odbiorców zawiera już zwykłe wpisy. "
              "Tabeli nie można dołączyć do zwykłej listy. Kurendo nie opróżnia listy odbiorców: aby wysłać tę "
              "tabelę, uruchom program ponownie i wczytaj ją jako pierwszą.");
    EXPECT_TRUE(plainList.Empty());
}
