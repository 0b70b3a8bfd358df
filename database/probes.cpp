/*
 * Tests three byte probes around each position of a text and packs the results into one 64-bit
 * mask per block. The forms differ in how many positions they take at a time: 1, 16, 32 or 64.
 * ProbeCodes lists those the processor can run, narrowest first, and ProbeBlocks hands its work to
 * the last.
 */
#include "probes.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define KJV_PROBES_X86 1
#endif

namespace {

void ProbeBytes(const Probes& probes, const uint8_t* at, size_t blocks, uint64_t* masks) {
    for (size_t k = 0; k < blocks; ++k) {
        uint64_t mask = 0;
        for (size_t j = 0; j < 64; ++j) {
            const uint8_t* b = at + 64 * k + j;
            bool all = true;
            for (const Probe& probe : probes) all = all && Passes(probe, b[probe.offset]);
            // A place at byte 5 of block 1, which is at[69], sets bit 5 of masks[1].
            mask |= uint64_t(all) << j;
        }
        masks[k] = mask;
    }
}

#ifdef KJV_PROBES_X86

void ProbeSse2(const Probes& probes, const uint8_t* at, size_t blocks, uint64_t* masks) {
    const __m128i hyphen = _mm_set1_epi8('-');
    __m128i bits[3], value[3], hyphens[3];
    for (size_t p = 0; p < 3; ++p) {
        bits[p] = _mm_set1_epi8(static_cast<char>(probes[p].bits));
        value[p] = _mm_set1_epi8(static_cast<char>(probes[p].value));
        // 0xff or 0 in each byte, so that an AND keeps or drops the hyphen matches without a
        // branch.
        hyphens[p] = _mm_set1_epi8(probes[p].hyphen ? -1 : 0);
    }
    const int o0 = probes[0].offset, o1 = probes[1].offset, o2 = probes[2].offset;
    auto passes = [&](const uint8_t* b, size_t p) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        // With bits 0x20 and value 0x6c, both 'L' (0x4c) and 'l' (0x6c) become 0x6c and pass; with
        // bits 0 only the value itself does.
        __m128i same = _mm_cmpeq_epi8(_mm_or_si128(v, bits[p]), value[p]);
        return _mm_or_si128(same, _mm_and_si128(_mm_cmpeq_epi8(v, hyphen), hyphens[p]));
    };
    for (size_t k = 0; k < blocks; ++k) {
        uint64_t mask = 0;
        for (size_t j = 0; j < 64; j += 16) {
            const uint8_t* b = at + 64 * k + j;
            // Loads are unaligned because the offsets shift them by a byte; with offset 1 the last
            // one reaches at[64 * blocks], which must be readable.
            __m128i all = _mm_and_si128(_mm_and_si128(passes(b + o0, 0), passes(b + o1, 1)), passes(b + o2, 2));
            mask |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(all))) << j;
        }
        masks[k] = mask;
    }
}

__attribute__((target("avx2"))) void ProbeAvx2(const Probes& probes, const uint8_t* at, size_t blocks,
                                               uint64_t* masks) {
    const __m256i hyphen = _mm256_set1_epi8('-');
    __m256i bits[3], value[3], hyphens[3];
    for (size_t p = 0; p < 3; ++p) {
        bits[p] = _mm256_set1_epi8(static_cast<char>(probes[p].bits));
        value[p] = _mm256_set1_epi8(static_cast<char>(probes[p].value));
        hyphens[p] = _mm256_set1_epi8(probes[p].hyphen ? -1 : 0);
    }
    const int o0 = probes[0].offset, o1 = probes[1].offset, o2 = probes[2].offset;
    auto passes = [&](const uint8_t* b, size_t p) __attribute__((target("avx2"))) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
        __m256i same = _mm256_cmpeq_epi8(_mm256_or_si256(v, bits[p]), value[p]);
        return _mm256_or_si256(same, _mm256_and_si256(_mm256_cmpeq_epi8(v, hyphen), hyphens[p]));
    };
    for (size_t k = 0; k < blocks; ++k) {
        uint64_t mask = 0;
        for (size_t j = 0; j < 64; j += 32) {
            const uint8_t* b = at + 64 * k + j;
            __m256i all =
                _mm256_and_si256(_mm256_and_si256(passes(b + o0, 0), passes(b + o1, 1)), passes(b + o2, 2));
            // The move mask is a signed int: with its bit 31 set, widening it without the uint32_t
            // cast would set bits 32 to 63 too.
            mask |= uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(all))) << j;
        }
        masks[k] = mask;
    }
}

// One load per probe covers a whole block, and the comparisons give 64-bit masks directly, so the
// hyphen flag is a mask as well.
__attribute__((target("avx512bw"))) void ProbeAvx512(const Probes& probes, const uint8_t* at, size_t blocks,
                                                   uint64_t* masks) {
    const __m512i hyphen = _mm512_set1_epi8('-');
    __m512i bits[3], value[3];
    __mmask64 hyphens[3];
    for (size_t p = 0; p < 3; ++p) {
        bits[p] = _mm512_set1_epi8(static_cast<char>(probes[p].bits));
        value[p] = _mm512_set1_epi8(static_cast<char>(probes[p].value));
        hyphens[p] = probes[p].hyphen ? ~__mmask64{0} : __mmask64{0};
    }
    const int o0 = probes[0].offset, o1 = probes[1].offset, o2 = probes[2].offset;
    auto passes = [&](const uint8_t* b, size_t p) __attribute__((target("avx512bw"))) {
        __m512i v = _mm512_loadu_si512(b);
        return _mm512_cmpeq_epi8_mask(_mm512_or_si512(v, bits[p]), value[p]) |
               (_mm512_cmpeq_epi8_mask(v, hyphen) & hyphens[p]);
    };
    for (size_t k = 0; k < blocks; ++k) {
        const uint8_t* b = at + 64 * k;
        masks[k] = passes(b + o0, 0) & passes(b + o1, 1) & passes(b + o2, 2);
    }
}

#endif

}  // namespace

std::vector<ProbeCode> ProbeCodes() {
    std::vector<ProbeCode> codes = {ProbeBytes};
#ifdef KJV_PROBES_X86
    codes.push_back(ProbeSse2);
    // Asked at run time: a wide form run on a processor without its instructions would end the
    // program.
    if (__builtin_cpu_supports("avx2")) codes.push_back(ProbeAvx2);
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512bw")) codes.push_back(ProbeAvx512);
#endif
    return codes;
}

void ProbeBlocks(const Probes& probes, const uint8_t* at, size_t blocks, uint64_t* masks) {
    // Chosen once, on the first call; ProbeBytes is in the list on each platform, so back() has an
    // element.
    static const ProbeCode code = ProbeCodes().back();
    code(probes, at, blocks, masks);
}
