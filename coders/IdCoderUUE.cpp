/*
 * Turns up to 63 bytes into one uuencode-style line and back. The base classes do the line work
 * around the 3-to-4 and 4-to-3 coders: encoding puts a length character in front of the text,
 * decoding fits the text to the accepted length first. The constructors of the derived classes
 * install the alphabet, which both directions need before their first line.
 */
#include "coders/IdCoderUUE.h"

#include <algorithm>

#include "transport/IdException.h"

using namespace platform;

namespace {

constexpr char kDecoderFill = '~';

}  // namespace

std::string TIdEncoderUUEBase::EncodeFromStream(TStream& source, int64_t count) {
    const int64_t available = std::max<int64_t>(0, source.Size() - source.Position());
    const int64_t wanted = count == kIdEncodeAll ? available : std::min(count, available);
    const bool countAccepted = count == kIdEncodeAll || count % 3 == 0;  // else the 3-to-4 rule raises
    if (countAccepted && wanted > kIdUUEMaxLineBytes) throw EIdException("More than 63 bytes for one encoded line.");
    const int64_t before = source.Position();
    const std::string text = TIdEncoder3to4::EncodeFromStream(source, count);
    // The bytes really read, fewer than count at the end of the stream. In the uuencode table 45
    // gives "M" and 0 gives the grave accent.
    const int64_t consumed = source.Position() - before;
    return CodingTable()[static_cast<size_t>(consumed)] + text;
}

TIdEncoderUUE::TIdEncoderUUE(TComponent* owner) : TIdEncoderUUEBase(owner) {
    SetCodingTable(kIdUUECodingTable);
    SetFillChar(kIdUUECodingTable[0]);
}

void TIdDecoderUUEBase::UseTable(const TIdDecodeTable& table) {
    SetDecodeTable(table);
    SetFillChar(kDecoderFill);
    const auto zero = std::find(table.begin(), table.end(), 0);
    zeroChar_ = zero == table.end() ? 'A' : static_cast<char>(zero - table.begin() + 1);
}

void TIdDecoderUUEBase::DecodeIntoStream(const std::string& line, TStream& destination) {
    if (line.empty()) return;
    // No more bytes than the line's characters carry, whatever its length
    // character announces (a character outside the table announces 255).
    const size_t carried = (line.size() - 1) * 6 / 8;
    const int k = static_cast<int>(std::min<size_t>(ValueOf(line[0]), carried));
    const size_t groups = static_cast<size_t>(k / 3);
    const int rest = k % 3;
    std::string text = line.substr(1);
    // Cuts surplus characters or pads missing ones. For k = 4 there is one whole group and a rest
    // of 1: 8 characters, the last two replaced by the fill, so the last group yields one byte.
    text.resize(4 * groups + (rest == 0 ? 0 : 4), zeroChar_);
    if (rest == 1) text.replace(text.size() - 2, 2, 2, kDecoderFill);
    if (rest == 2) text.back() = kDecoderFill;
    TIdDecoder4to3::DecodeIntoStream(text, destination);
}

TIdDecoderUUE::TIdDecoderUUE(TComponent* owner) : TIdDecoderUUEBase(owner) { UseTable(UUEDecodeTable()); }

void TIdDecoderUUE::DecodeIntoStream(const std::string& line, TStream& destination) {
    std::string graves = line;
    // Runs over the whole line, so a blank as length character counts as 0 too.
    std::replace(graves.begin(), graves.end(), ' ', kIdUUECodingTable[0]);
    TIdDecoderUUEBase::DecodeIntoStream(graves, destination);
}

const TIdDecodeTable& UUEDecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable built;
        BuildDecodeTable(kIdUUECodingTable, built);
        return built;
    }();
    return table;
}

void InitializeIdCoderUUE() { UUEDecodeTable(); }
