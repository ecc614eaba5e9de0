/*
 * Turns what the server sends into one current line and a cursor over it. NextResponse loads the
 * line; the token methods then consume it from left to right and throw when it doesn't fit. A line
 * ending in a literal's length, such as "{5}", is followed by that many raw bytes and then by
 * another line, so one response may span several lines while the caller keeps parsing. A caller
 * must finish a response, literals included, before asking for the next.
 */
#include "imap/IdIMAPResponseReader.h"

#include <algorithm>
#include <vector>

#include "platform/SysUtils.h"
#include "transport/IdResourceStrings.h"

using namespace platform;

namespace {

// A literal is read and passed on in slices of this size.
constexpr uint64_t kLiteralSlice = 65536;
// The widest number a response may carry: 19 digits always fit in 64 bits.
constexpr size_t kLongestNumber = 19;
// How much of a bad line an error shows.
constexpr size_t kShownLine = 100;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The line as an error may show it: control bytes as blanks, cut short.
std::string Shown(const std::string& line) {
    std::string shown = line.substr(0, kShownLine);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    }
    return line.size() > kShownLine ? shown + "..." : shown;
}

}  // namespace

void TIdIMAPResponseReader::NextResponse() {
    CheckDeadline();
    ReadLine();
}

// Loads a line and notes where its closing literal marker begins, without reading the literal yet.
// A split line is only a piece of a longer one, so a "}" at its end proves nothing.
void TIdIMAPResponseReader::ReadLine() {
    line_ = connection_.ReceiveLine("\n");
    split_ = connection_.LastLineSplit();
    pos_ = 0;
    literalAt_ = std::string::npos;
    if (split_ || line_.empty() || line_.back() != '}') return;
    const size_t open = line_.rfind('{');
    if (open == std::string::npos) return;
    size_t end = line_.size() - 1;
    if (end > open + 1 && line_[end - 1] == '+') --end;  // the non-synchronising form
    // "{}" and "{+}" hold no digits and stay ordinary text.
    if (end == open + 1) return;
    for (size_t i = open + 1; i < end; ++i) {
        if (!IsDigit(line_[i])) return;
    }
    literalAt_ = open;
}

void TIdIMAPResponseReader::Malformed(const std::string& what) const {
    throw EIdIMAPProtocolError("The server's answer is not valid IMAP (" + what + "): " + Shown(line_));
}

// Pieces are cut by length, not at words: a UID 12345 may arrive as "123" and "45", so the
// callback has to join them.
void TIdIMAPResponseReader::LongLinePieces(const std::function<void(const std::string&)>& each) {
    each(line_.substr(std::min(pos_, line_.size())));
    pos_ = line_.size();
    while (split_) {
        CheckDeadline();
        ReadLine();
        each(line_);
        pos_ = line_.size();
    }
    literalAt_ = std::string::npos;
}

// A server that never stops sending never lets a read wait: the step's
// deadline is checked between slices too.
void TIdIMAPResponseReader::CheckDeadline() const {
    if (connection_.Deadline().Passed()) throw EIdReadTimeout(RSReadTimeout);
}

void TIdIMAPResponseReader::SkipBlanks() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
}

bool TIdIMAPResponseReader::AtEnd() {
    SkipBlanks();
    return pos_ >= line_.size();
}

char TIdIMAPResponseReader::Peek() {
    SkipBlanks();
    return pos_ < line_.size() ? line_[pos_] : '\0';
}

void TIdIMAPResponseReader::Expect(char c) {
    if (Peek() != c) Malformed(std::string("\"") + c + "\" expected");
    ++pos_;
}

