// A short Polish reason for a delivery report's status, made as the send's
// reasons are (ReplyReason.h): BounceReason("5.1.1") answers "nie ma
// takiego adresu", BounceReason("4.2.2") "skrzynka odbiorcy pełna". Without
// a status code the reply in the diagnostic ("smtp; 550 User unknown") is
// read instead.
#pragma once

#include <string>

std::string BounceReason(const std::string& status, const std::string& diagnosticCode = {});
