// Uuencode lines and parts; see UuencodeHarness.h.
#include "UuencodeHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The harness is a template over the coder pair, so this target differs only in these two
    // types.
    fuzz::RunUuencodeInput<TIdEncoderUUE, TIdDecoderUUE>(data, size);
    return 0;
}
