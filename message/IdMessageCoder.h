// Message-part encoders and their registry.
//
// A message-part encoder turns the whole content of one attachment into the
// text that follows the attachment's part header on the wire. Encoders are
// chosen by name ("UUE", "XXE", "MIME") through one program-wide registry;
// each entry knows how to construct its encoder and may set the message's
// Content-Type before the message header is generated.
//
// Use: the first lookup (FindEncoder, and so the first TIdMessage) fills the
// registry with the built-in encoders, once, whichever thread comes first;
// nothing has to be set up before a message is made. An attachment asks the
// entry of its message for a new encoder, sets its Filename and lets it
// encode the content file into a stream (usually the SMTP connection).
//
// Limits: lookups may run on any thread. AddEncoder and AddDecoder take no
// lock: an extra entry is added before other threads use the registry, and
// one added before the first lookup stands before the built-in ones. The
// reading half (the part readers and their registry, filled the same way at
// the first DetectDecoder) follows at the end of this unit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/TStream.h"
#include "platform/TStrings.h"
#include "transport/IdComponent.h"
#include "transport/IdException.h"

class TIdMessage;

// The common base of the part encoders: a file name and a permission code for
// the formats that announce them (uuencode, xxencode); base64 ignores both.
class TIdMessageEncoder : public TIdComponent {
public:
    static constexpr int32_t DefaultPermissionCode = 660;

    explicit TIdMessageEncoder(platform::TComponent* owner = nullptr);

    const std::string& Filename() const { return filename_; }
    void SetFilename(const std::string& value) { filename_ = value; }
    int32_t PermissionCode() const { return permissionCode_; }
    void SetPermissionCode(int32_t value) { permissionCode_ = value; }

    // Encodes the whole source (from position 0) into the destination.
    virtual void EncodePart(platform::TStream& source, platform::TStream& destination) = 0;

    // Opens the file for reading (other writers shut out), encodes it with
    // EncodePart and closes it again, also on failure. A file that cannot be
    // opened raises the platform's file-open error before anything is written.
    void EncodePartFromFile(const std::string& fileName, platform::TStream& destination);

    // The bytes EncodePart writes for a source of sourceSize bytes; -1 when
    // the encoder cannot tell without encoding (the default).
    virtual int64_t EncodedSize(int64_t sourceSize) const;
    // The bytes EncodePartFromFile writes for the file: from its size when
    // EncodedSize tells, else by encoding the file into a stream that only
    // counts. Raises what opening the file raises.
    int64_t EncodedSizeOfFile(const std::string& fileName);

    std::string ClassName() const override { return "TIdMessageEncoder"; }

private:
    std::string filename_;
    int32_t permissionCode_ = DefaultPermissionCode;
};

// The class-valued field of a registry entry: makes a new encoder with no owner.
using TIdMessageEncoderClass = std::unique_ptr<TIdMessageEncoder> (*)();

template <class TEncoder>
std::unique_ptr<TIdMessageEncoder> NewMessageEncoder() {
    return std::make_unique<TEncoder>();
}

// One entry of the registry.
class TIdMessageEncoderInfo {
public:
    TIdMessageEncoderInfo() = default;
    virtual ~TIdMessageEncoderInfo() = default;
    TIdMessageEncoderInfo(const TIdMessageEncoderInfo&) = delete;
    TIdMessageEncoderInfo& operator=(const TIdMessageEncoderInfo&) = delete;

    // Called with the message before its header is generated (MIME layout
    // only). Does nothing here.
    virtual void PrepareMessageHeaders(TIdMessage& message);

    TIdMessageEncoderClass MessageEncoderClass() const { return messageEncoderClass_; }
    // A new encoder of this entry's class, owned by the caller.
    std::unique_ptr<TIdMessageEncoder> NewEncoder() const;

protected:
    TIdMessageEncoderClass messageEncoderClass_ = nullptr;
};

// The program's one registry of part encoders: (name, entry) pairs in
// registration order. It owns its entries.
class TIdMessageEncoderList {
public:
    // Appends the pair; an existing name is not checked.
    static void AddEncoder(const std::string& name, std::unique_ptr<TIdMessageEncoderInfo> entry);
    // The entry of the first pair whose name equals name ignoring case; raises
    // EIdException "Message encoder not found: <name>" for an unknown name.
    static TIdMessageEncoderInfo* FindEncoder(const std::string& name);
};

// Fills the registry with "UUE", "XXE" and "MIME", in that order, the first
// time it is called (FindEncoder calls it); later calls change nothing.
void InitializeMessageEncoders();

