// A table in the fingerprint's entries: the same table gives the same
// strings, and any change that could make a journal name the wrong rows
// (a value, a column name, a row moved to another line) gives others.
#include "app/mailing/TableFingerprint.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/mailing/MessageFingerprint.h"

namespace {

std::vector<std::string> EntriesOf(const std::string& text) {
    const TRecipientFile file = ReadRecipientFile(text, "k.csv");
    return file.IsTable() ? TableFingerprintEntries(file.Table) : file.Lines;
}

}  // namespace

TEST(TableFingerprintTest, DifferentTablesNeverGiveTheSameEntries) {
    const std::string base = "E-mail;Imię;Firma\na@example.com;Anna;ABC\nb@example.com;Ewa;XYZ\n";
    EXPECT_EQ(EntriesOf(base), EntriesOf("E-mail;Imię;Firma\r\na@example.com;Anna;ABC\r\nb@example.com;Ewa;XYZ"));
    const std::vector<std::string> variants = {
        base,
        "E-mail;Imie;Firma\na@example.com;Anna;ABC\nb@example.com;Ewa;XYZ\n",            // a column name
        "E-mail;Imię;Firma\na@example.com;Anna;ABC\n\nb@example.com;Ewa;XYZ\n",           // a row on another line
        "E-mail;Imię;Firma\na@example.com;Anna;ABC\nb@example.com;Ewa;XYZ;Q\n",           // a cell beyond the header
        "E-mail;Imię;Firma\na@example.com;\"Anna;ABC\";\nb@example.com;Ewa;XYZ\n",        // the same bytes, other cells
        "E-mail;Imię;Firma\na@example.com;Anna;ABC\nb@example.com;Ewa;XYZ\nc@example.com;;\n",  // a row more
        "Imię;E-mail;Firma\na@example.com;Anna;ABC\nb@example.com;Ewa;XYZ\n",             // the address column
        "E-mail\na@example.com;Anna;ABC\nb@example.com;Ewa;XYZ\n",                        // a plain list
    };
    std::set<std::vector<std::string>> seen;
    std::set<std::string> fingerprints;
    for (const std::string& text : variants) {
        SCOPED_TRACE(text);
        const std::vector<std::string> entries = EntriesOf(text);
        EXPECT_TRUE(seen.insert(entries).second);
        EXPECT_TRUE(fingerprints.insert(MessageFingerprint("Oferta {Imię}", {"Dzień dobry"}, "", entries)).second);
    }
}
