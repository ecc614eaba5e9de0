// Base64 as the attachment encoder drives it: 64 MiB through EncodeFromStream
// in 57-byte slices, one 76-character line per slice. Beside it, the
// system's base64 command (-w 76) as a whole process on the same bytes, so
// both figures come from one run on one machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "coders/IdCoderMIME.h"
#include "platform/TStream.h"

extern char** environ;

namespace {

constexpr int64_t kDataSize = 64 * 1024 * 1024;
constexpr int64_t kSlice = 57;

const std::string& Data() {
    static const std::string data = [] {
        std::string bytes(static_cast<size_t>(kDataSize), '\0');
        std::mt19937_64 random(57);
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const uint64_t value = random();
            std::memcpy(bytes.data() + i, &value, 8);
        }
        return bytes;
    }();
    return data;
}

// The data as a file for the system's command, removed at exit.
const std::string& DataFile() {
    static const std::string path = [] {
        char name[] = "/tmp/krdo-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0 || ::write(fd, Data().data(), Data().size()) != static_cast<ssize_t>(Data().size())) std::abort();
        ::close(fd);
        std::atexit([] { ::unlink(DataFile().c_str()); });
        return std::string(name);
    }();
    return path;
}

void SetRates(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * kDataSize);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kDataSize) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_Base64EncodeFromStream57(benchmark::State& state) {
    TIdReadMemoryStream source(Data().data(), kDataSize);
    TIdEncoderMIME encoder;
    for (auto _ : state) {
        source.SetPosition(0);
        size_t produced = 0;
        for (std::string line; !(line = encoder.EncodeFromStream(source, kSlice)).empty();) {
            produced += line.size() + 2;  // the line and its CR LF
            benchmark::DoNotOptimize(line.data());
        }
        benchmark::DoNotOptimize(produced);
    }
    SetRates(state);
}
BENCHMARK(BM_Base64EncodeFromStream57)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole process: start, read the file, encode, write to /dev/null, exit.
void BM_SystemBase64W76(benchmark::State& state) {
    const std::string& path = DataFile();
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char program[] = "base64";
        char width[] = "-w";
        char columns[] = "76";
        std::string file = path;
        char* argv[] = {program, width, columns, file.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, program, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("base64 could not be started");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("base64 failed");
            break;
        }
    }
    SetRates(state);
}
BENCHMARK(BM_SystemBase64W76)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
