// Quoted-printable (RFC 2045): printable ASCII passes as itself, other
// bytes become "=" and two uppercase hexadecimal digits, and lines longer
// than 72 characters are cut by soft line breaks ("=" at the line end).
//
// The encoder keeps the input's own CR LF where they stand, escapes a blank
// before a line end and a "." that would start an output line (so no line
// ever begins with a dot), and reads through a fixed 8192-byte buffer. The
// decoder takes one text (in practice one line with its CR LF) at a time and
// never reports malformed input: a "=" without hexadecimal digits is
// dropped, a single digit is a value of its own.
#pragma once

#include <string_view>

#include "coders/IdCoder.h"

// The digits of an escape ("=" and two of them), uppercase as written.
constexpr std::string_view kIdHexDigits = "0123456789ABCDEF";
// The value of a hexadecimal digit of either case; -1 for any other character.
int IdHexDigitValue(char c);

class TIdEncoderQuotedPrintable : public TIdEncoder {
public:
    explicit TIdEncoderQuotedPrintable(platform::TComponent* owner = nullptr) : TIdEncoder(owner) {}

    // Any count is accepted; kIdEncodeAll means the rest of the stream.
    std::string EncodeFromStream(platform::TStream& source, int64_t count) override;

    std::string ClassName() const override { return "TIdEncoderQuotedPrintable"; }
};

class TIdDecoderQuotedPrintable : public TIdDecoder {
public:
    explicit TIdDecoderQuotedPrintable(platform::TComponent* owner = nullptr) : TIdDecoder(owner) {}

    void DecodeIntoStream(const std::string& text, platform::TStream& destination) override;

    std::string ClassName() const override { return "TIdDecoderQuotedPrintable"; }
};
