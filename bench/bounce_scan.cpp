// The bounce scan as the window's "Zwroty" runs it, as a process of its own
// for compare_bounce_scan: one TIdIMAP and one TBounceScan over a working
// folder, Run with the account and the incoming server line, the progress
// event assigned (the window draws it; here it is only counted).
//
// Use:
//   bounce_scan --home DIR --server HOST:PORT --user U --password P [--days N]
// A port other than 143 is TLS from the first byte; the server's certificate
// must be trusted (SSL_CERT_FILE names a file of trusted certificates).
// Prints one line of JSON: the messages looked at, the reports fetched whole,
// the rows zwrócono and opóźniono written, the addresses added to
// zwroty.txt, the seconds of Run (from the connect to the last file
// written), and the peak resident memory of this program in KiB (VmHWM: the
// system's rusage figure would also count the parent's memory at the fork).
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <string>

#include "app/mailing/AccountFile.h"
#include "app/mailing/BounceScan.h"
#include "imap/IdIMAP.h"

namespace {

struct TSettings {
    std::string home;
    std::string server;
    std::string user;
    std::string password;
    int days = 14;
};

TSettings ReadSettings(int argc, char** argv) {
    std::map<std::string, std::string> values;
    for (int i = 1; i + 1 < argc; i += 2) values[argv[i]] = argv[i + 1];
    TSettings settings;
    settings.home = values["--home"];
    settings.server = values["--server"];
    settings.user = values["--user"];
    settings.password = values["--password"];
    if (values.contains("--days")) settings.days = std::stoi(values["--days"]);
    if (settings.home.empty() || settings.server.empty()) {
        throw std::invalid_argument(
            "use: bounce_scan --home DIR --server HOST:PORT --user U --password P [--days N]");
    }
    return settings;
}

long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const TSettings settings = ReadSettings(argc, argv);
        TAccount account;
        account.User = settings.user;
        account.Password = settings.password;

        TIdIMAP imap;
        TBounceScan scan(settings.home, imap);
        size_t progressEvents = 0;
        scan.OnProgress = [&](size_t, size_t) { ++progressEvents; };
        const auto start = std::chrono::steady_clock::now();
        const TBounceSummary summary = scan.Run(account, settings.server, settings.days);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        int bounced = 0;
        int delayed = 0;
        for (const TBounceSummary::TMailing& mailing : summary.Mailings) {
            bounced += mailing.Bounced;
            delayed += mailing.Delayed;
        }
        std::printf("{\"messages\": %zu, \"reports\": %zu, \"bounced\": %d, \"delayed\": %d, \"listed\": %d, "
                    "\"progress\": %zu, \"seconds\": %.4f, \"peak_kib\": %ld}\n",
                    summary.MessagesRead, summary.ReportsRead, bounced, delayed, summary.AddedToBounceList,
                    progressEvents, seconds, PeakResidentKiB());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bounce_scan: %s\n", error.what());
        return 1;
    }
}
