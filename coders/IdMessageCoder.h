// Message-part encoders and their registry.
//
// A message-part encoder turns the whole content of one attachment into the
// text that follows the attachment's part header on the wire. Encoders are
// chosen by name ("UUE", "XXE", "MIME") through one program-wide registry;
// each entry knows how to construct its encoder and may set the message's
// Content-Type before the message header is generated.
//
// Use: start-up calls InitializeMessageEncoders() once, before any message
// exists; afterwards the registry is only read (FindEncoder). An attachment
// asks the entry of its message for a new encoder, sets its Filename and lets
// it encode the content file into a stream (usually the SMTP connection).
//
// Limits: the registry is filled on the main thread before other threads run
// and is never changed afterwards, so it holds no lock. The reading half (the
// part readers) is not here yet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/TStream.h"
#include "transport/IdComponent.h"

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
    // Creates the registry when it does not exist yet and appends the pair;
    // an existing name is not checked.
    static void AddEncoder(const std::string& name, std::unique_ptr<TIdMessageEncoderInfo> entry);
    // The entry of the first pair whose name equals name ignoring case; raises
    // EIdException "Message encoder not found: <name>" for an unknown name.
    static TIdMessageEncoderInfo* FindEncoder(const std::string& name);
};

// Fills the registry with "UUE", "XXE" and "MIME", in that order. Start-up
// calls it once; later calls find the registry filled and change nothing.
void InitializeMessageEncoders();
