// Fuzz target over the text routines of textgen's library: ExtractToken,
// TokenBounds, FitText, ReplaceAll, SplitPath, ForceExtension (and JoinPath,
// CenterText, the hashes on the way). Each must stay inside its texts, never
// crash, and keep the properties checked below.
//
// Input: two little-endian 16-bit numbers (a field number and a width), then
// up to three texts separated by "\n": a text, a delimiter or search text,
// and a replacement.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dosdrive.h"
#include "extrcttk.h"
#include "miscfxn.h"
#include "pathsubs.h"
#include "replstr.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

int16_t Word(const uint8_t* data, size_t size, size_t at) {
    uint16_t lo = at < size ? data[at] : 0;
    uint16_t hi = at + 1 < size ? data[at + 1] : 0;
    return static_cast<int16_t>(lo | (hi << 8));
}

// Take the next piece up to "\n" (or the rest).
std::string Piece(const std::string& in, size_t& pos) {
    if (pos > in.size()) return std::string();
    size_t end = in.find('\n', pos);
    if (end == std::string::npos) end = in.size();
    std::string piece = in.substr(pos, end - pos);
    pos = end + 1;
    return piece;
}

// The replacement as the algorithm states it, in place, step by step.
void ReplaceStepByStep(const std::string& search, const std::string& replacement,
                       std::string& text) {
    if (search.empty()) return;
    size_t pos = 0;
    for (;;) {
        pos = text.find(search, pos);
        if (pos == std::string::npos) return;
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
}

bool HasLowerCase(const std::string& s) {
    for (char c : s) {
        if (c >= 'a' && c <= 'z') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int16_t n = Word(data, size, 0);
    const int16_t width = Word(data, size, 2);
    std::string in = size > 4 ? std::string(reinterpret_cast<const char*>(data) + 4, size - 4)
                              : std::string();
    size_t pos = 0;
    const std::string text = Piece(in, pos);
    const std::string second = Piece(in, pos);
    const std::string third = Piece(in, pos);
    const std::string delimiter = second.substr(0, 3);

    // TokenBounds: a field inside the text's first 32767 bytes, never a
    // negative length.
    int16_t start = -1;
    int16_t length = -1;
    TokenBounds(text, delimiter, n, start, length);
    const size_t counted = text.size() < 32767 ? text.size() : 32767;
    Check(length >= 0 && start >= 0);
    if (text.empty() || delimiter.empty()) {
        Check(start == 0 && length == 0);
    } else {
        Check(start >= 1 && static_cast<size_t>(start) <= counted + 1);
        Check(static_cast<size_t>(start) + static_cast<size_t>(length) <= counted + 1);
    }

    // ExtractToken: the field comes from the (changed) text.
    std::string fieldText = text;
    std::string field;
    ExtractToken(fieldText, delimiter, n, field);
    Check(field.size() <= fieldText.size());
    Check(fieldText == text || fieldText == text + delimiter);
    if (!field.empty()) Check(fieldText.find(field) != std::string::npos);
    std::string tokenText = text;
    Check(Token(tokenText, delimiter, n) == field && tokenText == fieldText);

    // FitText: never wider than the width.
    std::string fitted = FitText(text, width);
    if (width < 1) {
        Check(fitted.empty());
    } else {
        Check(fitted.size() <= static_cast<size_t>(width));
    }

    // ReplaceAll: the same as the step-by-step algorithm.
    std::string replaced = text;
    ReplaceAll(second, third, replaced);
    std::string expected = text;
    ReplaceStepByStep(second, third, expected);
    Check(replaced == expected);

    // SplitPath: the file name is the end of the path when there is a
    // backslash; joined again, nothing but blanks and doubled backslashes is
    // lost.
    std::string directory, fileName;
    SplitPath(text, directory, fileName);
    if (text.find('\\') != std::string::npos) {
        Check(text.size() >= fileName.size() &&
              text.compare(text.size() - fileName.size(), fileName.size(), fileName) == 0);
    }
    std::string path = JoinPath(directory, fileName);
    Check(path.size() <= directory.size() + 1 + fileName.size());

    // ForceExtension: the name it makes (after the last backslash) in upper
    // case; the folder is kept as written.
    std::string forced = ForceExtension(text, second);
    Check(!HasLowerCase(forced.substr(forced.rfind('\\') + 1)));

    // A few more, for memory safety.
    (void)CenterText(text, width);
    int16_t h128 = Hash128(text);
    int16_t h500 = Hash500(text);
    Check(h128 >= 1 && h128 <= 128 && h500 >= 1 && h500 <= 500);
    (void)CutAtZero(text);
    return 0;
}
