// Quoted-printable of 64 MiB of mixed text: Polish and English words, digits,
// punctuation, "=" signs, tabs, blanks before line ends and lines both
// shorter and longer than the 76-character limit, all ending in CR LF.
// Once as one stream (the encoder's own buffering) and once line by line,
// the way the message writer encodes a text part.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "coders/IdCoderQuotedPrintable.h"
#include "platform/TStream.h"

namespace {

constexpr size_t kDataSize = 64 * 1024 * 1024;

const std::string& MixedText() {
    static const std::string text = [] {
        const std::vector<std::string> words = {
            "Zażółć", "gęślą", "jaźń", "oferta", "współpracy", "dla", "Łodzi", "price", "total=42", "a.b",
            "ceny", "ważne", "do", "końca", "października", "\t", "2024-06-01", "(netto)", "—", "€", "-->",
            "łącznie", "z", "dostawą", "i", "montażem", "Hello", "World!", "50%", "x=y+z", "..."};
        std::mt19937 random(42);
        std::string out;
        out.reserve(kDataSize + 256);
        while (out.size() < kDataSize) {
            const size_t lineWords = random() % 24;  // up to about 160 characters
            for (size_t w = 0; w < lineWords; ++w) {
                out += words[random() % words.size()];
                out += ' ';
            }
            if (random() % 3 != 0 && !out.empty() && out.back() == ' ') out.pop_back();
            out += "\r\n";
        }
        out.resize(kDataSize);
        return out;
    }();
    return text;
}

std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    const std::string& text = MixedText();
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start) + "\r\n");
    }
    return lines;
}

void SetRates(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kDataSize) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_QuotedPrintableStream(benchmark::State& state) {
    const std::string& text = MixedText();
    TIdReadMemoryStream source(text.data(), static_cast<int64_t>(text.size()));
    TIdEncoderQuotedPrintable encoder;
    for (auto _ : state) {
        source.SetPosition(0);
        const std::string encoded = encoder.EncodeFromStream(source, kIdEncodeAll);
        benchmark::DoNotOptimize(encoded.data());
    }
    SetRates(state);
}
BENCHMARK(BM_QuotedPrintableStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuotedPrintableLineByLine(benchmark::State& state) {
    const std::vector<std::string> lines = Lines();
    for (auto _ : state) {
        size_t produced = 0;
        for (const std::string& line : lines)
            produced += TIdEncoder::EncodeTextOnce<TIdEncoderQuotedPrintable>(line).size();
        benchmark::DoNotOptimize(produced);
    }
    SetRates(state);
}
BENCHMARK(BM_QuotedPrintableLineByLine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
