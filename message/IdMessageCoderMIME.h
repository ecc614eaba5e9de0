// The MIME message-part encoder: an attachment as base64 lines.
//
// The encoder reads the content in slices of 57 bytes and writes each slice
// as one line of 76 base64 characters (fewer for the last slice) ended by
// CR LF, straight into the destination, so memory use does not depend on the
// attachment's size. Its registry entry sets the message's multipart
// Content-Type from the part counts; the boundaries named here are the ones
// the message writer uses for its separators.
#pragma once

#include "message/IdMessageCoder.h"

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
    // Every full slice makes a line of 76 characters and CR LF, the last
    // slice 4 characters for each 3 bytes begun, and CR LF.
    int64_t EncodedSize(int64_t sourceSize) const override;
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

// ---- MIME part reader --------------------------------------------------------
//
// Reads one MIME part of a message body: the part's header lines up to the
// empty line, then the body up to the next boundary line, decoded from base64
// or quoted-printable when the part says so. A multipart part pushes its own
// boundary onto the message's BoundaryStack; its closing line pops it again.
//
// The line end before a boundary line belongs to the boundary, so a part's
// content ends where its last line ends. Every line that starts with "." had
// that dot doubled on the way (the message comes over a connection that ends
// it with a "." line), so one leading dot is dropped from each.

class TIdBase64LineDecoder;
class TIdDecoderQuotedPrintable;

// Writes the lines of a MIME body into a stream, decoded as its transfer
// encoding says (base64, quoted-printable, anything else as it stands). One
// leading dot of each line goes. The line end of a line is held back until
// the next line comes: before a boundary line it is never written (it
// belongs to the boundary), at the end of the message it is. Base64 is read
// leniently (blanks skipped, groups continued over lines), so a damaged line
// costs only its own bytes.
class TIdPartBodyWriter {
public:
    TIdPartBodyWriter(platform::TStream& destination, const std::string& transferEncoding);
    ~TIdPartBodyWriter();
    TIdPartBodyWriter(const TIdPartBodyWriter&) = delete;
    TIdPartBodyWriter& operator=(const TIdPartBodyWriter&) = delete;

    void WriteLine(std::string line);
    // The body ended at a boundary line: a last short base64 group is written.
    void EndAtBoundary();
    // The body ended with the message: a last short base64 group and the
    // last line end are written.
    void EndAtMessageEnd();

private:
    void WritePendingLineEnd();

    platform::TStream& destination_;
    std::unique_ptr<TIdBase64LineDecoder> base64_;
    std::unique_ptr<TIdDecoderQuotedPrintable> quotedPrintable_;
    bool lineEndPending_ = false;
};

class TIdMessageDecoderMIME : public TIdMessageDecoder {
public:
    // PartBoundary is the message's top boundary; the message's own header
    // describes the part when its Content-Transfer-Encoding is neither empty
    // nor 7bit, 8bit or binary.
    explicit TIdMessageDecoderMIME(TIdMessage& message);

    // A body line met before the part's body is read, handed back first.
    const std::string& PendingFirstLine() const { return pendingFirstLine_; }
    void SetPendingFirstLine(const std::string& value) {
        pendingFirstLine_ = value;
        hasPendingFirstLine_ = true;
    }
    bool UseMessageHeader() const { return useMessageHeader_; }
    void SetUseMessageHeader(bool value) { useMessageHeader_ = value; }
    const std::string& PartBoundary() const { return partBoundary_; }
    void SetPartBoundary(const std::string& value) { partBoundary_ = value; }

    // Reads the part's header lines into PartHeaderPairs and classifies the
    // part (file when it is an attachment or names a file, else text for
    // text and multipart types, file for all others). A "." line leaves the
    // part kind none.
    void ReadPartHeader() override;
    // Decodes the body up to the next boundary line: its separator answers
    // the next part's reader, its closing line pops the boundary and answers
    // none, the "." line ends the message.
    std::unique_ptr<TIdMessageDecoder> ReadPartBody(platform::TStream& destination, bool& endOfMessage) override;

    std::string ClassName() const override { return "TIdMessageDecoderMIME"; }

private:
    void Classify(const std::string& contentType, const std::string& disposition);
    std::string PairValue(const std::string& name) const;

    std::string pendingFirstLine_;
    bool hasPendingFirstLine_ = false;  // an empty line may be pending too
    bool useMessageHeader_ = false;
    std::string partBoundary_;
};

// Recognises a MIME part: a separator line of the message's top boundary,
// or any line of a message whose own transfer encoding is base64 or
// quoted-printable (that line is then the part's first body line).
class TIdMessageDecoderInfoMIME : public TIdMessageDecoderInfo {
public:
    std::unique_ptr<TIdMessageDecoder> RecognizeStart(TIdMessage& message, const std::string& line) override;
};

// Appends the "MIME" recogniser to the reader registry.
void RegisterMessageDecoderMIME();
