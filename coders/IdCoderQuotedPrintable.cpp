#include "coders/IdCoderQuotedPrintable.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/SysUtils.h"

using namespace platform;

namespace {

constexpr size_t kReadChunk = 8192;
// An output line longer than this gets a soft line break after its last unit.
constexpr size_t kMaxLineBeforeSoftBreak = 71;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// How a byte is encoded when nothing around it matters, and the exceptions.
enum ByteKind : uint8_t { bkItself, bkEscape, bkBlank, bkDot, bkLineEnd };

constexpr std::array<ByteKind, 256> MakeByteKinds() {
    std::array<ByteKind, 256> kinds{};
    for (int b = 0; b < 256; ++b) kinds[b] = b >= 33 && b <= 126 ? bkItself : bkEscape;
    kinds['='] = bkEscape;
    kinds['\t'] = bkBlank;
    kinds[' '] = bkBlank;
    kinds['.'] = bkDot;
    kinds['\r'] = bkLineEnd;
    kinds['\n'] = bkLineEnd;
    return kinds;
}

constexpr std::array<ByteKind, 256> kByteKinds = MakeByteKinds();

// The encoder's output: segments closed by soft line breaks, joined with CR
// LF. Units are written through a cursor into space made ahead for a whole
// chunk: one byte adds at most five characters, either the CR LF that opens
// a segment and an escape (a fresh line is too short for a soft break), or
// an escape and the "=" of a soft break.
class QuotedPrintableOutput {
public:
    explicit QuotedPrintableOutput(int64_t inputSize) { out_.reserve(static_cast<size_t>(inputSize + inputSize / 4)); }

    std::string Take() {
        out_.resize(used_);
        return std::move(out_);
    }

    // Appends the units of a chunk; after is the byte that follows it, -1 at the end of the input.
    void AddChunk(const unsigned char* bytes, size_t count, int after) {
        if (out_.size() < used_ + 5 * count) out_.resize(used_ + 5 * count);
        char* cursor = out_.data() + used_;
        char* lineStart = out_.data() + lineStart_;
        for (size_t i = 0; i < count; ++i) {
            const unsigned char b = bytes[i];
            if (segmentEmpty_ && segmentClosed_) {
                *cursor++ = '\r';
                *cursor++ = '\n';
                lineStart = cursor;
            }
            const ByteKind kind = kByteKinds[b];
            bool escape = kind == bkEscape;
            if (kind == bkBlank) {
                const int next = i + 1 < count ? bytes[i + 1] : after;
                escape = next == '\r' || next == '\n';
            } else if (kind == bkDot) {
                escape = segmentEmpty_;  // a dot never starts an output line
            }
            segmentEmpty_ = false;
            if (escape) {
                cursor[0] = '=';
                cursor[1] = kIdHexDigits[b >> 4];
                cursor[2] = kIdHexDigits[b & 15];
                cursor += 3;
            } else {
                *cursor++ = static_cast<char>(b);
            }
            if (kind == bkLineEnd) {
                lineStart = cursor;
            } else if (static_cast<size_t>(cursor - lineStart) > kMaxLineBeforeSoftBreak) {
                *cursor++ = '=';
                segmentClosed_ = true;
                segmentEmpty_ = true;
            }
        }
        used_ = static_cast<size_t>(cursor - out_.data());
        lineStart_ = static_cast<size_t>(lineStart - out_.data());
    }

private:
    std::string out_;
    size_t used_ = 0;
    size_t lineStart_ = 0;
    bool segmentEmpty_ = true;
    bool segmentClosed_ = false;
};

// The text without the blanks of its trailing whitespace run; the run's CR
// and LF stay in their order.
std::string WithoutTrailingBlanks(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || IsLineEnd(text[end - 1]))) --end;
    std::string result = text.substr(0, end);
    for (size_t i = end; i < text.size(); ++i)
        if (IsLineEnd(text[i])) result += text[i];
    return result;
}

// Skips up to two CR or LF characters from position i.
size_t SkipLineEnd(const std::string& text, size_t i) {
    for (int k = 0; k < 2 && i < text.size() && IsLineEnd(text[i]); ++k) ++i;
    return i;
}

}  // namespace

int IdHexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string TIdEncoderQuotedPrintable::EncodeFromStream(TStream& source, int64_t count) {
    const int64_t available = std::max<int64_t>(0, source.Size() - source.Position());
    const int64_t n = count == kIdEncodeAll ? available : std::clamp<int64_t>(count, 0, available);
    QuotedPrintableOutput output(n);
    // Two chunks: the next one is read before the current one is encoded, so
    // a blank at a chunk's end still sees a line end after it.
    std::array<std::array<char, kReadChunk>, 2> buffers;
    char* current = buffers[0].data();
    char* next = buffers[1].data();
    int64_t remaining = n;
    auto readChunk = [&](char* chunk) -> size_t {
        if (remaining == 0) return 0;
        const int64_t got = source.Read(chunk, std::min<int64_t>(kReadChunk, remaining));
        if (got <= 0) throw EReadError("Stream read error");
        remaining -= got;
        return static_cast<size_t>(got);
    };
    size_t currentSize = readChunk(current);
    while (currentSize > 0) {
        const size_t nextSize = readChunk(next);
        output.AddChunk(reinterpret_cast<const unsigned char*>(current), currentSize,
                        nextSize > 0 ? static_cast<unsigned char>(next[0]) : -1);
        std::swap(current, next);
        currentSize = nextSize;
    }
    return output.Take();
}

void TIdDecoderQuotedPrintable::DecodeIntoStream(const std::string& text, TStream& destination) {
    const std::string s = WithoutTrailingBlanks(text);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t equals = s.find('=', i);
        if (equals == std::string::npos) {
            out.append(s, i, std::string::npos);
            break;
        }
        out.append(s, i, equals - i);
        i = equals + 1;
        if (i >= s.size()) break;
        int value = 0;
        int digits = 0;
        for (; digits < 2 && i < s.size() && IdHexDigitValue(s[i]) >= 0; ++digits, ++i)
            value = value * 16 + IdHexDigitValue(s[i]);
        if (digits == 0) {
            i = SkipLineEnd(s, i);  // a soft line break, or a stray "=" that is dropped
        } else if (value == ' ' && i < s.size() && IsLineEnd(s[i])) {
            out += " \r\n";
            i = SkipLineEnd(s, i);
        } else {
            out += static_cast<char>(value);
        }
    }
    // All bytes or an error: a destination that takes fewer must not lose them silently.
    if (!out.empty()) destination.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}
