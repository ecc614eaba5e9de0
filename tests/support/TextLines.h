// Text helpers shared by the tests: lines joined as a peer sends them, the
// lines of a string list for comparison with an expected list, and the
// fields of a tab-separated row (a send journal's).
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

// The fields of a row, split at every tab.
inline std::vector<std::string> TabFields(const std::string& row) {
    std::vector<std::string> fields(1);
    for (char c : row) {
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    return fields;
}

}  // namespace testsupport
