/*
 * Converts bytes to text and back, three bytes to four characters, using an alphabet and a fill
 * character held by the coder object. Encoding computes the output length first, reads the whole
 * input at once, converts it group by group and finally overwrites the tail with fill characters.
 * Decoding looks up each character's six-bit value, joins four of them into three bytes and drops
 * the bytes that fill characters stand for.
 */
#include "coders/IdCoder3to4.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/SysUtils.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

// Internal consistency checks of the encoder; they cannot fail while the
// output length is computed as it is. The text is built only on failure.
template <class MakeText>
void CheckEncodeLength(bool holds, MakeText makeText) {
    if (!holds) throw Exception(makeText() + " (IdCoder3to4)");
}

constexpr int64_t kStackSlice = 1024;
constexpr int64_t kPairTableAfter = 16 * 1024;

// Rounds up to whole groups: 4 bytes give 4 * (6 / 3) = 8 characters.
int64_t EncodedLength(int64_t byteCount) { return 4 * ((byteCount + 2) / 3); }

}  // namespace

// Inverts the alphabet: the character with code c has its index stored in slot c - 1, so 'A' (65)
// uses slot 64. Codes outside 1 to 127 get no slot, and of a repeated character the last index
// stays.
void BuildDecodeTable(std::string_view codingTable, TIdDecodeTable& decodeTable) {
    decodeTable.fill(kIdNotInTable);
    for (size_t k = 0; k < codingTable.size(); ++k) {
        const auto code = static_cast<unsigned char>(codingTable[k]);
        if (code >= 1 && code <= 127) decodeTable[code - 1] = static_cast<uint8_t>(k);
    }
}

void TIdEncoder3to4::EncodeGroupInto(uint8_t b1, uint8_t b2, uint8_t b3, char* out) const {
    const char* table = codingTable_.data();
    out[0] = table[b1 >> 2];
    // The mask drops the bits of b1 that already went into the first character. Bytes 4D 61 6E
    // (hex) give the indexes 19, 22, 5 and 46.
    out[1] = table[((b1 << 4) | (b2 >> 4)) & 63];
    out[2] = table[((b2 << 2) | (b3 >> 6)) & 63];
    out[3] = table[b3 & 63];
}

std::string TIdEncoder3to4::EncodeGroup(uint8_t b1, uint8_t b2, uint8_t b3) const {
    std::string result(4, '\0');
    EncodeGroupInto(b1, b2, b3, result.data());
    return result;
}

// Adds up the bytes over all calls on this encoder and builds the 4096 entries only once 16384 is
// reached, so short jobs don't pay for them. The table is then kept, so it relies on an unchanged
// alphabet; null tells the caller to look up single characters.
const uint16_t* TIdEncoder3to4::PairTable(int64_t count) {
    encodedBytes_ += count;
    if (!pairs_ && encodedBytes_ >= kPairTableAfter && codingTable_.size() == 64) {
        pairs_ = std::make_unique<std::array<uint16_t, 4096>>();
        for (size_t value = 0; value < pairs_->size(); ++value) {
            const char two[2] = {codingTable_[value >> 6], codingTable_[value & 63]};
            // Copying the two characters as bytes keeps their order in memory, whatever the
            // machine's byte order.
            std::memcpy(&(*pairs_)[value], two, sizeof two);
        }
    }
    return pairs_ ? pairs_->data() : nullptr;
}

std::string TIdEncoder3to4::EncodeFromStream(TStream& source, int64_t count) {
    std::string output;
    EncodeFromStreamInto(source, count, output);
    return output;
}

