// Header words: DecodeHeaderText on any text, and encoded words made by
// EncodeHeaderText read back.
//
// Properties: decoding never raises; a text without "=?" comes back as it
// is (NUL bytes too); and a text encoded with "=" and "?" counted as
// specials (so nothing in it can pass for an encoded word) decodes to
// itself, in both forms, however long: nothing is decoded twice and no
// byte is lost.
#include "FuzzSupport.h"
#include "coders/IdCoderHeader.h"
#include "platform/Charsets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t setting = fuzz::TakeByte(data, size);
    const std::string text(fuzz::AsText(data, size));

    const std::string decoded = DecodeHeaderText(text);
    if (text.find("=?") == std::string::npos) fuzz::Check(decoded == text, "a text without encoded words changed");

    // Encoded words carry bytes, not characters: the round trip holds for
    // UTF-8 text, which the encoder never splits inside a character.
    std::string ignored;
    if (!platform::ConvertCharset("UTF-8", "UTF-16LE", text, ignored)) return 0;
    const char letter = (setting & 1) ? 'B' : 'Q';
    const std::string encoded = EncodeHeaderText(text, "=?", letter, "UTF-8", bit8);
    fuzz::Check(DecodeHeaderText(encoded) == text, std::string("the ") + letter + " words did not read back");
    return 0;
}
