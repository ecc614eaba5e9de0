/*
 * Supplies the xxencode alphabet to the shared uuencode line coders; the constructors install it,
 * and the decode table is a function-local static built by the first call that asks for it.
 */
#include "coders/IdCoderXXE.h"

using namespace platform;

TIdEncoderXXE::TIdEncoderXXE(TComponent* owner) : TIdEncoderUUEBase(owner) {
    SetCodingTable(kIdXXECodingTable);
    SetFillChar(kIdXXECodingTable[0]);
}

TIdDecoderXXE::TIdDecoderXXE(TComponent* owner) : TIdDecoderUUEBase(owner) { UseTable(XXEDecodeTable()); }

const TIdDecodeTable& XXEDecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable built;
        BuildDecodeTable(kIdXXECodingTable, built);
        return built;
    }();
    return table;
}

void InitializeIdCoderXXE() { XXEDecodeTable(); }
