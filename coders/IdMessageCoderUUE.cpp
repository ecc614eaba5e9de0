#include "coders/IdMessageCoderUUE.h"

#include "platform/SysUtils.h"

using namespace platform;

namespace {

void WriteText(TStream& destination, const std::string& text) {
    destination.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::unique_ptr<TIdEncoderUUEBase> NewUUELineEncoder() { return std::make_unique<TIdEncoderUUE>(); }

}  // namespace

TIdMessageEncoderUUEBase::TIdMessageEncoderUUEBase(LineEncoderClass lineEncoderClass, TComponent* owner)
    : TIdMessageEncoder(owner), lineEncoderClass_(lineEncoderClass) {}

void TIdMessageEncoderUUEBase::EncodePart(TStream& source, TStream& destination) {
    source.SetPosition(0);
    WriteText(destination, "begin " + IntToStr(PermissionCode()) + " " + Filename() + "\r\n");
    const std::unique_ptr<TIdEncoderUUEBase> lines = lineEncoderClass_();
    while (source.Position() < source.Size()) {
        WriteText(destination, lines->EncodeFromStream(source, BytesPerLine) + "\r\n");
    }
    WriteText(destination, std::string(1, lines->FillChar()) + "\r\nend\r\n");
}

TIdMessageEncoderUUE::TIdMessageEncoderUUE(TComponent* owner)
    : TIdMessageEncoderUUEBase(NewUUELineEncoder, owner) {}

TIdMessageEncoderInfoUUE::TIdMessageEncoderInfoUUE() {
    messageEncoderClass_ = NewMessageEncoder<TIdMessageEncoderUUE>;
}

void RegisterMessageEncoderUUE() {
    TIdMessageEncoderList::AddEncoder("UUE", std::make_unique<TIdMessageEncoderInfoUUE>());
}
