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

// ---- Uuencode part reader ----------------------------------------------------
//
// Reads a uuencoded or xxencoded file from a message body: the "begin" line
// names the file, the data lines follow up to the "end" line. The first data
// line tells the two apart ("M" for uuencode, "h" for xxencode when it is a
// full line; a shorter one by the characters of its length).
//
// A message may end (".") inside the file: the part ends there and the end of
// the message is reported. An empty first data line ends the part with no
// content; the lines after it belong to the message body again.

class TIdMessageDecoderUUE : public TIdMessageDecoder {
public:
    using TIdMessageDecoder::TIdMessageDecoder;

    // Decodes the data lines up to "end"; answers no next reader. Raises
    // EIdException "Unrecognized UUE encoding scheme." when the first data
    // line belongs to neither encoding.
    std::unique_ptr<TIdMessageDecoder> ReadPartBody(platform::TStream& destination, bool& endOfMessage) override;

    std::string ClassName() const override { return "TIdMessageDecoderUUE"; }
};

// Recognises 'begin <mode> <file name>' with a three-digit positive mode.
class TIdMessageDecoderInfoUUE : public TIdMessageDecoderInfo {
public:
    std::unique_ptr<TIdMessageDecoder> RecognizeStart(TIdMessage& message, const std::string& line) override;
};

// Appends the "UUE" recogniser to the reader registry.
void RegisterMessageDecoderUUE();
