/*
 * Splits whole numbers into two signed 16-bit words and joins them again. One pair of functions
 * works by arithmetic on doubles, which hold every 32-bit value exactly; the other moves bits of
 * an int32_t. Both use the same layout, so a negative word stands for its value plus 65536.
 */
#include "dblword.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kWordWeight = 65536.0;
constexpr double kLargestPart = 32767.0;

// A part from 0 to 65535 as the signed word with the same bit pattern.
int16_t PartToWord(double part) {
    // 32767 stays as it is, 32768 becomes -32768 and 65535 becomes -1; without this the cast would
    // be out of range.
    if (part > kLargestPart) part -= kWordWeight;
    return static_cast<int16_t>(std::lround(part));
}

double WordToPart(int16_t word) { return word >= 0 ? word : word + kWordWeight; }

}  // namespace

void DoubleToWords(double value, int16_t& low, int16_t& high) {
    // Only whole numbers from 0 to 4294967295 have a two-word form; anything
    // else (no caller passes it) is brought into that range first.
    if (!std::isfinite(value)) value = 0.0;
    // fmod keeps the sign of its argument, so -1 is still -1 here and the next line lifts it to
    // 4294967295.
    value = std::fmod(std::floor(value), kWordWeight * kWordWeight);
    if (value < 0) value += kWordWeight * kWordWeight;
    // For 100000, h is 1 and l is 34464, which is stored as the low word -31072.
    double h = std::floor(value / kWordWeight);
    double l = value - kWordWeight * h;
    low = PartToWord(l);
    high = PartToWord(h);
}

void WordsToDouble(double& value, int16_t low, int16_t high) {
    value = kWordWeight * WordToPart(high) + WordToPart(low);
}

int32_t MakeLong(int16_t low, int16_t high) {
    unsigned char image[4];
    // Going through uint16_t stops a negative low word from spreading its sign into the high half:
    // MakeLong(-1, 0) is 65535.
    image[0] = static_cast<unsigned char>(static_cast<uint16_t>(low) & 0xFF);
    image[1] = static_cast<unsigned char>(static_cast<uint16_t>(low) >> 8);
    image[2] = static_cast<unsigned char>(static_cast<uint16_t>(high) & 0xFF);
    image[3] = static_cast<unsigned char>(static_cast<uint16_t>(high) >> 8);
    uint32_t bits = static_cast<uint32_t>(image[0]) | (static_cast<uint32_t>(image[1]) << 8) |
                    (static_cast<uint32_t>(image[2]) << 16) | (static_cast<uint32_t>(image[3]) << 24);
    int32_t result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

int16_t LowWord(int32_t value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF));
}

int16_t HighWord(int32_t value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The shift is on unsigned bits, so zeros come in from the left; for -65536 the high word is
    // -1.
    return static_cast<int16_t>(static_cast<uint16_t>(bits >> 16));
}
