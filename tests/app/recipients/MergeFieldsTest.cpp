// The fields of a personal message: which a text uses, and the text filled
// for a row, in the subject on one line and in the body on several.
#include "app/recipients/MergeFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Built on the first call and kept until the program ends, so the references given out here and by
// Row() stay valid. The cells cover two special values: a line break inside Firma and text that
// looks like a field in Uwagi.
const TRecipientTable& Table() {
    static const TRecipientTable table =
        ReadRecipientFile("E-mail;Imię;Firma;Uwagi\n"
                          "anna@example.com;Anna;\"ABC\r\nOddział Kraków\";{Firma}\n",
                          "klienci.csv")
            .Table;
    return table;
}

const TTableRow& Row() { return Table().Rows().at(0); }

}  // namespace

TEST(MergeFieldsTest, FieldsAreNamesInBracesOnOneLine) {
    struct Case {
        std::string text;
        std::vector<std::string> fields;
    };
    // A name is trimmed but keeps its spelling, and a repeat in another case is left out: {Imię}
    // and {imię} give "Imię" alone. A second opening brace starts the field anew, so "{a{b}" gives
    // "b".
    const std::vector<Case> cases = {
        {"Dzień dobry {Imię}, {Firma} pozdrawia {imię}", {"Imię", "Firma"}},
        {"{ IMIĘ }{Ż ółw}", {"IMIĘ", "Ż ółw"}},
        {"{} { } {a b", {}},
        {"a} {a{b}", {"b"}},
        {"{a\nb}", {}},
        {"{{x}}", {"x"}},
        {"bez pól", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MergeFieldsOf(c.text), c.fields);
    }
}

TEST(MergeFieldsTest, FieldsTakeTheRowsValuesAndTheRestStaysAsWritten) {
    struct Case {
        std::string text;
        std::string filled;
    };
    // Names match whatever their case and outer blanks. One that is no column stays in the text
    // with its braces.
    const std::vector<Case> cases = {
        {"Dzień dobry {Imię}!", "Dzień dobry Anna!"},
        {"{ imię }/{IMIĘ}/{e-mail}", "Anna/Anna/anna@example.com"},
        {"{Nazwisko} {} {Imię", "{Nazwisko} {} {Imię"},
        {"{{Imię}}", "{Anna}"},
        {"Uwagi: {Uwagi}", "Uwagi: {Firma}"},  // a value is not read for fields again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FillMergeFields(c.text, Table(), Row()), c.filled);
    }
}

TEST(MergeFieldsTest, ALineBreakInAValueIsABlankInTheSubjectAndANewLineInTheBody) {
    EXPECT_EQ(FillSubject("Oferta dla {Firma}", Table(), Row()), "Oferta dla ABC Oddział Kraków");
    EXPECT_EQ(FillMergeFields("{Firma}", Table(), Row()), "ABC\nOddział Kraków");
    // Three lines go in and four come out, because the break inside Firma splits the last one. The
    // empty line is kept.
    EXPECT_EQ(FillBodyLines({"Dzień dobry {Imię},", "", "firma {Firma} otrzymuje"}, Table(), Row()),
              (std::vector<std::string>{"Dzień dobry Anna,", "", "firma ABC", "Oddział Kraków otrzymuje"}));
}
