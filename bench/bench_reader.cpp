// The message reader on large headers: a message is read from a peer in
// memory (header, body and the "." line) into a TIdMessage, the way a
// client reads it off a connection.
//
// - A subject of plain words folded over continuation lines, from 256 KiB
//   to 1 MiB: reading takes time linear in the header's size.
// - A subject of 5,000 to 20,000 encoded words, one per line.
// Each case reports the header's bytes per second and the time of one
// message; the time of the 1 MiB subject and of the 20,000 words is the
// figure to keep well under a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "message/IdMessageClient.h"
#include "bench/MemoryPeer.h"

namespace {


// A message whose subject is folded over lines of about 78 characters.
std::string FoldedSubjectMessage(size_t subjectBytes) {
    std::string wire = "From: sender@example.pl\r\nSubject:";
    size_t column = wire.size();
    for (size_t written = 0, word = 0; written < subjectBytes; ++word) {
        const std::string text = "slowo" + std::to_string(word % 1000);
        if (column + 1 + text.size() > 78) {
            wire += "\r\n";
            column = 0;
        }
        wire += " " + text;
        column += 1 + text.size();
        written += 1 + text.size();
    }
    return wire + "\r\nDate: Sun, 5 Jan 2003 14:07:09 +0100\r\n\r\nbody\r\n.\r\n";
}

// A message whose subject is made of encoded words, one per line.
std::string EncodedWordsMessage(size_t words) {
    std::string wire = "From: sender@example.pl\r\nSubject:";
    for (size_t i = 0; i < words; ++i) wire += " =?UTF-8?Q?Za=C5=BC=C3=B3=C5=82=C4=87_" + std::to_string(i) + "?=\r\n";
    return wire + "Date: Sun, 5 Jan 2003 14:07:09 +0100\r\n\r\nbody\r\n.\r\n";
}

void ReadMessages(benchmark::State& state, const std::string& wire) {
    size_t subjectSize = 0;
    for (auto _ : state) {
        TIdMessage message;
        ReadWholeMessage(wire, message);
        subjectSize = message.Subject().size();
        benchmark::DoNotOptimize(subjectSize);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
    state.counters["subject_bytes"] = static_cast<double>(subjectSize);
}

void BM_ReadFoldedSubject(benchmark::State& state) {
    ReadMessages(state, FoldedSubjectMessage(static_cast<size_t>(state.range(0))));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadFoldedSubject)->RangeMultiplier(2)->Range(256 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ReadEncodedWords(benchmark::State& state) {
    ReadMessages(state, EncodedWordsMessage(static_cast<size_t>(state.range(0))));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadEncodedWords)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
