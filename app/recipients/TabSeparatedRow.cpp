/*
 * Reads the row in one pass, inside or outside quotes, always adding to the last field; an empty
 * row gives one empty field.
 */
#include "app/recipients/TabSeparatedRow.h"

#include "platform/SysUtils.h"

using namespace platform;

std::vector<std::string> TabSeparatedFields(std::string_view row) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted) {
            if (c != '"') {
                fields.back() += c;
            } else if (i + 1 < row.size() && row[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '\t') {
            fields.emplace_back();
        } else if (c == '"' && Trim(fields.back()).empty()) {
            fields.back().clear();
            quoted = true;
        } else {
            fields.back() += c;
        }
    }
    for (std::string& field : fields) field = Trim(field);
    return fields;
}
