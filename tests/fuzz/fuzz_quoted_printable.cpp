// Quoted-printable: the decoder on any text, and text encoded line by line
// (as the message writer encodes body lines) read back whole and through
// the MIME part reader's line path (as the message reader reads it, each
// line's leading dot doubled on the way as over SMTP).
//
// Properties: decoding never writes more bytes than the text holds; every
// encoded line is at most 76 characters long; lines of any bytes come
// back exactly.
#include <sstream>

#include "FuzzSupport.h"
#include "coders/IdCoderQuotedPrintable.h"
#include "message/IdMessageCoderMIME.h"
#include "platform/TStream.h"

namespace {

std::string Decoded(const std::string& text) {
    TIdDecoderQuotedPrintable decoder;
    platform::TStringStream out;
    decoder.DecodeIntoStream(text, out);
    return out.DataString();
}

// The encoded text's lines as a part reader gets them: split at CR LF, a
// leading dot doubled as on a dot-terminated connection.
std::string ReadAsPartBody(const std::string& encoded) {
    platform::TStringStream out;
    TIdPartBodyWriter body(out, "quoted-printable");
    size_t start = 0;
    for (size_t end; (end = encoded.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string line = encoded.substr(start, end - start);
        fuzz::Check(line.size() <= 76, "an encoded line longer than 76 characters");
        if (!line.empty() && line[0] == '.') line.insert(0, 1, '.');
        body.WriteLine(line);
    }
    body.EndAtMessageEnd();
    return out.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(fuzz::AsText(data, size));
    fuzz::Check(Decoded(input).size() <= input.size(), "decoding wrote more than the text holds");

    // Lines of any bytes but line ends, each encoded with its CR LF.
    std::string original;
    std::string encoded;
    std::istringstream lines(input);
    for (std::string line; std::getline(lines, line);) {
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        original += line + "\r\n";
        encoded += TIdEncoder::EncodeTextOnce<TIdEncoderQuotedPrintable>(line + "\r\n");
    }
    fuzz::Check(Decoded(encoded) == original, "the encoded lines did not decode back");
    fuzz::Check(ReadAsPartBody(encoded) == original, "the encoded lines did not read back as a part body");
    return 0;
}
