// The uuencode message-part encoder, and the base it shares with xxencode.
//
// A part is framed as "begin <mode> <name>", data lines of 45 bytes each (a
// length character and 60 characters), the zero-length line and "end". The
// line encoder (uuencode or xxencode table) is chosen by the derived class.
// Nothing here doubles a leading dot: a data line whose length character is
// "." is written as it is; the message writer guards such lines on their way
// to a dot-terminated connection.
#pragma once

#include <memory>

#include "coders/IdCoderUUE.h"
#include "coders/IdMessageCoder.h"

class TIdMessageEncoderUUEBase : public TIdMessageEncoder {
public:
    // Bytes per data line.
    static constexpr int BytesPerLine = 45;
    // Makes the line encoder used for one part.
    using LineEncoderClass = std::unique_ptr<TIdEncoderUUEBase> (*)();

    void EncodePart(platform::TStream& source, platform::TStream& destination) override;
    std::string ClassName() const override { return "TIdMessageEncoderUUEBase"; }

protected:
    TIdMessageEncoderUUEBase(LineEncoderClass lineEncoderClass, platform::TComponent* owner);

private:
    LineEncoderClass lineEncoderClass_;
};

class TIdMessageEncoderUUE : public TIdMessageEncoderUUEBase {
public:
    explicit TIdMessageEncoderUUE(platform::TComponent* owner = nullptr);
    std::string ClassName() const override { return "TIdMessageEncoderUUE"; }
};

class TIdMessageEncoderInfoUUE : public TIdMessageEncoderInfo {
public:
    TIdMessageEncoderInfoUUE();
};

// Appends the "UUE" entry to the encoder registry.
void RegisterMessageEncoderUUE();
