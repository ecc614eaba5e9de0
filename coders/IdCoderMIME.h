// Base64 (RFC 2045): the encoder and decoder over the standard alphabet
// with "=" as fill character. The encoder never breaks lines; callers that
// need 76-character lines encode 57-byte slices.
//
// TIdBase64LineDecoder is the lenient reading of message bodies.
//
// The decode table is built once: InitializeIdCoderMIME builds it at
// program start, and the first decoder builds it when start-up did not.
#pragma once

#include <string_view>

#include "coders/IdCoder3to4.h"

constexpr std::string_view kIdBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

class TIdEncoderMIME : public TIdEncoder3to4 {
public:
    explicit TIdEncoderMIME(platform::TComponent* owner = nullptr);
    std::string ClassName() const override { return "TIdEncoderMIME"; }
};

class TIdDecoderMIME : public TIdDecoder4to3 {
public:
    explicit TIdDecoderMIME(platform::TComponent* owner = nullptr);
    std::string ClassName() const override { return "TIdDecoderMIME"; }
};

// Base64 text of a message body, given line by line, decoded as far as it
// goes: characters outside the alphabet (blanks, stray line ends) are
// skipped, a group of four may continue on the next line, and "=" closes
// the group it stands in, so a line of any length decodes. Finish writes
// what an unclosed last group holds (two characters give one byte, three
// give two; one gives nothing).
class TIdBase64LineDecoder {
public:
    void DecodeLine(std::string_view line, platform::TStream& destination);
    void Finish(platform::TStream& destination);

private:
    // Writes the bytes of the open group and starts a new one.
    void CloseGroup(std::string& bytes);

    uint32_t bits_ = 0;
    int held_ = 0;  // characters of the open group
};

const TIdDecodeTable& MIMEDecodeTable();
void InitializeIdCoderMIME();
