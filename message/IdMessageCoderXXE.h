// The xxencode message-part encoder: the uuencode framing with the xxencode
// table (full data lines start with "h", the zero-length line is "+").
#pragma once

#include "coders/IdCoderXXE.h"
#include "message/IdMessageCoderUUE.h"

class TIdMessageEncoderXXE : public TIdMessageEncoderUUEBase {
public:
    explicit TIdMessageEncoderXXE(platform::TComponent* owner = nullptr);
    std::string ClassName() const override { return "TIdMessageEncoderXXE"; }
};

class TIdMessageEncoderInfoXXE : public TIdMessageEncoderInfo {
public:
    TIdMessageEncoderInfoXXE();
};

// Appends the "XXE" entry to the encoder registry.
void RegisterMessageEncoderXXE();
