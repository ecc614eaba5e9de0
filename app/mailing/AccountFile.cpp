/*
 * Cuts the sending account out of a text file's lines by fixed line numbers. The constructor fills
 * the account once; the incoming server and the hourly limit are worked out from the kept lines at
 * each call, so a wrong limit raises only when it is asked for.
 */
#include "app/mailing/AccountFile.h"

#include "app/mailing/SendPace.h"
#include "app/recipients/TextFileDecoder.h"

using namespace platform;

namespace {

// The value lines of the five pairs, counted from 1.
constexpr int kSenderNameLine = 2;
constexpr int kSenderAddressLine = 4;
constexpr int kPasswordLine = 6;
constexpr int kUserLine = 8;
constexpr int kServerLine = 10;
constexpr int kIncomingServerLine = 14;

std::string LineOf(const std::vector<std::string>& lines, int number) {
    const auto index = static_cast<size_t>(number - 1);
    return index < lines.size() ? lines[index] : std::string();
}

}  // namespace

TAccountFile::TAccountFile(std::vector<std::string> lines) : lines_(std::move(lines)) {
    // Reads the member, since the parameter has been moved from.
    account_.SenderName = LineOf(lines_, kSenderNameLine);
    account_.SenderAddress = LineOf(lines_, kSenderAddressLine);
    account_.Password = LineOf(lines_, kPasswordLine);
    account_.User = LineOf(lines_, kUserLine);
    account_.Server = LineOf(lines_, kServerLine);
}

TAccountFile TAccountFile::Read(const std::string& path) { return TAccountFile(TextFileLines(ReadTextFile(path))); }

std::string TAccountFile::IncomingServer() const { return Trim(LineOf(lines_, kIncomingServerLine)); }

std::optional<int> TAccountFile::MessagesPerHour() const { return ParseSendPace(lines_); }
