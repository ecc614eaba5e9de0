#include "smtp/IdSMTPDataStream.h"

using namespace platform;

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kDot = '.';

}  // namespace

int64_t TIdSMTPDataStream::Read(void*, int64_t) { return 0; }

int64_t TIdSMTPDataStream::Seek(int64_t, TSeekOrigin) { return -1; }

int64_t TIdSMTPDataStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const char* bytes = static_cast<const char*>(buffer);
    std::string out;
    // A line end may grow by one byte, a line-leading dot by one.
    out.reserve(static_cast<size_t>(count) + static_cast<size_t>(count) / 8 + 2);
    int64_t i = 0;
    while (i < count) {
        if (pendingCR_) {
            // The CR of a CR LF, or a lone CR: a line end either way.
            pendingCR_ = false;
            AppendLineEnd(out);
            if (bytes[i] == kLF) {
                ++i;
                continue;
            }
        }
        // A run of line text, then the line end that stops it.
        int64_t end = i;
        while (end < count && bytes[end] != kCR && bytes[end] != kLF) ++end;
        if (end > i) {
            if (atLineStart_ && bytes[i] == kDot) out += kDot;
            out.append(bytes + i, static_cast<size_t>(end - i));
            atLineStart_ = false;
        }
        if (end < count) {
            if (bytes[end] == kCR) pendingCR_ = true;
            else AppendLineEnd(out);
            ++end;
        }
        i = end;
    }
    if (!out.empty()) destination_.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
    return count;
}

void TIdSMTPDataStream::EndLastLine() {
    std::string out;
    if (pendingCR_ || !atLineStart_) AppendLineEnd(out);
    pendingCR_ = false;
    if (!out.empty()) destination_.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

void TIdSMTPDataStream::AppendLineEnd(std::string& out) {
    out += kCR;
    out += kLF;
    atLineStart_ = true;
}