// With sections set, "BODY[HEADER.FIELDS (DATE)]" is one word despite its blank and parentheses;
// without it the word ends at the blank.
std::string TIdIMAPResponseReader::Atom(bool sections) {
    SkipBlanks();
    const size_t start = pos_;
    while (pos_ < line_.size()) {
        const char c = line_[pos_];
        if (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{' || static_cast<unsigned char>(c) < 32) break;
        if (c == '[' && sections) {
            const size_t close = line_.find(']', pos_);
            if (close == std::string::npos) Malformed("unclosed section");
            pos_ = close + 1;
            continue;
        }
        ++pos_;
    }
    // An empty word must raise, or SkipValue would loop forever on a byte that no word may hold.
    if (pos_ == start) Malformed("a word was expected");
    return line_.substr(start, pos_ - start);
}

uint64_t TIdIMAPResponseReader::Number() {
    SkipBlanks();
    const size_t start = pos_;
    while (pos_ < line_.size() && IsDigit(line_[pos_])) ++pos_;
    if (pos_ == start) Malformed("a number was expected");
    if (pos_ - start > kLongestNumber) Malformed("a number too large");
    return std::stoull(line_.substr(start, pos_ - start));
}

// Compares the exact position, so blanks before the marker must be skipped first, as Peek does.
bool TIdIMAPResponseReader::AtLiteral() const { return literalAt_ != std::string::npos && pos_ == literalAt_; }

// Needs literalAt_ set. Returns the announced size, even when keep lets less through: of 100000
// bytes with keep 70000, the first slice writes 65536, the second reads 34464 and writes 4464.
uint64_t TIdIMAPResponseReader::TakeLiteral(TStream* destination, uint64_t keep) {
    const std::string digits = line_.substr(literalAt_ + 1, line_.find_first_of("+}", literalAt_) - literalAt_ - 1);
    if (digits.size() > kLongestNumber) Malformed("a literal too large");
    const uint64_t size = std::stoull(digits);
    // A limit of 0 means none.
    if (maxLiteral_ > 0 && size > maxLiteral_) {
        throw EIdIMAPProtocolError(Format("The server announced %llu bytes of data, more than the %llu allowed.",
                                          static_cast<unsigned long long>(size),
                                          static_cast<unsigned long long>(maxLiteral_)));
    }
    std::vector<char> slice(static_cast<size_t>(std::min(size, kLiteralSlice)));
    uint64_t done = 0;
    while (done < size) {
        CheckDeadline();
        const uint64_t count = std::min(size - done, kLiteralSlice);
        connection_.ReceiveBytes(slice.data(), static_cast<int>(count));
        if (destination && done < keep) destination->WriteBuffer(slice.data(), static_cast<int64_t>(std::min(count, keep - done)));
        done += count;
    }
    // The response goes on after the literal, often with just ")"; the cursor restarts at 0 there.
    ReadLine();
    if (split_) Malformed("a line too long");
    return size;
}

// NIL and an empty string both give 0 and write nothing.
uint64_t TIdIMAPResponseReader::String(TStream* destination, uint64_t keep) {
    const char c = Peek();
    if (AtLiteral()) return TakeLiteral(destination, keep);
    if (c == '"') {
        std::string text;
        for (++pos_;; ++pos_) {
            if (pos_ >= line_.size()) Malformed("an unterminated quoted string");
            char d = line_[pos_];
            if (d == '"') break;
            // A backslash makes the next byte plain text, so an escaped quote doesn't end the
            // string.
            if (d == '\\' && pos_ + 1 < line_.size()) d = line_[++pos_];
            text += d;
        }
        ++pos_;
        if (destination && keep > 0) {
            destination->WriteBuffer(text.data(), static_cast<int64_t>(std::min<uint64_t>(text.size(), keep)));
        }
        return text.size();
    }
    if (SameText(Atom(), "NIL")) return 0;
    Malformed("a string was expected");
}

// Leaves literalAt_ set, so SkipRest can still read a literal announced at the end of this text.
std::string TIdIMAPResponseReader::RestOfLine() {
    SkipBlanks();
    std::string rest = line_.substr(std::min(pos_, line_.size()));
    pos_ = line_.size();
    return rest;
}

// Lists are counted, not recursed into: a server may nest them as deep as
// its lines and literals allow, and the stack must not follow.
void TIdIMAPResponseReader::SkipValue() {
    // For "(A (B) NIL) X" the depth runs 1, 2, 1, 0 and the cursor stops before X. It outlives a
    // literal inside the list, which replaces the line.
    uint64_t depth = 0;
    do {
        const char c = Peek();
        if (c == '(') {
            ++pos_;
            ++depth;
        } else if (c == ')' && depth > 0) {
            ++pos_;
            --depth;
        } else if (depth > 0 && AtEnd()) {
            Malformed("an unclosed list");
        } else if (c == '"' || AtLiteral()) {
            String(nullptr);
        } else {
            Atom(true);
        }
    } while (depth > 0);
}

void TIdIMAPResponseReader::SkipRest() {
    if (split_) Malformed("a line too long");
    // Each literal brings a new line that may announce another. Left unread, its bytes would be
    // parsed as the next response.
    while (literalAt_ != std::string::npos) {
        pos_ = literalAt_;
        TakeLiteral(nullptr, 0);
    }
    pos_ = line_.size();
}
