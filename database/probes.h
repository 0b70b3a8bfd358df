// A fast first pass of the word search: the places in a long text where
// three bytes in a row may be three bytes of a word, tested 64, 32 or 16
// bytes at a time where the processor has vector instructions (else one
// byte at a time), to be compared in full at each place found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A byte b at `offset` from the place passes when (b | bits) == value, or
// when it is a hyphen and `hyphen` is set. The probe that every byte
// passes: bits and value 0xff.
struct Probe {
    int offset = 0;  // -1, 0 or 1
    uint8_t bits = 0xff;
    uint8_t value = 0xff;
    bool hyphen = false;
};

using Probes = std::array<Probe, 3>;

// Whether the byte passes the probe.
inline bool Passes(const Probe& probe, uint8_t b) {
    return (b | probe.bits) == probe.value || (probe.hyphen && b == '-');
}

// For each of `blocks` blocks of 64 bytes from `at`: bit j of masks[k] is
// set when the byte at[64 k + j] passes every probe (each probe testing the
// byte at its offset from it). Reads at[-1] to at[64 blocks].
void ProbeBlocks(const Probes& probes, const uint8_t* at, size_t blocks, uint64_t* masks);

// The forms of ProbeBlocks that this processor runs, one byte at a time
// first, the one ProbeBlocks takes last: each gives the same masks.
using ProbeCode = void (*)(const Probes& probes, const uint8_t* at, size_t blocks, uint64_t* masks);
std::vector<ProbeCode> ProbeCodes();
