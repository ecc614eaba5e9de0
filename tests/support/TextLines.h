// Text helpers shared by the tests: lines joined as a peer sends them, and
// the lines of a string list for comparison with an expected list.
#pragma once

#include <string>
#include <vector>

#include "platform/TStrings.h"

namespace testsupport {

// Each line followed by CR LF.
inline std::string Crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

inline std::vector<std::string> Lines(const platform::TStrings& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
    return lines;
}

}  // namespace testsupport
