/*
 * Keeps the program-wide list of part encoders and finds them by name. The registration functions
 * of the formats append their entries through AddEncoder; FindEncoder hands out an entry, and its
 * NewEncoder makes the encoder that does the work. The list is created by the first registration,
 * and its existence is what marks start-up as done.
 */
#include "coders/IdMessageCoder.h"

#include <utility>
#include <vector>

#include "coders/IdMessageCoderMIME.h"
#include "coders/IdMessageCoderUUE.h"
#include "coders/IdMessageCoderXXE.h"
#include "platform/SysUtils.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

struct EncoderPair {
    std::string name;
    std::unique_ptr<TIdMessageEncoderInfo> entry;
};

// Created by the first registration, destroyed with the program.
std::unique_ptr<std::vector<EncoderPair>>& Registry() {
    static std::unique_ptr<std::vector<EncoderPair>> registry;
    return registry;
}

}  // namespace

TIdMessageEncoder::TIdMessageEncoder(TComponent* owner) : TIdComponent(owner) {}

void TIdMessageEncoder::EncodePartFromFile(const std::string& fileName, TStream& destination) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    EncodePart(file, destination);
}

void TIdMessageEncoderInfo::PrepareMessageHeaders(TIdMessage&) {}

std::unique_ptr<TIdMessageEncoder> TIdMessageEncoderInfo::NewEncoder() const {
    // The constructor of the derived entry must have set this function pointer; it starts as null
    // and is not checked here.
    return messageEncoderClass_();
}

void TIdMessageEncoderList::AddEncoder(const std::string& name,
                                       std::unique_ptr<TIdMessageEncoderInfo> entry) {
    auto& registry = Registry();
    if (!registry) registry = std::make_unique<std::vector<EncoderPair>>();
    registry->push_back({name, std::move(entry)});
}

TIdMessageEncoderInfo* TIdMessageEncoderList::FindEncoder(const std::string& name) {
    if (const auto& registry = Registry()) {
        for (const auto& pair : *registry) {
            // The registry keeps ownership, so the caller must not delete the entry.
            if (SameText(pair.name, name)) return pair.entry.get();
        }
    }
    throw EIdException("Message encoder not found: " + name);
}

void InitializeMessageEncoders() {
    // An AddEncoder call made before this one also creates the registry, and the three standard
    // encoders would then not be added.
    if (Registry()) return;
    RegisterMessageEncoderUUE();
    RegisterMessageEncoderXXE();
    RegisterMessageEncoderMIME();
}
