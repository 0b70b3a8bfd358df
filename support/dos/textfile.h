// Reading text files by lines.
//
// A line ends at LF; a CR just before the LF is not part of the line, nor is
// a CR that ends the file. A last line without a line end is a line. A byte
// 26 (the DOS end-of-file mark) ends the file. All other bytes, 128 to 255
// included, are passed through as they are.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dosfile.h"

struct TextFile {
    int fd = -1;
    std::unique_ptr<char[]> buf;  // one chunk of the file, left uninitialised
    // The bytes read and not yet taken, data[pos] to data[end - 1]. Behind
    // them, at data[end], stands a LF: a scan for any other byte stops there.
    // Another kTextPad bytes behind it may be read (they hold zeros).
    const char* data = nullptr;
    size_t pos = 0;
    size_t end = 0;
    bool ended = false;         // no byte will come any more
    DosErrorCode readError = 0;  // set when a read failed (the file then ends)
    long lineNumber = 0;         // number of the line last read, from 1
    std::string spill;           // a line that runs over the end of a chunk
};

// The bytes that may be read behind the LF that ends a text file's buffer.
constexpr size_t kTextPad = 128;

// Open a text file by its DOS name for reading. 0, or the DOS error code.
DosErrorCode OpenText(const std::string& dosName, TextFile& file);

// Refill the buffer of a file whose buffer is used up; false at the end.
bool RefillText(TextFile& file);

// True when no line is left.
inline bool AtEndOfText(TextFile& file) { return file.pos >= file.end && !RefillText(file); }

// The first LF from `p` on, or `end` when there is none before it. Sixteen
// bytes are looked at in one step where the processor offers it: this scan
// runs over every byte of the input.
inline const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        if (mask != 0) return p + __builtin_ctz(mask);
    }
#endif
    if (p == end) return end;
    const void* hit = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return hit != nullptr ? static_cast<const char*>(hit) : end;
}

// Copy the bytes from `p` on into `out` up to the first LF, looking at no
// byte from `limit` on; `out` has room for the bytes up to `limit`. One pass
// both finds the line's end and copies the line. The LF, or `limit` when
// there is none before it.
inline const char* CopyToLineEnd(const char* p, const char* limit, char* out) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; limit - p >= 32; p += 32, out += 32) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, lf))) |
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, lf))) << 16;
        if (mask != 0) return p + __builtin_ctz(mask);
    }
#endif
    const char* hit = FindLineEnd(p, limit);
    if (hit != p) std::memcpy(out, p, static_cast<size_t>(hit - p));
    return hit;
}

// Bit masks of the 16 bytes from `p` on, bit i for p[i]: the bytes equal to
// `c`, and the digits. For the programs' quick reading of a line's fields.
inline unsigned BytesEqual(const char* p, char c) {
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
#else
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) mask |= static_cast<unsigned>(p[i] == c) << i;
    return mask;
#endif
}

inline unsigned DigitBytes(const char* p) {
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i beyondNine = _mm_subs_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), _mm_set1_epi8(9));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(beyondNine, _mm_setzero_si128())));
#else
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) {
        mask |= static_cast<unsigned>(static_cast<unsigned char>(p[i]) - unsigned{'0'} <= 9) << i;
    }
    return mask;
#endif
}

// The width of CopyShortLine.
constexpr size_t kShortLine = 80;

// Copy the kShortLine bytes from `p` on into `out`, which has room for them,
// and give the place of the first LF among them (kShortLine when there is
// none). `p` lies in a text file's buffer at or before its end (the bytes
// behind it may be read). Most lines are shorter: their end is found and
// their bytes copied without a branch on what they hold.
inline size_t CopyShortLine(const char* p, char* out) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    uint64_t low = 0;
    for (int k = 0; k < 4; ++k) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), bytes);
        low |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))} << (16 * k);
    }
    __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64), last);
    unsigned high = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(last, lf))) | 1u << 16;
    int lowAt = std::countr_zero(low);
    return static_cast<size_t>(lowAt + (low == 0 ? std::countr_zero(high) : 0));
#else
    std::memcpy(out, p, kShortLine);
    const void* hit = std::memchr(p, '\n', kShortLine);
    return hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - p) : kShortLine;
#endif
}

// The most bytes of a line that AppendRestOfLine copies in one step.
constexpr size_t kLineStep = 4096;

// AppendRestOfLine for a line that is not whole in the buffer, or a long one.
[[gnu::noinline]] void AppendRestOfLineAcross(TextFile& file, std::string& out, size_t& used);

// Take the line that starts at the file's position, as ReadTextLine would,
// and append its bytes from the `skip`th on to `out` at `used` (the first
// `skip` bytes, which must lie in the buffer and hold no LF, are dropped).
// `used` counts the bytes of `out` that hold data; the rest is room, and
// `out` grows when it is short of room. The line is copied in the same pass
// that finds its end.
[[gnu::always_inline]] inline void AppendRestOfLine(TextFile& file, size_t skip, std::string& out, size_t& used) {
    file.pos += skip;
    const char* p = file.data + file.pos;
    if (out.size() - used >= kShortLine) {
        size_t n = CopyShortLine(p, out.data() + used);
        const char* lf = p + n;
        if (n < kShortLine && lf != file.data + file.end) {
            used += n - (n > 0 && lf[-1] == '\r' ? 1 : 0);  // a CR before the LF is dropped
            file.pos += n + 1;
            ++file.lineNumber;
            return;
        }
    }
    AppendRestOfLineAcross(file, out, used);
}

// What follows the lines that a program's reading loop took straight from
// the buffer (the programs poll the keyboard before every line).
enum class NextLine {
    kRefill,    // the buffer is used up; the keyboard is not yet polled for the next line
    kSlowLine,  // the next line, polled for, is for ReadTextLine
    kEsc,       // Esc was pressed before the next line
};

// ReadTextLine for a line that is not whole in the buffer.
void ReadTextLineAcross(TextFile& file, std::string_view& line);

// The next line, without its line end (empty at the end of the file). The
// view stays valid until the next call on the file.
inline void ReadTextLine(TextFile& file, std::string_view& line) {
    // The common case: the whole line lies in the buffer.
    const char* start = file.data + file.pos;
    const char* stop = file.data + file.end;
    const char* lf = FindLineEnd(start, stop);
    if (lf == stop) return ReadTextLineAcross(file, line);
    size_t n = static_cast<size_t>(lf - start);
    file.pos += n + 1;
    if (n > 0 && start[n - 1] == '\r') --n;
    line = std::string_view(start, n);
    ++file.lineNumber;
}

void CloseText(TextFile& file);
