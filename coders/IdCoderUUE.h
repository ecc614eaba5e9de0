// Uuencode lines, and the bases shared with xxencode.
//
// An encoded line is a length character (the coding table's character for
// the number of bytes on the line) followed by the 3-to-4 text of those
// bytes; a full line holds 45 bytes. The line encoder fills with the
// table's first character (the value 0); the line decoder writes the number
// of bytes its first character announces, but never more than the line's
// characters carry, and uses "~" (in neither table) as its fill.
// The uuencode decoder also reads blanks as grave accents, as older
// encoders wrote them.
//
// The decode table is built once: InitializeIdCoderUUE builds it at program
// start, and the first decoder builds it when start-up did not.
#pragma once

#include <string_view>

#include "coders/IdCoder3to4.h"

// The grave accent, then the characters "!" to "_" in code order.
constexpr std::string_view kIdUUECodingTable =
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";

// The most bytes a length character can announce.
constexpr int64_t kIdUUEMaxLineBytes = 63;

class TIdEncoderUUEBase : public TIdEncoder3to4 {
public:
    explicit TIdEncoderUUEBase(platform::TComponent* owner = nullptr) : TIdEncoder3to4(owner) {}

    // The length character and the 3-to-4 text of up to count bytes (at most
    // 63; more raises EIdException before anything is read).
    std::string EncodeFromStream(platform::TStream& source, int64_t count) override;

    std::string ClassName() const override { return "TIdEncoderUUEBase"; }
};

class TIdEncoderUUE : public TIdEncoderUUEBase {
public:
    explicit TIdEncoderUUE(platform::TComponent* owner = nullptr);
    std::string ClassName() const override { return "TIdEncoderUUE"; }
};

class TIdDecoderUUEBase : public TIdDecoder4to3 {
public:
    explicit TIdDecoderUUEBase(platform::TComponent* owner = nullptr) : TIdDecoder4to3(owner) {}

    // Decodes one encoded line; an empty line writes nothing.
    void DecodeIntoStream(const std::string& line, platform::TStream& destination) override;

    std::string ClassName() const override { return "TIdDecoderUUEBase"; }

protected:
    // Takes the alphabet's decode table and "~" as fill character.
    void UseTable(const TIdDecodeTable& table);

private:
    char zeroChar_ = '\0';  // a character of the value 0, for missing characters
};

class TIdDecoderUUE : public TIdDecoderUUEBase {
public:
    explicit TIdDecoderUUE(platform::TComponent* owner = nullptr);
    void DecodeIntoStream(const std::string& line, platform::TStream& destination) override;
    std::string ClassName() const override { return "TIdDecoderUUE"; }
};

const TIdDecodeTable& UUEDecodeTable();
void InitializeIdCoderUUE();
