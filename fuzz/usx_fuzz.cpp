// Fuzz target: arbitrary bytes imported as USX, read strictly or
// recovering (chosen by the second byte), a Psalm's title read as verse 0
// or left out (the third byte); the promises are those of importfuzz.h.
#include "importfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunImport(data, size, [](std::string_view text, Collector& c) {
        Input in;
        in.name = "input";
        in.head = std::string(text);
        ReadUsx(in, c, text.size() > 1 && (text[1] & 1), text.size() > 2 && (text[2] & 1));
    });
}
