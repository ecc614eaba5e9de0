/*
 * Supplies the base64 alphabet to the general 3-to-4 coders and decodes body text through one
 * shared table. DecodeLine gathers six bits per character, and an unfinished group stays in the
 * object between calls, so Finish must follow the last line or that group's bytes are lost.
 */
#include "coders/IdCoderMIME.h"

TIdEncoderMIME::TIdEncoderMIME(platform::TComponent* owner) : TIdEncoder3to4(owner) {
    SetCodingTable(kIdBase64Alphabet);
    SetFillChar('=');
}

TIdDecoderMIME::TIdDecoderMIME(platform::TComponent* owner) : TIdDecoder4to3(owner) {
    SetDecodeTable(MIMEDecodeTable());
    SetFillChar('=');
}

void TIdBase64LineDecoder::DecodeLine(std::string_view line, platform::TStream& destination) {
    const TIdDecodeTable& table = MIMEDecodeTable();
    std::string bytes;
    bytes.reserve(line.size() / 4 * 3 + 3);
    for (const char c : line) {
        if (c == '=') {
            CloseGroup(bytes);
            continue;
        }
        const auto code = static_cast<unsigned char>(c);
        // The table starts at code 1, so codes 0 and above 127 must not index it.
        const uint8_t value = code >= 1 && code <= 127 ? table[code - 1] : kIdNotInTable;
        if (value == kIdNotInTable) continue;
        bits_ = (bits_ << 6) | value;
        if (++held_ == 4) CloseGroup(bytes);
    }
    if (!bytes.empty()) destination.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TIdBase64LineDecoder::Finish(platform::TStream& destination) {
    std::string bytes;
    CloseGroup(bytes);
    if (!bytes.empty()) destination.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TIdBase64LineDecoder::CloseGroup(std::string& bytes) {
    // held_ characters carry 6 * held_ bits: whole bytes of them are data.
    const int byteCount = held_ * 6 / 8;
    // Left-aligns a short group to 24 bits: "QQ" holds 1040, shifted by 12, and its top byte is
    // 65, "A". An empty group, as at a second "=", adds nothing.
    const uint32_t group = bits_ << (6 * (4 - held_));
    for (int k = 0; k < byteCount; ++k) bytes += static_cast<char>((group >> (16 - 8 * k)) & 255);
    bits_ = 0;
    held_ = 0;
}

const TIdDecodeTable& MIMEDecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable built;
        BuildDecodeTable(kIdBase64Alphabet, built);
        return built;
    }();
    return table;
}

void InitializeIdCoderMIME() { MIMEDecodeTable(); }
