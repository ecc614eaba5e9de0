// The progress of one message on its way to the server, as the label shows
// it next to the recipient count ("Wysyłanie 1 z 3 — 2,1 z 7,0 MB").
//
// Sizes are decimal: 1 kB = 1,000 bytes and 1 MB = 1,000,000 bytes, as the
// desktop's file manager counts them. A message of up to 999 kB is counted
// in whole kilobytes ("350 z 900 kB"), a larger one in megabytes with one
// decimal after a Polish decimal comma ("2,1 z 7,0 MB"). The total is
// rounded up and the part sent down, so an unfinished message never reads
// as complete and a finished one always does.
//
// Known limits: no thousands separators and no unit above MB ("12345,7 MB").
#pragma once

#include <cstdint>
#include <string>

// sent is clamped to 0..total; a total below 0 counts as 0.
std::string ByteProgressText(int64_t sent, int64_t total);

// One size in the same units ("350 kB", "7,1 MB"), rounded up or down. A
// size rounded up next to a smaller one rounded down always reads larger.
enum class TRounding { Up, Down };
std::string ByteSizeText(int64_t bytes, TRounding rounding);
