// The two shapes every content coder has: an encoder reads bytes from a
// stream and answers text, a decoder takes text and writes the bytes it
// stands for into a stream. Encoders and decoders are components; they keep
// no state between calls besides their settings.
//
// TIdReadMemoryStream is a read-only stream over bytes held elsewhere, so a
// text can be encoded without copying it; the text must stay unchanged while
// the stream is in use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/TStream.h"
#include "transport/IdBaseComponent.h"

// The byte count that means "everything up to the end of the stream".
constexpr int64_t kIdEncodeAll = 2147483647;

class TIdReadMemoryStream : public platform::TStream {
public:
    TIdReadMemoryStream() = default;
    TIdReadMemoryStream(const void* memory, int64_t size) { SetPointer(memory, size); }

    // Views size bytes at memory; the position goes back to 0.
    void SetPointer(const void* memory, int64_t size);

    int64_t Read(void* buffer, int64_t count) override;
    // Stores nothing: a write reports 0 bytes written.
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
    int64_t Size() override { return size_; }

private:
    const char* memory_ = nullptr;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

class TIdEncoder;

// An encoder class: makes an encoder of that class with no owner.
using TIdEncoderClass = std::unique_ptr<TIdEncoder> (*)();

template <class EncoderType>
std::unique_ptr<TIdEncoder> NewEncoder() {
    return std::make_unique<EncoderType>();
}

class TIdEncoder : public TIdBaseComponent {
public:
    explicit TIdEncoder(platform::TComponent* owner = nullptr) : TIdBaseComponent(owner) {}

    // Encodes up to count bytes from the source's position (kIdEncodeAll: to
    // the end); the position advances by the bytes consumed. Never inserts
    // line breaks of its own.
    virtual std::string EncodeFromStream(platform::TStream& source, int64_t count) = 0;

    // Encodes all bytes of text into one unbroken text.
    std::string EncodeText(const std::string& text);

    // Makes an encoder of the given class, encodes text with it and destroys
    // it again, also when encoding fails.
    static std::string EncodeTextOnce(TIdEncoderClass encoderClass, const std::string& text);
    template <class EncoderType>
    static std::string EncodeTextOnce(const std::string& text) {
        return EncodeTextOnce(&NewEncoder<EncoderType>, text);
    }

    std::string ClassName() const override { return "TIdEncoder"; }
};

class TIdDecoder : public TIdBaseComponent {
public:
    explicit TIdDecoder(platform::TComponent* owner = nullptr) : TIdBaseComponent(owner) {}

    // Decodes the whole text and writes the bytes to destination.
    virtual void DecodeIntoStream(const std::string& text, platform::TStream& destination) = 0;

    std::string ClassName() const override { return "TIdDecoder"; }
};
