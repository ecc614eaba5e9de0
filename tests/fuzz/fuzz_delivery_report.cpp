// The delivery report reader over any stored message: the input is the
// whole text of a message as the mailbox scan fetches it (a report, a plain
// bounce, an automatic reply, anything), read with ReadDeliveryReport.
//
// Properties: reading ends with a report or one of the library's own
// errors; the text kept of a message that is no report stays within
// kMaxPlainText; every detailed status is a status code by the reader's own
// rule (StatusCodeOf), so none is picked out of a diagnostic text wrongly;
// asking whether the text mentions a Message-ID and an address never fails.
#include "FuzzSupport.h"
#include "message/IdDeliveryReport.h"
#include "platform/TStream.h"

namespace {

bool IsStatusCode(const std::string& code) { return code.empty() || StatusCodeOf(code) == code; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::TStringStream stored{std::string(fuzz::AsText(data, size))};
    fuzz::AllowingLibraryErrors([&] {
        const TIdDeliveryReport report = ReadDeliveryReport(stored);
        fuzz::Check(report.Text.size() <= TIdDeliveryReport::kMaxPlainText, "more text kept than its limit");
        for (const TIdReportRecipient& recipient : report.Recipients) {
            fuzz::Check(IsStatusCode(recipient.DetailedStatus), "a detailed status that is no status code");
        }
        (void)report.Mentions("<1@example.pl>", "jan@example.pl");
    });
    return 0;
}
