// Xxencode lines: the uuencode line format over the table
// "+-0-9A-Za-z", which survives character-set translation better.
//
// The decode table is built once: InitializeIdCoderXXE builds it at program
// start, and the first decoder builds it when start-up did not.
#pragma once

#include <string_view>

#include "coders/IdCoderUUE.h"

constexpr std::string_view kIdXXECodingTable = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

class TIdEncoderXXE : public TIdEncoderUUEBase {
public:
    explicit TIdEncoderXXE(platform::TComponent* owner = nullptr);
    std::string ClassName() const override { return "TIdEncoderXXE"; }
};

class TIdDecoderXXE : public TIdDecoderUUEBase {
public:
    explicit TIdDecoderXXE(platform::TComponent* owner = nullptr);
    std::string ClassName() const override { return "TIdDecoderXXE"; }
};

const TIdDecodeTable& XXEDecodeTable();
void InitializeIdCoderXXE();
