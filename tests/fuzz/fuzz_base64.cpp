// Base64: the strict decoder and the lenient line decoder of message bodies
// on any text, and bytes encoded by the encoder read back by both.
//
// Properties: the strict decoder refuses only with its own error; the line
// decoder never writes more than the text carries; encoded bytes decode to
// themselves, and so do they when the encoded text arrives in lines of any
// length with blanks around them.
#include "FuzzSupport.h"
#include "coders/IdCoderMIME.h"
#include "platform/TStream.h"

namespace {

std::string Strict(const std::string& text) {
    TIdDecoderMIME decoder;
    platform::TStringStream out;
    decoder.DecodeIntoStream(text, out);
    return out.DataString();
}

// The text cut into lines of width characters, each with a blank after it.
std::string Lenient(std::string_view text, size_t width) {
    TIdBase64LineDecoder decoder;
    platform::TStringStream out;
    for (size_t i = 0; i < text.size(); i += width) decoder.DecodeLine(std::string(text.substr(i, width)) + " ", out);
    decoder.Finish(out);
    return out.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t width = 1 + fuzz::TakeByte(data, size) % 80;
    const std::string input(fuzz::AsText(data, size));

    fuzz::AllowingLibraryErrors([&] { Strict(input); });
    fuzz::Check(Lenient(input, width).size() <= input.size() * 3 / 4, "the line decoder wrote more than the text carries");

    const std::string encoded = TIdEncoderMIME().EncodeText(input);
    fuzz::Check(encoded.size() == 4 * ((input.size() + 2) / 3), "encoded length");
    fuzz::Check(Strict(encoded) == input, "strict round trip");
    fuzz::Check(Lenient(encoded, width) == input, "line round trip");
    return 0;
}
