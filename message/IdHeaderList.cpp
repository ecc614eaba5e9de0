#include "message/IdHeaderList.h"

#include "platform/SysUtils.h"

using namespace platform;

namespace {

constexpr std::string_view kFoldBreak = "\r\n ";
constexpr std::string_view kFoldBreakChars = "\t ,";
constexpr std::string_view kLineBreak = "\r\n";

bool StartsContinuation(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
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
    const std::string wrapped = WrapAtBreaks(line, kFoldBreak, kFoldBreakChars, foldColumn_);
    auto lines = std::make_unique<TStringList>();
    size_t start = 0;
    while (start < wrapped.size()) {
        const size_t cut = wrapped.find(kLineBreak, start);
        const size_t end = cut == std::string::npos ? wrapped.size() : cut;
        // A cut made just before a line break of the value's own leaves a piece
        // of blanks only; as a header line it would end the header block.
        const std::string piece = TrimRight(std::string_view(wrapped).substr(start, end - start));
        if (!piece.empty() || lines->Count() == 0) lines->Add(piece);
        start = cut == std::string::npos ? wrapped.size() : cut + kLineBreak.size();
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

// Positions below count from 1, as the folding rules are stated: pos is the
// character being scanned, breakPos the last place a cut may go after,
// segmentStart the first character not yet written out.
std::string WrapAtBreaks(std::string_view text, std::string_view breakString, std::string_view breakChars,
                         int width) {
    const int length = static_cast<int>(text.size());
    const int breakLength = static_cast<int>(breakString.size());
    auto at = [&](int pos) { return text[static_cast<size_t>(pos - 1)]; };
    auto isBreakChar = [&](char c) { return breakChars.find(c) != std::string_view::npos; };
    auto slice = [&](int from, int to) {  // from..to inclusive
        return text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(std::max(0, to - from + 1)));
    };

    std::string out;
    out.reserve(text.size() + text.size() / 16);
    int column = 1;
    int pos = 1;
    int segmentStart = 1;
    int breakPos = 0;
    bool inQuote = false;
    bool existingBreak = false;
    while (pos <= length) {
        const char c = at(pos);
        if (breakLength > 0 && c == breakString[0]) {
            if (!inQuote) {
                existingBreak = SameText(slice(pos, pos + breakLength - 1), breakString);
                if (existingBreak) {
                    pos += breakLength - 1;
                    breakPos = pos;
                }
            }
        } else if (isBreakChar(c)) {
            if (!inQuote) breakPos = pos;
        } else if (c == '"') {
            inQuote = !inQuote;
        }
        ++pos;
        ++column;
        if (!inQuote && (existingBreak || (column > width && breakPos > segmentStart))) {
            column = pos - breakPos;
            out += slice(segmentStart, breakPos);
            if (c != '"') {
                while (pos <= length && (isBreakChar(at(pos)) || at(pos) == '\r' || at(pos) == '\n')) ++pos;
            }
            if (!existingBreak && pos < length) out += breakString;
            ++breakPos;
            segmentStart = breakPos;
            existingBreak = false;
        }
    }
    out += slice(segmentStart, length);
    return out;
}
