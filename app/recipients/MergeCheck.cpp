#include "app/recipients/MergeCheck.h"

#include "app/recipients/MergeFields.h"
#include "message/IdUtf8.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

const char* const kNoAddress = "brak adresu e-mail";

// The longest subject a row may get once its values are in: RFC 5322 allows
// no header line over 998 characters. A longer subject is no subject anyone
// writes, but a whole document pasted into a cell; folded, it would still
// make a header of megabytes that servers refuse or cut.
constexpr size_t kLongestSubject = 998;

std::string Braced(const std::string& name) { return "{" + name + "}"; }

std::string EmptyFieldsReason(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + Braced(name);
    return (names.size() == 1 ? "puste pole " : "puste pola ") + list;
}

std::string ExtraCellsReason(const TRecipientTable& table, const TTableRow& row) {
    const size_t columns = table.Columns().size();
    return "za dużo pól (" + IntToStr(static_cast<int64_t>(columns + row.Extra.size())) +
           "; kolumn w nagłówku: " + IntToStr(static_cast<int64_t>(columns)) + ")";
}

// The fields of the subject and body, each once, in order of use.
std::vector<std::string> UsedFields(const std::string& subject, const std::vector<std::string>& bodyLines) {
    std::string text = subject;
    for (const std::string& line : bodyLines) text += "\n" + line;
    return MergeFieldsOf(text);
}

struct KnownField {
    std::string name;
    size_t column;
};

std::string LongSubjectReason(size_t characters) {
    return "temat za długi po wstawieniu pól (" + IntToStr(static_cast<int64_t>(characters)) +
           " znaków; najwięcej " + IntToStr(static_cast<int64_t>(kLongestSubject)) + ")";
}

// Why a row gets no message; "" when it may get one.
std::string RowFault(const TRecipientTable& table, const TTableRow& row, const std::vector<KnownField>& fields,
                     const std::string& subject) {
    if (Trim(table.AddressCell(row)).empty()) return kNoAddress;
    if (!row.Extra.empty()) return ExtraCellsReason(table, row);
    std::vector<std::string> empty;
    for (const KnownField& field : fields) {
        if (Trim(row.Values[field.column]).empty()) empty.push_back(field.name);
    }
    if (!empty.empty()) return EmptyFieldsReason(empty);
    const size_t subjectLength = Utf8CharacterCount(FillSubject(subject, table, row));
    return subjectLength > kLongestSubject ? LongSubjectReason(subjectLength) : "";
}

}  // namespace

TMergeCheck CheckMergeFields(const TRecipientTable& table, const std::string& subject,
                             const std::vector<std::string>& bodyLines) {
    TMergeCheck check;
    std::vector<KnownField> known;
    for (const std::string& field : UsedFields(subject, bodyLines)) {
        const size_t column = table.ColumnOf(field);
        if (column != TRecipientTable::npos) {
            known.push_back({field, column});
            continue;
        }
        check.UnknownFields.push_back(field);
        check.Complaints.push_back({table.HeaderLine(), table.HeaderText(), "nieznane pole " + Braced(field), true});
    }
    for (const TTableRow& row : table.Rows()) {
        const std::string reason = RowFault(table, row, known, subject);
        if (reason.empty()) continue;
        const std::string entry = reason == kNoAddress ? table.DisplayText(row) : Trim(table.AddressCell(row));
        check.Complaints.push_back({row.Line, entry, reason, true});
    }
    return check;
}
