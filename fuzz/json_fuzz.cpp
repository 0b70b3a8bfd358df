// Fuzz target: arbitrary bytes imported as JSON (verse objects, books of chapters by place,
// nested objects, one book); the promises are
// those of importfuzz.h.
#include "importfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunImport(data, size, [](std::string_view text, Collector& c) {
        ReadJson(text, c);
    });
}
