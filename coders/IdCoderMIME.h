// Base64 (RFC 2045): the encoder and decoder over the standard alphabet
// with "=" as fill character. The encoder never breaks lines; callers that
// need 76-character lines encode 57-byte slices.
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

const TIdDecodeTable& MIMEDecodeTable();
void InitializeIdCoderMIME();
