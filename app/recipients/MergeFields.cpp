/*
 * Finds {name} fields in a text and puts a table row's values in their place. MergeFieldsOf and
 * Filled share one scanner, ForEachField, so the fields that are listed are the ones that get
 * filled. Inserted values are not scanned again, so braces inside a value stay plain text. Subject
 * and body differ in how they treat line breaks in a value: blanks in the subject, new lines in
 * the body.
 */
#include "app/recipients/MergeFields.h"

#include <functional>
#include <set>

#include "app/recipients/TextKey.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

// One field of a text: where it stands, braces included, and its name.
struct Field {
    size_t from;
    size_t to;
    std::string name;
};

// Calls use for every field of the text, in order.
void ForEachField(std::string_view text, const std::function<void(const Field&)>& use) {
    for (size_t open = text.find('{'); open != std::string_view::npos;) {
        const size_t end = text.find_first_of("{}\r\n", open + 1);
        if (end == std::string_view::npos) return;
        // A line break or another "{" before the "}" makes the open brace plain text: in "{a {b}"
        // only "{b}" is a field.
        if (text[end] != '}') {
            open = text.find('{', end);
            continue;
        }
        // Blanks inside the braces don't count, and "{}" is no field and stays in the text.
        const std::string name = Trim(text.substr(open + 1, end - open - 1));
        if (!name.empty()) use(Field{open, end + 1, name});
        open = text.find('{', end + 1);
    }
}

std::string Filled(std::string_view text, const TRecipientTable& table, const TTableRow& row,
                   const std::function<std::string(const std::string&)>& shape) {
    std::string filled;
    size_t done = 0;
    ForEachField(text, [&](const Field& field) {
        const size_t column = table.ColumnOf(field.name);
        // Leaving done where it is keeps an unknown field in the text, braces included; the next
        // append copies it.
        if (column == TRecipientTable::npos) return;
        filled.append(text.substr(done, field.from - done));
        filled += shape(row.Values[column]);
        done = field.to;
    });
    filled.append(text.substr(done));
    return filled;
}

std::string AsIs(const std::string& value) { return value; }

// CR LF, CR and LF each become one blank.
std::string OnOneLine(const std::string& value) {
    std::string line;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        line += value[i] == '\r' || value[i] == '\n' ? ' ' : value[i];
    }
    return line;
}

// The lines of a text split at CR LF, CR and LF.
void AppendLines(const std::string& text, std::vector<std::string>& lines) {
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        // A moved-from string has no guaranteed content, hence the clear.
        lines.push_back(std::move(line));
        line.clear();
    }
    // The last piece is added even when empty: "" gives one empty line, and "a\n" gives "a" and
    // "".
    lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> MergeFieldsOf(std::string_view text) {
    std::vector<std::string> names;
    std::set<std::string> keys;
    ForEachField(text, [&](const Field& field) {
        // Spellings with the same FieldKey count as one field, listed as first written.
        if (keys.insert(FieldKey(field.name)).second) names.push_back(field.name);
    });
    return names;
}

std::string FillMergeFields(std::string_view text, const TRecipientTable& table, const TTableRow& row) {
    return Filled(text, table, row, AsIs);
}

std::string FillSubject(std::string_view subject, const TRecipientTable& table, const TTableRow& row) {
    return Filled(subject, table, row, OnOneLine);
}

std::vector<std::string> FillBodyLines(const std::vector<std::string>& lines, const TRecipientTable& table,
                                       const TTableRow& row) {
    std::vector<std::string> filled;
    // Split only after filling, so a value with a line break becomes separate body lines.
    for (const std::string& line : lines) AppendLines(FillMergeFields(line, table, row), filled);
    return filled;
}
