// An encoder that has taken the bytes of an attachment switches to a faster
// way of making its groups; what it writes must not change with it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "coders/IdCoderMIME.h"
#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"
#include "platform/TStream.h"

using namespace platform;

TEST(Encoder3to4, ALongRunEncodesEverySliceAsAFreshEncoderDoes) {
    struct Alphabet {
        const char* name;
        std::function<std::unique_ptr<TIdEncoder3to4>()> make;
        int slice;
    };
    const Alphabet alphabets[] = {
        {"base64", [] { return std::make_unique<TIdEncoderMIME>(); }, 57},
        {"uuencode", [] { return std::make_unique<TIdEncoderUUE>(); }, 45},
        {"xxencode", [] { return std::make_unique<TIdEncoderXXE>(); }, 45},
    };
    // Far beyond the point of the switch, and ending in a short group.
    std::string bytes(200 * 1024 + 1, '\0');
    std::mt19937 random(57);
    for (char& b : bytes) b = static_cast<char>(random());
    for (const Alphabet& alphabet : alphabets) {
        SCOPED_TRACE(alphabet.name);
        const std::unique_ptr<TIdEncoder3to4> longRun = alphabet.make();
        TStringStream source(bytes);
        for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(alphabet.slice)) {
            TStringStream slice(bytes.substr(at, static_cast<size_t>(alphabet.slice)));
            const std::string expected = alphabet.make()->EncodeFromStream(slice, alphabet.slice);
            ASSERT_EQ(longRun->EncodeFromStream(source, alphabet.slice), expected) << "at byte " << at;
        }
    }
}
