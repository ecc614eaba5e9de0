// Each recipient's own attachments: the column and its names as a
// spreadsheet writes them, and the rule that a name leads only to an
// ordinary file the user chose.
#include "app/recipients/RowAttachments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/support/WindowTestSupport.h"

namespace {

using kurendo_test::ScratchFolder;
using kurendo_test::WriteFile;
namespace fs = std::filesystem;

// The header test runs through the recipient reader, so what is looked up is the column name as
// parsing leaves it, not a bare string.
TEST(RowAttachmentsTest, TheColumnIsFoundByItsFoldedNameAndItsCellsSplitAtSemicolonsAndLineBreaks) {
    // The spellings differ in case, in singular or plural and in padding, and the last header puts
    // the column third. Folding has to cover Ł and Ą as well, which an ASCII-only lowering would
    // leave untouched.
    for (const char* header : {"E-mail;Załącznik", "E-mail;ZAŁĄCZNIKI", "E-mail; załączniki ", "Imię;e-mail;Załączniki"}) {
        const TRecipientFile file = ReadRecipientFile(std::string(header) + "\nanna@example.com;a.pdf;x\n", "t.csv");
        EXPECT_NE(AttachmentColumnOf(file.Table), TRecipientTable::npos) << header;
    }
    // The whole name has to match: a header that merely begins with "Załącznik" stays an ordinary
    // column, so its cells are never taken for file names.
    const TRecipientFile plain = ReadRecipientFile("E-mail;Załącznik do umowy\nanna@example.com;a.pdf\n", "t.csv");
    EXPECT_EQ(AttachmentColumnOf(plain.Table), TRecipientTable::npos);

    // Splitting gives "faktura 12.pdf", "umowa.pdf", some empty pieces and "regulamin.pdf". Blanks
    // are trimmed at the ends only, so the one inside the first name survives, and empty pieces
    // are dropped instead of becoming names.
    EXPECT_EQ(AttachmentNamesIn(" faktura 12.pdf ; umowa.pdf;;\r\nregulamin.pdf\n"),
              (std::vector<std::string>{"faktura 12.pdf", "umowa.pdf", "regulamin.pdf"}));
    EXPECT_TRUE(AttachmentNamesIn("  ").empty());
}

TEST(RowAttachmentsTest, NamesCountFromTheTablesFolderAndTheCheckNamesTheRowAndTheFile) {
    const ScratchFolder folder;
    fs::create_directory(folder / "faktury");
    WriteFile(folder / "faktury/1.pdf", "%PDF-1.4 jeden");
    WriteFile(folder / "umowa.pdf", "%PDF-1.4 umowa");
    // A spreadsheet's export: ";" between columns, a cell with a line break quoted.
    const std::string table = "E-mail;Imię;Załączniki\r\n"
                              "anna@example.com;Anna;faktury/1.pdf\r\n"
                              "jan@example.com;Jan;\"umowa.pdf\r\n" + folder / "faktury/1.pdf" + "\"\r\n"
                              "ola@example.com;Ola;brak.pdf\r\n"
                              "ewa@example.com;Ewa;\r\n";
    WriteFile(folder / "lista.csv", table);
    // The second argument gives relative names their starting folder: "faktury/1.pdf" is looked
    // for beside lista.csv, not in the current directory.
    const TRecipientFile file = ReadRecipientFile(table, folder / "lista.csv");
    const std::vector<TTableRow>& rows = file.Table.Rows();
    // Jan's quoted line break must not start a new row. The check is an ASSERT because the rows
    // are indexed up to 3 below.
    ASSERT_EQ(rows.size(), 4u);

    // Jan's cell mixes a relative and an absolute name; both come back as full paths, in the order
    // of the cell.
    const std::vector<TRowAttachment> jan = RowAttachmentsOf(file.Table, rows[1]);
    ASSERT_EQ(jan.size(), 2u);
    EXPECT_EQ(jan[0].Path, folder / "umowa.pdf");
    // "%PDF-1.4 umowa" is 8 + 1 + 5 = 14 bytes.
    EXPECT_EQ(jan[0].Size, 14);
    EXPECT_EQ(jan[1].Path, folder / "faktury/1.pdf");
    EXPECT_EQ(RowAttachmentPaths(file.Table, rows[0]), std::vector<std::string>{folder / "faktury/1.pdf"});
    // An empty cell means no attachment and is no error, so Ewa raises no complaint below either.
    EXPECT_TRUE(RowAttachmentsOf(file.Table, rows[3]).empty());

    const std::vector<TRecipientComplaint> complaints = RowAttachmentComplaints(file.Table);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_TRUE(complaints[0].EntrySkipped);
    EXPECT_EQ(complaints[0].Text(), "Wiersz 5: „ola@example.com” — załącznik „brak.pdf”: plik nie istnieje");
}

TEST(RowAttachmentsTest, ANameThatLeadsAnywhereButAnOrdinaryFileTheUserChoseIsRefusedWithItsReason) {
    const ScratchFolder place;
    const std::string tables = place / "tabele";
    fs::create_directories(tables + "/podfolder");
    WriteFile(tables + "/a.pdf", "a");
    WriteFile(tables + "/podfolder/b.pdf", "b");
    WriteFile(place / "obok.pdf", "poza folderem tabeli");
    // Three links: to a file inside the table's folder, to a file outside it, and to a subfolder,
    // so that a link is also met in the middle of a path.
    fs::create_symlink(tables + "/a.pdf", tables + "/skrot.pdf");
    fs::create_symlink(place / "obok.pdf", tables + "/na-zewnatrz.pdf");
    fs::create_symlink(tables + "/podfolder", tables + "/skrot-folderu");
    // With mode 0 this is still an ordinary file in the right place; only its permissions stand in
    // the way.
    WriteFile(tables + "/tajny.pdf", "x");
    ::chmod((tables + "/tajny.pdf").c_str(), 0);

    struct Case {
        std::string name;
        std::string reason;  // "" when the file goes out
    };
    // A ".." is judged by where the path ends up: "./podfolder/../a.pdf" stays inside and passes,
    // "podfolder/../../obok.pdf" climbs one level too far. The same obok.pdf passes under its
    // absolute name. Links are refused even when the target lies inside the folder or the name is
    // absolute.
    const std::vector<Case> cases = {
        {"a.pdf", ""},
        {"./podfolder/../a.pdf", ""},
        {"podfolder/b.pdf", ""},
        {place / "obok.pdf", ""},  // an absolute name is the user's choice
        {"../obok.pdf", "nazwa prowadzi poza folder tabeli"},
        {"podfolder/../../obok.pdf", "nazwa prowadzi poza folder tabeli"},
        {"skrot.pdf", "to dowiązanie symboliczne, a nie plik wybrany przez Ciebie"},
        {"na-zewnatrz.pdf", "to dowiązanie symboliczne, a nie plik wybrany przez Ciebie"},
        {"skrot-folderu/b.pdf", "to dowiązanie symboliczne, a nie plik wybrany przez Ciebie"},
        {tables + "/skrot.pdf", "to dowiązanie symboliczne, a nie plik wybrany przez Ciebie"},
        {"podfolder", "to folder, a nie plik"},
        {"/dev/null", "to urządzenie albo inny plik specjalny, a nie zwykły plik"},
        {"nie-ma.pdf", "plik nie istnieje"},
    };
    for (const Case& c : cases) {
        // Both outcomes are checked against the reason: a return demands an empty one, and a throw
        // demands the exact message, so a good file refused by mistake fails as well.
        try {
            const TRowAttachment attachment = CheckedRowAttachment(tables, c.name);
            EXPECT_EQ(c.reason, "") << c.name << " went out as " << attachment.Path;
        } catch (const ERowAttachmentError& error) {
            EXPECT_EQ(error.Message(), "załącznik „" + c.name + "”: " + c.reason);
        }
    }
    // Permission bits do not stop root, so under root the call would succeed and reach
    // ADD_FAILURE.
    if (::geteuid() != 0) {  // root reads every file
        try {
            CheckedRowAttachment(tables, "tajny.pdf");
            ADD_FAILURE() << "a file without read permission was accepted";
        } catch (const ERowAttachmentError& error) {
            EXPECT_EQ(error.Message(), "załącznik „tajny.pdf”: nie można go odczytać (Permission denied)");
        }
    }
}

}  // namespace