// ---- Part readers ------------------------------------------------------------
//
// A part reader recognises where a MIME part or a uuencoded file starts in a
// message body read from a connection, reads the part's own header lines,
// classifies the part as text or file and decodes its body into a stream.
// Readers are found through one program-wide registry of recognisers ("UUE",
// "MIME"), filled at the first DetectDecoder; the message reader of
// TIdMessageClient drives them.

class EIdEndOfStream : public EIdException {
public:
    using EIdException::EIdException;
};

enum TIdMessageDecoderPartKind { pkNone, pkText, pkFile };

class TIdMessageDecoder : public TIdComponent {
public:
    // The message being read is the reader's owner; the reader must be
    // destroyed before it.
    explicit TIdMessageDecoder(TIdMessage& message);
    ~TIdMessageDecoder() override;

    const std::string& PartFileName() const { return partFileName_; }
    void SetPartFileName(const std::string& value) { partFileName_ = value; }
    // Entries "name=value", one per header of the part.
    platform::TStringList& PartHeaderPairs() { return partHeaderPairs_; }
    const platform::TStringList& PartHeaderPairs() const { return partHeaderPairs_; }
    TIdMessageDecoderPartKind PartKind() const { return partKind_; }
    void SetPartKind(TIdMessageDecoderPartKind value) { partKind_ = value; }
    // True after construction: the reader destroys its source stream.
    bool OwnsSourceStream() const { return ownsSourceStream_; }
    void SetOwnsSourceStream(bool value) { ownsSourceStream_ = value; }
    platform::TStream* SourceStream() const { return sourceStream_; }
    // A stream the reader owns is destroyed when another one takes its place.
    void SetSourceStream(platform::TStream* stream);
    TIdMessage& Message() const { return message_; }

    // Decodes the part's body into destination. Answers the reader of the
    // next part (or none) and sets endOfMessage when the message's "." line
    // was read.
    virtual std::unique_ptr<TIdMessageDecoder> ReadPartBody(platform::TStream& destination,
                                                            bool& endOfMessage) = 0;
    // Reads the part's header lines; nothing here.
    virtual void ReadPartHeader();

    // After ReadPartHeader: the line that started the reader began no part
    // after all (a text line that looked like the start of a file). That
    // line belongs to the message body, and so do the lines in
    // ReturnedLines, which the reader read before it could tell; they come
    // before any line still unread.
    bool NotAPart() const { return notAPart_; }
    const std::vector<std::string>& ReturnedLines() const { return returnedLines_; }

    // One line of SourceStream without its line end. From a connection the
    // line ends at LF (one CR before it goes too); from any other stream at
    // the first CR or LF, a CR LF counting as one line end. At the end of the
    // stream the line is empty, or raiseAtEnd raises EIdEndOfStream.
    std::string ReadSourceLine(bool raiseAtEnd = false);

    std::string ClassName() const override { return "TIdMessageDecoder"; }

protected:
    // The next line of SourceStream; false when a stream that is no
    // connection has ended (a connection raises instead).
    bool NextSourceLine(std::string& line);
    // Declares the part no part; the lines given are handed back to the body.
    void GiveBack(std::vector<std::string> lines);

private:
    TIdMessage& message_;
    std::string partFileName_;
    bool ownsSourceStream_ = true;
    platform::TStringList partHeaderPairs_;
    TIdMessageDecoderPartKind partKind_ = pkNone;
    platform::TStream* sourceStream_ = nullptr;
    bool notAPart_ = false;
    std::vector<std::string> returnedLines_;
};

// A recogniser: looks at one body line and answers a new reader when a part
// of its kind starts there.
class TIdMessageDecoderInfo {
public:
    TIdMessageDecoderInfo() = default;
    virtual ~TIdMessageDecoderInfo() = default;
    TIdMessageDecoderInfo(const TIdMessageDecoderInfo&) = delete;
    TIdMessageDecoderInfo& operator=(const TIdMessageDecoderInfo&) = delete;

    virtual std::unique_ptr<TIdMessageDecoder> RecognizeStart(TIdMessage& message, const std::string& line) = 0;
};

// The program's one registry of recognisers: (name, recogniser) pairs in
// registration order. It owns the recognisers.
class TIdMessageDecoderList {
public:
    // Appends the pair.
    static void AddDecoder(const std::string& name, std::unique_ptr<TIdMessageDecoderInfo> recognizer);
    // Asks every recogniser in registration order; the first reader wins.
    // None when no recogniser knows the line.
    static std::unique_ptr<TIdMessageDecoder> DetectDecoder(TIdMessage& message, const std::string& line);
};

// Fills the reader registry with "UUE" and "MIME", in that order, the first
// time it is called (DetectDecoder calls it); later calls change nothing.
void InitializeMessageDecoders();
