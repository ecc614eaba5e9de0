// The 3-to-4 coders: each group of three bytes becomes four characters of a
// 64-character coding table (base64, uuencode, xxencode), and back.
//
// An encoder fills a short last group with zero bytes and replaces the
// characters that stand only for fill by FillChar. A decoder looks every
// character up in a decode table built once per alphabet
// (BuildDecodeTable); a character outside the alphabet decodes as the value
// 255 and its extra bits spill into the neighbouring bytes: nothing reports it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "coders/IdCoder.h"

// One entry per character code 1..127 (index code - 1): the character's
// position in the coding table, or 255 when it is not in it.
using TIdDecodeTable = std::array<uint8_t, 127>;

constexpr uint8_t kIdNotInTable = 255;

void BuildDecodeTable(std::string_view codingTable, TIdDecodeTable& decodeTable);

class TIdEncoder3to4 : public TIdEncoder {
public:
    explicit TIdEncoder3to4(platform::TComponent* owner = nullptr) : TIdEncoder(owner) {}

    const std::string& CodingTable() const { return codingTable_; }
    char FillChar() const { return fillChar_; }
    void SetFillChar(char fillChar) { fillChar_ = fillChar; }

    // Encodes whole groups; count must be a multiple of 3 or kIdEncodeAll,
    // else EIdException "Uneven size in Encode." is raised before anything is read.
    std::string EncodeFromStream(platform::TStream& source, int64_t count) override;
    // The same into output, replacing its content: a text reused from line
    // to line keeps its memory.
    void EncodeFromStreamInto(platform::TStream& source, int64_t count, std::string& output);
    // The four characters of three bytes.
    std::string EncodeGroup(uint8_t b1, uint8_t b2, uint8_t b3) const;

    std::string ClassName() const override { return "TIdEncoder3to4"; }

protected:
    void SetCodingTable(std::string_view codingTable) { codingTable_ = codingTable; }

private:
    void EncodeGroupInto(uint8_t b1, uint8_t b2, uint8_t b3, char* out) const;
    const uint16_t* PairTable(int64_t count);

    std::string codingTable_;
    char fillChar_ = '=';
    // The two characters of every 12-bit value, made once an encoder has
    // taken kPairTableAfter bytes (an attachment, not a login text): a
    // group then costs two table lookups instead of four.
    std::unique_ptr<std::array<uint16_t, 4096>> pairs_;
    int64_t encodedBytes_ = 0;
};

class TIdDecoder4to3 : public TIdDecoder {
public:
    explicit TIdDecoder4to3(platform::TComponent* owner = nullptr) : TIdDecoder(owner) {
        decodeTable_.fill(kIdNotInTable);
    }

    char FillChar() const { return fillChar_; }
    void SetFillChar(char fillChar) { fillChar_ = fillChar; }
    const TIdDecodeTable& DecodeTable() const { return decodeTable_; }

    // Decodes the text in groups of four; its length must be a multiple of 4,
    // else EIdException "Uneven size in DecodeToStream." is raised before
    // anything is written.
    void DecodeIntoStream(const std::string& text, platform::TStream& destination) override;
    // The three bytes of four characters.
    std::array<uint8_t, 3> DecodeGroup(char c1, char c2, char c3, char c4) const;

    std::string ClassName() const override { return "TIdDecoder4to3"; }

protected:
    void SetDecodeTable(const TIdDecodeTable& table) { decodeTable_ = table; }
    // The table value of a character; 255 for codes 0 and above 127.
    uint8_t ValueOf(char c) const;

private:
    TIdDecodeTable decodeTable_;
    char fillChar_ = '=';
};
