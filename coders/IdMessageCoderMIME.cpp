/*
 * Writes an attachment as base64 lines and chooses the message's multipart type. The two jobs are
 * separate: PrepareMessageHeaders looks at the part counts before the header is generated, while
 * EncodePart later handles the content of one part.
 */
#include "coders/IdMessageCoderMIME.h"

#include "coders/IdCoderMIME.h"
#include "message/IdMessage.h"

using namespace platform;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// PrepareMessageHeaders also compares against these exact strings to recognise a type it set
// earlier.
const std::string RelatedType = "multipart/related; type=" + Quoted("multipart/alternative") +
                                "; boundary=" + Quoted(IdBoundaryRelated);
const std::string MixedType = "multipart/mixed; boundary=" + Quoted(IdBoundaryMixed);
const std::string AlternativeType = "multipart/alternative; boundary=" + Quoted(IdBoundaryMixed);

}  // namespace

void TIdMessageEncoderMIME::EncodePart(TStream& source, TStream& destination) {
    source.SetPosition(0);
    const int64_t size = source.Size();
    TIdEncoderMIME base64;
    // 57 is a multiple of 3, so padding can appear on the last line only. 100 bytes give a line of
    // 76 characters for 57 bytes and one of 60 for the other 43; an empty source gives no line.
    for (int64_t done = 0; done < size; done += BytesPerLine) {
        const std::string line = base64.EncodeFromStream(source, BytesPerLine) + "\r\n";
        destination.WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
    }
}

TIdMessageEncoderInfoMIME::TIdMessageEncoderInfoMIME() {
    messageEncoderClass_ = NewMessageEncoder<TIdMessageEncoderMIME>;
}

void TIdMessageEncoderInfoMIME::PrepareMessageHeaders(TIdMessage& message) {
    const TIdMessageParts& parts = message.Parts();
    const std::string& current = message.ContentType();
    // The order decides: a message with related parts is "related" even when it also has
    // attachments, and text parts count only when there are neither.
    if (parts.NumRelatedParts() > 0) {
        message.SetContentType(RelatedType);
    } else if (parts.NumAttachments() > 0) {
        message.SetContentType(MixedType);
    } else if (parts.NumTextParts() > 0) {
        message.SetContentType(AlternativeType);
    } else if (current == RelatedType || current == MixedType || current == AlternativeType) {
        // A message reused after its parts were removed must not keep the
        // multipart type an earlier generation gave it: its body is plain now.
        message.SetContentType("");
    }
}

void RegisterMessageEncoderMIME() {
    TIdMessageEncoderList::AddEncoder("MIME", std::make_unique<TIdMessageEncoderInfoMIME>());
}
