// Internet dates: InternetDateToLocal on any text, and dates written by
// InternetDateText read back.
//
// Properties: a text is read or given the zero date, never raising
// anything but the library's own errors; a written date reads back to the
// same second.
#include <cmath>

#include "FuzzSupport.h"
#include "message/IdDateTime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::AsText(data, size));
    fuzz::AllowingLibraryErrors([&] {
        InternetDateToLocal(text);
        std::string rest = text;
        ParseInternetDate(rest);
        OffsetTextToSpan(text);
    });

    // A date of years 100 to 9999 from the first eight bytes.
    if (size < 8) return 0;
    const int year = 100 + (data[0] | data[1] << 8) % 9900;
    const int month = 1 + data[2] % 12;
    const int day = 1 + data[3] % 28;
    const int hour = data[4] % 24;
    const int minute = data[5] % 60;
    const int second = data[6] % 60;
    const TIdDateTime value = EncodeLocalDateTime(year, month, day, hour, minute, second);
    const std::string written = InternetDateText(value);
    fuzz::Check(std::fabs(InternetDateToLocal(written) - value) < 0.5 / 86400, "'" + written + "' did not read back");
    return 0;
}
