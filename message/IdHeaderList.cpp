#include "message/IdHeaderList.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/SysUtils.h"

using namespace platform;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

bool StartsContinuation(const std::string& line) { return !line.empty() && IsBlank(line[0]); }

bool AllBlank(const std::string& text) { return std::all_of(text.begin(), text.end(), IsBlank); }

// The line cut at the value's own folds: a line break (CR LF, CR or LF)
// followed by a blank or tab ends a piece there, the blank starting the
// next piece; any other line break becomes a blank, and one at the very end
// goes. Pieces of blanks only are dropped: as header lines they could end
// the header block.
std::vector<std::string> SplitAtOwnFolds(std::string_view line) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (!IsLineBreak(line[i])) {
            pieces.back() += line[i];
            continue;
        }
        if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ++i;
        if (i + 1 >= line.size()) break;
        if (IsBlank(line[i + 1])) pieces.emplace_back();
        else pieces.back() += ' ';
    }
    std::vector<std::string> kept;
    for (std::string& piece : pieces) {
        if (kept.empty() || !AllBlank(piece)) kept.push_back(std::move(piece));
    }
    if (kept.size() == 1 && kept[0].empty()) kept.clear();
    return kept;
}

// The places where a piece may be cut: before a blank or tab that follows a
// character other than a blank, outside double quotes, with something other
// than blanks after it. In the first piece a cut must come after the first
// character of the value, never between the field name's colon and it.
std::vector<size_t> CutPlaces(const std::string& piece, bool first, bool& inQuote) {
    size_t earliest = 1;
    if (first) {
        const size_t colon = piece.find(':');
        if (colon != std::string::npos) earliest = colon + 2;
    }
    const size_t lastText = piece.find_last_not_of(" \t");
    std::vector<size_t> places;
    for (size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (inQuote) {
            if (c == '\\') ++i;
            else if (c == '"') inQuote = false;
        } else if (c == '"') {
            inQuote = true;
        } else if (IsBlank(c) && i >= earliest && !IsBlank(piece[i - 1]) && lastText != std::string::npos &&
                   i < lastText) {
            places.push_back(i);
        }
    }
    return places;
}

// Cuts a piece into lines of at most width characters where the cut places
// allow: at the last place that keeps the line within width, else at the
// first place after it; a piece without places stays whole.
void FoldPiece(const std::string& piece, const std::vector<size_t>& places, size_t width, TStrings& lines) {
    size_t start = 0;
    size_t next = 0;  // the first place after start
    while (piece.size() - start > width) {
        while (next < places.size() && places[next] <= start) ++next;
        if (next == places.size()) break;
        size_t cut = places[next];
        for (size_t k = next + 1; k < places.size() && places[k] - start <= width; ++k) cut = places[k];
        lines.Add(piece.substr(start, cut - start));
        start = cut;
    }
    lines.Add(piece.substr(start));
}

}  // namespace

std::string TIdHeaderList::HeaderName(int index) const {
    // Only the name is converted to capitals: the separator is found at the
    // same place either way, and a long folded value is not copied.
    if (index < 0 || index >= Count()) (void)Get(index);  // raises the list's index error
    const std::string& line = Lines()[static_cast<size_t>(index)];
    const size_t found = line.find(TrimRight(pairSeparator_));
    if (found == std::string::npos) return {};
    return caseSensitiveNames_ ? line.substr(0, found) : UpperCase(std::string_view(line).substr(0, found));
}

int TIdHeaderList::FindHeader(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(HeaderName(i), name)) return i;
    return -1;
}

// Continuation lines are appended to one growing value, so a header folded
// over many lines reads in time linear in its size.
std::string TIdHeaderList::ValueAtLine(int index) const {
    if (index < 0 || index >= Count()) return {};
    const std::vector<std::string>& lines = Lines();
    const std::string& line = lines[static_cast<size_t>(index)];
    const size_t valueStart = HeaderName(index).size() + 1;
    std::string result = valueStart < line.size() ? line.substr(valueStart) : std::string();
    if (unfoldOnRead_) {
        for (size_t i = static_cast<size_t>(index) + 1; i < lines.size() && StartsContinuation(lines[i]); ++i) {
            while (!result.empty() && static_cast<unsigned char>(result.back()) <= ' ') result.pop_back();
            result += ' ';
            result += Trim(lines[i]);
        }
    }
    return Trim(result);
}

std::string TIdHeaderList::HeaderValue(const std::string& name) const {
    return ValueAtLine(FindHeader(name));
}

void TIdHeaderList::SetHeader(const std::string& name, const std::string& value) {
    int index = FindHeader(name);
    if (!value.empty()) {
        if (index == -1) index = Add("");
        const std::string line = name + pairSeparator_ + value;
        if (foldOnWrite_) {
            DropContinuationLines(index);
            ReplaceFolded(line, index);
        } else {
            Put(index, line);
        }
    } else if (index != -1) {
        if (foldOnWrite_) DropContinuationLines(index);
        Delete(index);
    }
}

void TIdHeaderList::DropContinuationLines(int index) {
    while (index + 1 < Count() && StartsContinuation(Get(index + 1))) Delete(index + 1);
}

std::unique_ptr<TStringList> TIdHeaderList::FoldHeaderLine(const std::string& line) const {
    auto lines = std::make_unique<TStringList>();
    const size_t width = static_cast<size_t>(std::max(foldColumn_, 1));
    bool inQuote = false;
    const std::vector<std::string> pieces = SplitAtOwnFolds(line);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::vector<size_t> places = CutPlaces(pieces[i], i == 0, inQuote);
        FoldPiece(pieces[i], places, width, *lines);
    }
    return lines;
}

void TIdHeaderList::ReplaceFolded(const std::string& line, int index) {
    const std::unique_ptr<TStringList> folded = FoldHeaderLine(line);
    if (folded->Count() == 0) {
        Delete(index);
        return;
    }
    for (int i = 0; i < folded->Count() - 1; ++i) Insert(index + i, folded->Get(i));
    Put(index + folded->Count() - 1, folded->Get(folded->Count() - 1));
}

void TIdHeaderList::AddPairs(const TStrings& pairs) {
    for (int i = 0; i < pairs.Count(); ++i) {
        std::string pair = pairs.Get(i);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos) pair.replace(equals, 1, pairSeparator_);
        Add(pair);
    }
}
