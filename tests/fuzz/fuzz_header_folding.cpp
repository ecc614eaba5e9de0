// Header folding: a value set with SetHeader (folded near column 78) and
// read back with HeaderValue (continuation lines joined).
//
// Properties: folding changes no value: the physical lines joined again
// (each fold's CR LF taken out) are the line byte for byte; every line after
// the first starts with a blank or tab, none is blanks only, and the first
// holds more than the field name; read back, the value is the one set, up
// to the width of its blank runs and blanks at its ends.
#include <algorithm>

#include "FuzzSupport.h"
#include "message/IdHeaderList.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text with every run of blanks made one space and none at the ends.
std::string BlanksNormalized(const std::string& text) {
    std::string out;
    bool pendingBlank = false;
    for (const char c : text) {
        if (IsBlank(c)) {
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) out += ' ';
        pendingBlank = false;
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int column = 20 + fuzz::TakeByte(data, size) % 80;
    // A value is one line: line breaks and the bytes the list trims are no part of it.
    std::string value(fuzz::AsText(data, size));
    std::replace_if(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < ' ' && c != '\t'; }, 'x');
    TIdHeaderList headers;
    headers.SetFoldColumn(column);
    headers.SetHeader("Subject", value);
    if (!value.empty()) {
        std::string joined;
        for (int i = 0; i < headers.Count(); ++i) {
            const std::string line = headers.Get(i);
            joined += line;
            if (i == 0) continue;
            fuzz::Check(IsBlank(line[0]), "a continuation line that starts with text");
            fuzz::Check(!std::all_of(line.begin(), line.end(), IsBlank), "a line of blanks only");
        }
        fuzz::Check(joined == "Subject: " + value, "folding changed the line");
        fuzz::Check(headers.Count() < 2 || headers.Get(0).find_first_not_of(" \t", 9) != std::string::npos,
                    "a fold right after the field name");
    }
    const std::string read = headers.HeaderValue("Subject");
    fuzz::Check(BlanksNormalized(read) == BlanksNormalized(value), "folding changed the value");
    return 0;
}
