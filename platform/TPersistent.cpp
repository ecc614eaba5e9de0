/*
 * Assign lets the source copy itself into the target through AssignTo, whose base version refuses,
 * so a pair of kinds that neither side handles ends in EConvertError.
 */
#include "platform/TPersistent.h"

#include "platform/SysUtils.h"

namespace platform {

void TPersistent::Assign(const TPersistent& source) {
    if (source.AssignTo(*this)) return;
    throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

bool TPersistent::AssignTo(TPersistent&) const { return false; }

}  // namespace platform
