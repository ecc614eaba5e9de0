/*
 * Lets text held in memory pass through the stream-based encoders: a read-only stream walks over
 * borrowed bytes, and the text helpers wrap a string in it and ask for everything up to the end.
 */
#include "coders/IdCoder.h"

#include <algorithm>
#include <cstring>

using namespace platform;

void TIdReadMemoryStream::SetPointer(const void* memory, int64_t size) {
    memory_ = static_cast<const char*>(memory);
    size_ = size;
    position_ = 0;
}

int64_t TIdReadMemoryStream::Read(void* buffer, int64_t count) {
    // Seek allows a position beyond the end; the inner max then makes the remainder 0, so the read
    // answers 0 rather than a negative count.
    const int64_t n = std::clamp<int64_t>(count, 0, std::max<int64_t>(0, size_ - position_));
    if (n > 0) std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TIdReadMemoryStream::Write(const void*, int64_t) { return 0; }

int64_t TIdReadMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case soBeginning: position_ = offset; break;
        case soCurrent: position_ += offset; break;
        case soEnd: position_ = size_ + offset; break;
    }
    position_ = std::max<int64_t>(0, position_);
    return position_;
}

std::string TIdEncoder::EncodeText(const std::string& text) {
    TIdReadMemoryStream stream(text.data(), static_cast<int64_t>(text.size()));
    return EncodeFromStream(stream, kIdEncodeAll);
}

std::string TIdEncoder::EncodeTextOnce(TIdEncoderClass encoderClass, const std::string& text) {
    const std::unique_ptr<TIdEncoder> encoder = encoderClass();
    return encoder->EncodeText(text);
}
