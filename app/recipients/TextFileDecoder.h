// The text files a user gives the program (recipient lists, bodies from the
// library, konto.txt), turned into the program's UTF-8 text.
//
// Offices keep such files in whatever their editor saved:
// - UTF-8, often with a byte-order mark at the start (which is no content);
// - the Polish Windows code page, Windows-1250;
// - ISO-8859-2, from older Unix and web tools;
// - UTF-16 with its byte-order mark ("Unicode" in Windows' editor).
// A file is read in one encoding as a whole: UTF-16 when it starts with
// that mark, else UTF-8 when it starts with the UTF-8 mark or every byte of it
// is valid UTF-8, else one of the two 8-bit code pages. Windows-1250 is the
// default; ISO-8859-2 is taken only where the bytes say so: no byte in
// 0x80..0x9F (control codes there, letters and punctuation in Windows-1250)
// and more of its own Polish letters (Ą ą Ś ś Ź ź) than of Windows-1250's.
//
// Nothing is dropped: a byte or sequence that is no character in the chosen
// encoding (a broken UTF-8 sequence after the mark, a byte Windows-1250
// leaves undefined, a lone UTF-16 surrogate) becomes U+FFFD, the replacement
// character, which shows where the file was damaged.
//
// Known limits: a file mixing encodings is read in the one chosen for the
// whole, so the lines in the other come out garbled (but visible). Other
// code pages (Windows-1252, CP852) are read as Windows-1250.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TStream.h"

enum TTextFileEncoding { teUtf8, teUtf16LE, teUtf16BE, teWindows1250, teIso88592 };

// The encoding the file's bytes are read in.
TTextFileEncoding DetectTextFileEncoding(std::string_view bytes);

// The file's text as UTF-8, without a byte-order mark.
std::string DecodeTextFile(std::string_view bytes);

// The lines of a text: a line ends at LF, CR LF or a lone CR, as in the
// body editor (TStrings::SetText), character 26 ends the text, and a line
// break at the very end starts no further line (an empty text has no lines).
std::vector<std::string> TextFileLines(std::string_view text);

// The whole file at path, decoded. Failures raise EInOutError with the fixed
// text of the error number.
std::string ReadTextFile(const std::string& path);

// The rest of the stream, decoded.
std::string ReadTextStream(platform::TStream& stream);

// The largest file whose decoded text can still be as short as textBytes:
// no encoding takes more than two bytes for each byte of UTF-8, besides the
// mark at the start.
constexpr int64_t LargestTextFile(int64_t textBytes) { return 2 * textBytes + 3; }
