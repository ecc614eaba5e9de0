// Wraps a text to lines no wider than a given width, for texts drawn in a
// fixed box (the message boxes).
//
// Use: WrapText(text, 560, widthOf), where widthOf gives the drawn width of
// a line in the font it will be drawn with. The text's own line breaks (LF)
// stay; a line too wide breaks at the last blank that lets it fit, and the
// blanks at a break are dropped. A word wider than the width on its own (a
// long address, a base64 token) is broken between two characters, at the
// last one that fits; a UTF-8 character is never split. Every character
// that is not a blank at a break comes out, in order: no word is lost.
//
// Known limits: blanks are only the space character; a tab is a character
// like any other. A width too small for a single character still puts one
// character on each line.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

using TTextWidth = std::function<int(const std::string&)>;

std::vector<std::string> WrapText(const std::string& text, int width, const TTextWidth& widthOf);

}  // namespace platform
