// RFC 2047 encoded words for header fields and the default charset of the
// system.
//
// EncodeHeaderText turns each run of words that hold bytes outside
// printable ASCII (or a given special), or that are too long for one header
// line, into encoded words of at most 75 characters, "Q" or "B" form,
// continued on folded lines (CR LF TAB). For the charset UTF-8 no character
// is ever split between two encoded words.
// DecodeHeaderText decodes the encoded words of the ISO-*, Windows-* and
// UTF-8 charsets and gives UTF-8: other charsets are converted, and bytes
// that cannot be converted stay as decoded. Blanks between two adjacent
// encoded words are dropped, so a value folded into several words reads
// back as the one text it was.
//
// Decoding is tolerant and reads every byte once: what cannot be decoded
// stays as it is written (an "=" without two hexadecimal digits in a Q word,
// a word that is never closed), base64 characters outside the alphabet are
// skipped, text that a word decodes to is never decoded again, and NUL
// bytes stay.
//
// The B form is written and read with the base64 codec (IdCoderMIME), the
// Q form with the hexadecimal digits of the quoted-printable codec.
//
// Known limits: words of other charsets stay encoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ThreadLocale.h"

// How header text is transferred: only iso2022jp changes anything (the
// text is converted to ISO-2022-JP before it is encoded).
enum TTransfer { bit7, bit8, iso2022jp };

// The longest line, without its CR LF, that mail transport carries, in a
// header or a body.
constexpr size_t kIdMaxLineLength = 998;
// A word longer than this is written as encoded words: folding never cuts
// inside a word, and with a field name in front (room is kept for one
// recommended line of 78) it would not fit in one header line.
constexpr size_t kIdLongestPlainHeaderWord = kIdMaxLineLength - 78;

// The defaults for the language of the thread's locale: the charset is
// always UTF-8 (the bytes this system's texts are in); the letter is "B"
// for Chinese, Japanese and Korean and "Q" otherwise.
void ChooseDefaultCharset(TTransfer& transferHeader, char& headerEncoding, std::string& charSet);
void ChooseDefaultCharset(platform::LCID locale, TTransfer& transferHeader, char& headerEncoding,
                          std::string& charSet);

// Encodes the words of text that hold bytes 0..31, 127..255 or one of
// specials, or that are longer than kIdLongestPlainHeaderWord. headerEncoding "Q"/"q" selects the Q form, "8" leaves the text
// unencoded, any other letter the B form.
std::string EncodeHeaderText(const std::string& text, std::string_view specials, char headerEncoding,
                             const std::string& charSet, TTransfer transferHeader);

std::string DecodeHeaderText(const std::string& text);
