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
#include "message/IdMessageCoder.h"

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
// names the file, the data lines follow up to the "end" line.
//
// A "begin" line alone does not make a file: ordinary text can start with
// "begin 100 metres ...". ReadPartHeader reads the first data line and
// takes it for the scheme whose table it fits: its length character
// announces as many bytes as the characters after it carry, and every
// character is one of the table's (a blank counts as the grave accent in
// uuencode). A first line "end" is an empty file. A line that fits neither
// scheme means no file: the reader is NotAPart and gives that line back.
//
// A message may end (".") inside the file: the part ends there and the end of
// the message is reported.
class TIdMessageDecoderUUE : public TIdMessageDecoder {
public:
    explicit TIdMessageDecoderUUE(TIdMessage& message);
    ~TIdMessageDecoderUUE() override;

    // Reads the first data line and chooses the scheme by it (above).
    void ReadPartHeader() override;
    // Decodes the data lines up to "end"; answers no next reader. Without
    // ReadPartHeader the first data line is read here, and one that fits
    // neither scheme raises EIdException "Unrecognized UUE encoding scheme.".
    std::unique_ptr<TIdMessageDecoder> ReadPartBody(platform::TStream& destination, bool& endOfMessage) override;
    std::string ClassName() const override { return "TIdMessageDecoderUUE"; }

private:
    // The next data line with a doubled leading dot undoubled; false at the
    // end of the message. raw is the line as it came.
    bool NextDataLine(std::string& line, std::string& raw);
    // Reads the first data line and chooses its decoder; false when none fits.
    bool TakeFirstLine(std::string& raw);

    bool firstLineRead_ = false;
    bool endOfMessage_ = false;
    bool sourceEnded_ = false;
    bool emptyFile_ = false;
    std::string firstLine_;
    std::unique_ptr<TIdDecoderUUEBase> decoder_;
};

// Recognises 'begin <mode> <file name>' with a three-digit positive mode.
class TIdMessageDecoderInfoUUE : public TIdMessageDecoderInfo {
public:
    std::unique_ptr<TIdMessageDecoder> RecognizeStart(TIdMessage& message, const std::string& line) override;
};

// Appends the "UUE" recogniser to the reader registry.
void RegisterMessageDecoderUUE();
