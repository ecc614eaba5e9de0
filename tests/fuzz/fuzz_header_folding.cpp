// Header folding: a value set with SetHeader (folded near column 78) and
// read back with HeaderValue (continuation lines joined).
//
// Property: folding changes no value: read back, the value is the one set,
// up to the width of its blank runs (a fold replaces a run of blanks by a
// line break and one blank) and blanks at its ends.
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
    const std::string read = headers.HeaderValue("Subject");
    fuzz::Check(BlanksNormalized(read) == BlanksNormalized(value), "folding changed the value");
    return 0;
}
