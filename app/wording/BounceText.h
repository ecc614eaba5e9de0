// The Polish texts of the bounce scan: its progress in the status label and
// the box at its end, which names per mailing how many messages came back
// (the first few addresses with their reasons) and where they were written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TBounceSummary {
    struct TFound {
        std::string Address;
        std::string Reason;
        bool Permanent = true;
    };
    struct TMailing {
        std::string JournalPath;
        std::string Fingerprint;
        int Bounced = 0;
        int Delayed = 0;
        std::vector<TFound> Found;  // in the order the reports were read
    };
    size_t MessagesRead = 0;
    size_t ReportsRead = 0;
    int AddedToBounceList = 0;
    bool Stopped = false;
    bool NoMailings = false;  // no journal of the last days: nothing was asked
    std::vector<TMailing> Mailings;
    std::string BounceListPath;
};

// "Sprawdzanie skrzynki: 1 200 z 3 400"
std::string BounceProgressText(size_t done, size_t total);
// The box at the end of a scan.
std::string BounceSummaryText(const TBounceSummary& summary);
// The box when konto.txt names no incoming server: what to add.
std::string MissingIncomingServerText();
