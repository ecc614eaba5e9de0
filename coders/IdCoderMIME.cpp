#include "coders/IdCoderMIME.h"

TIdEncoderMIME::TIdEncoderMIME(platform::TComponent* owner) : TIdEncoder3to4(owner) {
    SetCodingTable(kIdBase64Alphabet);
    SetFillChar('=');
}

TIdDecoderMIME::TIdDecoderMIME(platform::TComponent* owner) : TIdDecoder4to3(owner) {
    SetDecodeTable(MIMEDecodeTable());
    SetFillChar('=');
}

const TIdDecodeTable& MIMEDecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable built;
        BuildDecodeTable(kIdBase64Alphabet, built);
        return built;
    }();
    return table;
}

void InitializeIdCoderMIME() { MIMEDecodeTable(); }