void TIdEncoder3to4::EncodeFromStreamInto(TStream& source, int64_t count, std::string& output) {
    // A partial count must be a multiple of 3, or fill characters would land inside a text joined
    // from several calls. kIdEncodeAll is not such a multiple and needs its exemption.
    if (count != kIdEncodeAll && count % 3 > 0) throw EIdException("Uneven size in Encode.");
    const int64_t available = std::max<int64_t>(0, source.Size() - source.Position());
    const int64_t n = count == kIdEncodeAll ? available : std::min(count, available);
    output.clear();
    if (n <= 0) return;

    const int64_t expected = EncodedLength(n);
    output.resize(static_cast<size_t>(expected));  // within the capacity the caller's text already has
    // Line-sized slices are read into a buffer on the stack; two zero bytes
    // beyond the input complete a short last group.
    std::array<uint8_t, kStackSlice + 2> small;
    std::vector<uint8_t> large;
    uint8_t* bytes = small.data();
    if (n > kStackSlice) {
        large.assign(static_cast<size_t>(n) + 2, 0);
        bytes = large.data();
    }
    source.ReadBuffer(bytes, n);
    // The stack buffer starts uninitialized, and a short last group reads these bytes: with one
    // byte left, the second character takes its low four bits from the first of them.
    bytes[n] = bytes[n + 1] = 0;

    // The table and the output are taken into locals and each group is
    // stored with one 4-byte copy: stores through a char pointer could alter
    // anything, so the compiler would otherwise reload both after every byte.
    const char* const table = codingTable_.data();
    const uint16_t* const pairs = PairTable(n);
    char* const text = output.data();
    int64_t stored = 0;
    for (int64_t i = 0; i < n; i += 3) {
        CheckEncodeLength(stored + 4 <= expected, [&] {
            return "TIdEncoder3to4.Encode: Calculated length exceeded (expected " + IntToStr(expected) +
                   ", about to go " + IntToStr(stored + 4) + " at offset " + IntToStr(std::min(i + 3, n) + 1) +
                   " of " + IntToStr(n);
        });
        const uint8_t* in = bytes + i;
        // Twelve bits select two characters at once: for 4D616E (hex), v >> 12 is 1238 = 19 * 64 +
        // 22, the same indexes as the single lookups give.
        const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
        if (pairs) {
            std::memcpy(text + stored, &pairs[v >> 12], 2);
            std::memcpy(text + stored + 2, &pairs[v & 0xfff], 2);
        } else {
            const char group[4] = {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
            std::memcpy(text + stored, group, sizeof group);
        }
        stored += 4;
    }
    // A short last group is completed with the fill character.
    if (n % 3 != 0) {
        // For n = 4 the output has 8 characters and the last two are replaced; for n = 5 only the
        // last one is.
        text[stored - 1] = fillChar_;
        if (n % 3 == 1) text[stored - 2] = fillChar_;
    }
    CheckEncodeLength(stored == expected, [&] {
        return "TIdEncoder3to4.Encode: Calculated length not met (expected " + IntToStr(expected) +
               ", finished at " + IntToStr(stored + 4) + ", Bufsize = " + IntToStr(n);
    });
}

uint8_t TIdDecoder4to3::ValueOf(char c) const {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 127 ? decodeTable_[code - 1] : kIdNotInTable;
}

std::array<uint8_t, 3> TIdDecoder4to3::DecodeGroup(char c1, char c2, char c3, char c4) const {
    const uint32_t v = (static_cast<uint32_t>(ValueOf(c1)) << 18) | (static_cast<uint32_t>(ValueOf(c2)) << 12) |
                       (static_cast<uint32_t>(ValueOf(c3)) << 6) | ValueOf(c4);
    return {static_cast<uint8_t>((v >> 16) & 255), static_cast<uint8_t>((v >> 8) & 255),
            static_cast<uint8_t>(v & 255)};
}

void TIdDecoder4to3::DecodeIntoStream(const std::string& text, TStream& destination) {
    // This check also keeps text[i + 3] below within the text.
    if (text.size() % 4 != 0) throw EIdException("Uneven size in DecodeToStream.");
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const std::array<uint8_t, 3> group = DecodeGroup(text[i], text[i + 1], text[i + 2], text[i + 3]);
        // The third character is tested first, because a fill there means that only one byte is
        // real; a fill in the fourth place alone leaves two.
        const size_t keep = text[i + 2] == fillChar_ ? 1 : text[i + 3] == fillChar_ ? 2 : 3;
        bytes.append(reinterpret_cast<const char*>(group.data()), keep);
    }
    destination.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}
