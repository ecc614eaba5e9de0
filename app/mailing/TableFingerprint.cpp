/*
 * Turns a recipient table into one string for the columns and one per row, with a length before
 * each part.
 */
#include "app/mailing/TableFingerprint.h"

#include "platform/SysUtils.h"

using namespace platform;

namespace {

// A part that cannot run into the next: its length, ":" and its bytes.
std::string Part(const std::string& text) { return IntToStr(static_cast<int64_t>(text.size())) + ":" + text; }

}  // namespace

std::vector<std::string> TableFingerprintEntries(const TRecipientTable& table) {
    std::string header = "\ntable" + Part(IntToStr(static_cast<int64_t>(table.AddressColumn())));
    for (const std::string& column : table.Columns()) header += Part(column);
    std::vector<std::string> entries{header};
    for (const TTableRow& row : table.Rows()) {
        std::string entry = "\nrow" + Part(IntToStr(row.Line)) + Part(IntToStr(static_cast<int64_t>(row.Extra.size())));
        for (const std::string& value : row.Values) entry += Part(value);
        for (const std::string& cell : row.Extra) entry += Part(cell);
        entries.push_back(entry);
    }
    return entries;
}
