/*
 * Cleans typed text by comparing raw UTF-8 bytes with three fixed tables, so no character is ever
 * decoded. MatchAt and MatchBefore return the byte length of the table entry found, or 0, and
 * their callers move by that length. PlainTypedBlanks works through the whole text,
 * TrimTypedBlanks only at its two ends.
 */
#include "app/recipients/TypedBlanks.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 3> kNoBreakSpaces = {"\xC2\xA0", "\xE2\x80\x87", "\xE2\x80\xAF"};
constexpr std::array<std::string_view, 5> kZeroWidth = {"\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D",
                                                        "\xE2\x81\xA0", "\xEF\xBB\xBF"};
// „ ” “ ‚ ‘ ’ « »
constexpr std::array<std::string_view, 8> kTypographicQuotes = {
    "\xE2\x80\x9E", "\xE2\x80\x9D", "\xE2\x80\x9C", "\xE2\x80\x9A",
    "\xE2\x80\x98", "\xE2\x80\x99", "\xC2\xAB",     "\xC2\xBB"};

// A place equal to the text's size is allowed and gives 0; a larger one makes substr throw.
template <size_t N>
size_t MatchAt(std::string_view text, size_t at, const std::array<std::string_view, N>& set) {
    for (const std::string_view item : set) {
        if (text.substr(at, item.size()) == item) return item.size();
    }
    return 0;
}

template <size_t N>
size_t MatchBefore(std::string_view text, size_t end, const std::array<std::string_view, N>& set) {
    for (const std::string_view item : set) {
        // The size is tested first, because end - item.size() would wrap around near the start of
        // the text.
        if (end >= item.size() && text.substr(end - item.size(), item.size()) == item) return item.size();
    }
    return 0;
}

// Without the cast, a signed char would make every byte of a Polish letter negative and so a
// blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string PlainTypedBlanks(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (const size_t length = MatchAt(text, at, kNoBreakSpaces)) {
            plain += ' ';
            at += length;
        } else if (const size_t zero = MatchAt(text, at, kZeroWidth)) {
            at += zero;
        } else {
            // Copying single bytes cannot split a match: each table entry starts with a lead byte,
            // which never occurs inside another character.
            plain += text[at++];
        }
    }
    return plain;
}

std::string TrimTypedBlanks(std::string_view text) {
    size_t from = 0;
    size_t to = text.size();
    for (;;) {
        if (from < to && IsBlank(text[from])) {
            // The two tables share no entry, so at most one term of the sum is not 0. Cutting the
            // text at to keeps a match inside the range.
            ++from;
        } else if (const size_t length = MatchAt(text.substr(0, to), from, kNoBreakSpaces) +
                                         MatchAt(text.substr(0, to), from, kZeroWidth)) {
            from += length;
        } else {
            break;
        }
    }
    // A text of blanks alone arrives here with from equal to to, and the result is empty.
    for (;;) {
        if (to > from && IsBlank(text[to - 1])) {
            --to;
        } else if (const size_t length = MatchBefore(text.substr(from), to - from, kNoBreakSpaces) +
                                         MatchBefore(text.substr(from), to - from, kZeroWidth)) {
            to -= length;
        } else {
            break;
        }
    }
    return std::string(text.substr(from, to - from));
}

size_t AddressQuoteAt(std::string_view text, size_t at) { return MatchAt(text, at, kTypographicQuotes); }

size_t AddressQuoteBefore(std::string_view text, size_t end) { return MatchBefore(text, end, kTypographicQuotes); }
