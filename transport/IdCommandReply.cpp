/*
 * Collects the lines of one numeric reply from a caller's line source and passes them to the reply
 * record in a single step. The first line decides whether more are read, and its code decides
 * which later line ends the reply. An exception from the source or from the bounds leaves before
 * the record is touched.
 */
#include "transport/IdCommandReply.h"

#include <algorithm>

#include "platform/SysUtils.h"
#include "platform/TStrings.h"
#include "transport/IdException.h"
#include "transport/IdResourceStrings.h"

using namespace platform;

namespace {

const std::string kCRLF = "\r\n";

// What one reply has used of its bounds so far.
struct TReplyBudget {
    int lines = 0;
    int64_t bytes = 0;
};

// The next non-blank reply line, trimmed, counted against the budget (the
// terminator removed by the source counts as one byte).
std::string ReceiveReplyLine(const TIdCommandReply::TLineSource& receiveLine, TReplyBudget& budget) {
    for (;;) {
        const std::string raw = receiveLine();
        budget.bytes += static_cast<int64_t>(raw.size()) + 1;
        if (++budget.lines > TIdCommandReply::kMaxReplyLines || budget.bytes > TIdCommandReply::kMaxReplyBytes)
            throw EIdReplyTooLong(Format(RSReplyTooLong, TIdCommandReply::kMaxReplyLines,
                                         TIdCommandReply::kMaxReplyBytes));
        std::string line = Trim(raw);
        if (!line.empty()) return line;
    }
}

}  // namespace

void TIdCommandReply::ReadReply(const TLineSource& receiveLine, TIdRFCReply& reply) {
    TReplyBudget budget;
    TStringList lines;
    std::string line = ReceiveReplyLine(receiveLine, budget);
    lines.Add(line);
    if (TIdRFCReply::OpensMultiLineReply(line)) {
        // Copied because line is overwritten in the loop; "250-First" gives "250".
        const std::string openingCode = line.substr(0, 3);
        do {
            line = ReceiveReplyLine(receiveLine, budget);
            lines.Add(line);
        } while (!TIdRFCReply::EndsMultiLineReply(line, openingCode));
    }
    reply.ParseReplyLines(lines);
}

bool TIdCommandReply::Accepts(const TIdReplyCodes& accepted, int16_t code) {
    // An empty list stands for no restriction, so it accepts any code.
    return accepted.empty() || std::find(accepted.begin(), accepted.end(), code) != accepted.end();
}

std::string TIdCommandReply::ErrorText(const TIdRFCReply& reply) {
    std::string text;
    const TStrings& lines = reply.Text();
    for (int i = 0; i < lines.Count(); ++i) text += lines[i] + kCRLF;
    return text;
}
