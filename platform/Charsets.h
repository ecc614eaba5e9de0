// Conversion of texts between character sets (iconv).
#pragma once

#include <string>

namespace platform {

// Converts text from the named charset to UTF-8. A byte sequence that is not
// valid in that charset is copied unchanged and conversion goes on after it.
// False, with result unchanged, when the charset is not known.
bool ConvertToUtf8(const std::string& charset, const std::string& text, std::string& result);

// Converts text between two named charsets; false, with result unchanged,
// when a charset is unknown or any byte cannot be converted.
bool ConvertCharset(const std::string& from, const std::string& to, const std::string& text, std::string& result);

}  // namespace platform
