// Address lists of many addresses:
//
// - SetAddressesText over 2,500 to 10,000 addresses ("Name N <userN@example.pl>",
//   joined with ", "; 10,000 make about 300 KB), the way a list entry or an
//   address header is parsed.
// - A message whose To: header, folded over lines of about 78 characters,
//   holds 256 KiB to 1 MiB of addresses, read off a peer in memory.
// The parsers read in time linear in the text. Each iteration also
// destroys the list (or the message) it made, and an item leaving its
// collection is found by a scan of the whole collection, so that part grows
// with the square of the count of addresses: with the scan made constant
// the complexity line should say O(N).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "message/IdEMailAddress.h"
#include "message/IdMessageClient.h"
#include "bench/MemoryPeer.h"

namespace {

// The peer sends 32 KiB per receive.
constexpr size_t kPeerSlice = 32 << 10;

std::string Address(size_t i) { return "Name " + std::to_string(i) + " <user" + std::to_string(i) + "@example.pl>"; }

std::string AddressListText(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + Address(i);
    return text;
}

// A message whose To: header is folded after each address that passes
// column 78.
std::string FoldedToMessage(size_t headerBytes) {
    std::string wire = "From: sender@example.pl\r\nTo:";
    size_t column = wire.size();
    for (size_t i = 0, written = 0; written < headerBytes; ++i) {
        const std::string address = (i > 0 ? "," : "") + Address(i);
        if (column + 1 + address.size() > 78) {
            wire += "\r\n";
            column = 0;
        }
        wire += " " + address;
        column += 1 + address.size();
        written += 1 + address.size();
    }
    return wire + "\r\nSubject: many\r\nDate: Sun, 5 Jan 2003 14:07:09 +0100\r\n\r\nbody\r\n.\r\n";
}

void BM_SetAddressesText(benchmark::State& state) {
    const std::string text = AddressListText(static_cast<size_t>(state.range(0)));
    int count = 0;
    for (auto _ : state) {
        TIdEMailAddressList list;
        list.SetAddressesText(text);
        count = list.Count();
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["addresses"] = count;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SetAddressesText)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ReadFoldedToHeader(benchmark::State& state) {
    const std::string wire = FoldedToMessage(static_cast<size_t>(state.range(0)));
    int count = 0;
    for (auto _ : state) {
        TIdMessage message;
        ReadWholeMessage(wire, message, kPeerSlice);
        count = message.Recipients().Count();
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
    state.counters["addresses"] = count;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadFoldedToHeader)
    ->RangeMultiplier(2)
    ->Range(256 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
