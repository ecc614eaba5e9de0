#include "app/wording/BounceReason.h"

#include "app/wording/ReplyReason.h"

namespace {

// "smtp; 550 5.1.1 ..." is the reply "550 5.1.1 ...".
std::string ReplyOfDiagnostic(const std::string& diagnostic) {
    const size_t semicolon = diagnostic.find(';');
    std::string reply = semicolon == std::string::npos ? diagnostic : diagnostic.substr(semicolon + 1);
    const size_t start = reply.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : reply.substr(start);
}

}  // namespace

std::string BounceReason(const std::string& status, const std::string& diagnosticCode) {
    // The reply's basic code must agree with the status's class for the
    // status to be read; a class digit alone stands for it.
    if (!status.empty() && (status[0] == '4' || status[0] == '5')) return PolishReason(status.substr(0, 1) + "50 " + status);
    return PolishReason(ReplyOfDiagnostic(diagnosticCode));
}
