// Media types by file-name extension: the table's format, and the system's
// table (Debian's media-types package, a dependency of the project).
#include "platform/MediaTypes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

using namespace platform;

TEST(MediaTypesTest, TableGivesTheTypeOfAnExtension) {
    char path[] = "/tmp/kurendo-mime-XXXXXX";
    // mkstemp creates the file and fills in the name; only the name is needed, so the descriptor
    // is closed at once.
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The sample mixes tabs and blanks, lists txt twice, and has one type without a slash and one
    // without extensions.
    std::ofstream(path) << "# comment line\n"
                           "application/pdf\t\t\t\tpdf\n"
                           "text/plain  txt text   # a comment after the extensions\n"
                           "text/x-other  txt\n"
                           "image/jpeg jpeg jpg\n"
                           "no-slash ext\n"
                           "application/x-empty\n";
    // The file is deleted right after construction, so the lookups must answer from what the
    // constructor has read.
    const TMediaTypeTable table(path);
    ::unlink(path);

    // Case is ignored and the last dot decides: archiwum.tar.gz is looked up as gz, which no line
    // lists. plik.ext stays unknown although a line lists ext, because no-slash is not taken as a
    // type.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cennik.pdf", "application/pdf"},
        {"/home/jan/Raport Roczny.PDF", "application/pdf"},
        {"notatki.text", "text/plain"},
        {"notatki.txt", "text/plain"},  // the first line that lists it
        {"zdjecie.JPG", "image/jpeg"},
        {"archiwum.tar.gz", kUnknownMediaType},
        {"plik.ext", kUnknownMediaType},
        {"bez-kropki", kUnknownMediaType},
        {".ukryty", kUnknownMediaType},
        {"kropka.na.koncu.", kUnknownMediaType},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(table.TypeOfFileName(name), type);
    }
    // A table that cannot be opened raises nothing and behaves as an empty one.
    EXPECT_EQ(TMediaTypeTable("/no/such/table").TypeOfFileName("a.pdf"), kUnknownMediaType);
}

TEST(MediaTypesTest, SystemTableKnowsTheCommonTypes) {
    EXPECT_EQ(MediaTypeOfFileName("a.pdf"), "application/pdf");
    EXPECT_EQ(MediaTypeOfFileName("a.docx"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    EXPECT_EQ(MediaTypeOfFileName("a.jpg"), "image/jpeg");
    EXPECT_EQ(MediaTypeOfFileName("a.zip"), "application/zip");
}
