/*
 * Passes a factory for xxencode line encoders to the shared uuencode message encoder and registers
 * the resulting class, through its info object, under "XXE".
 */
#include "message/IdMessageCoderXXE.h"

namespace {

std::unique_ptr<TIdEncoderUUEBase> NewXXELineEncoder() { return std::make_unique<TIdEncoderXXE>(); }

}  // namespace

TIdMessageEncoderXXE::TIdMessageEncoderXXE(platform::TComponent* owner)
    : TIdMessageEncoderUUEBase(NewXXELineEncoder, owner) {}

TIdMessageEncoderInfoXXE::TIdMessageEncoderInfoXXE() {
    messageEncoderClass_ = NewMessageEncoder<TIdMessageEncoderXXE>;
}

void RegisterMessageEncoderXXE() {
    TIdMessageEncoderList::AddEncoder("XXE", std::make_unique<TIdMessageEncoderInfoXXE>());
}
