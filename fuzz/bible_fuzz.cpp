// Fuzz target: arbitrary bytes imported as the plain <bible> XML, read
// strictly or recovering (chosen by the second byte); the promises are
// those of importfuzz.h.
#include "importfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunImport(data, size, [](std::string_view text, Collector& c) {
        Input in;
        in.name = "input";
        in.head = std::string(text);
        ReadBible(in, c, text.size() > 1 && (text[1] & 1));
    });
}
