// The MIME message-part encoder: an attachment as base64 lines.
//
// The encoder reads the content in slices of 57 bytes and writes each slice
// as one line of 76 base64 characters (fewer for the last slice) ended by
// CR LF, straight into the destination, so memory use does not depend on the
// attachment's size. Its registry entry sets the message's multipart
// Content-Type from the part counts; the boundaries named here are the ones
// the message writer uses for its separators.
#pragma once

#include "coders/IdMessageCoder.h"

// Fixed boundaries of the multipart layouts.
inline constexpr const char* IdBoundaryMixed = "=_MoreStuf_2zzz1234sadvnqw3nerasdf";
inline constexpr const char* IdBoundaryRelated = "=_MoreStuf_2relzzzsadvnq1234w3nerasdf";
inline constexpr const char* IdBoundaryAlternative = "=_MoreStuf_2altzzz1234sadvnqw3nerasdf";

class TIdMessageEncoderMIME : public TIdMessageEncoder {
public:
    // Bytes per base64 line: 57 bytes make 76 characters.
    static constexpr int BytesPerLine = 57;

    using TIdMessageEncoder::TIdMessageEncoder;
    void EncodePart(platform::TStream& source, platform::TStream& destination) override;
    std::string ClassName() const override { return "TIdMessageEncoderMIME"; }
};

class TIdMessageEncoderInfoMIME : public TIdMessageEncoderInfo {
public:
    TIdMessageEncoderInfoMIME();
    // Sets the message's ContentType to the multipart type its parts call for
    // (related, mixed or alternative). Without parts it leaves the
    // application's value alone, but clears a multipart type of its own making.
    void PrepareMessageHeaders(TIdMessage& message) override;
};

// Appends the "MIME" entry to the encoder registry.
void RegisterMessageEncoderMIME();
