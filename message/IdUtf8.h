// UTF-8 well-formedness: the system's texts are UTF-8, and a text labelled
// UTF-8 on the wire (a body, a file name, an encoded word) must be UTF-8.
//
// A sequence is well formed in its shortest form only, without surrogates
// and at most U+10FFFF. RepairedUtf8 keeps every well-formed sequence and
// puts U+FFFD, the replacement character, in place of each byte that starts
// no well-formed sequence, so the reader sees where the text was damaged.
#pragma once

#include <string>
#include <string_view>

// The length of the well-formed UTF-8 sequence at the start of text; 0 when
// there is none (also for an empty text).
size_t Utf8SequenceLength(std::string_view text);

bool IsValidUtf8(std::string_view text);

// Well-formed sequences copied, every broken byte replaced by U+FFFD.
std::string RepairedUtf8(std::string_view text);

// The number of characters of a UTF-8 text (its bytes that start one).
size_t Utf8CharacterCount(std::string_view text);
