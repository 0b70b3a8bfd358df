// Fuzz target: arbitrary bytes imported as one verse a line (VPL); the promises are
// those of importfuzz.h.
#include "importfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunImport(data, size, [](std::string_view text, Collector& c) {
        ReadVpl(text, c);
    });
}
