// The little-endian fields: known bytes for known values, each width written
// without touching its neighbours, and every value read back as written.

#include "lebytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A field of `width` bytes written by `put` at offset 1 of a buffer filled
// with 0xAA: the field's bytes, and the buffer's bytes around it unchanged.
template <typename Put>
Bytes Written(size_t width, Put put) {
    std::array<uint8_t, 8> buffer;
    buffer.fill(0xAA);
    put(buffer.data() + 1);
    EXPECT_EQ(buffer[0], 0xAA) << "a byte before the field written";
    for (size_t k = 1 + width; k < buffer.size(); ++k) EXPECT_EQ(buffer[k], 0xAA) << "a byte after the field written";
    return Bytes(buffer.begin() + 1, buffer.begin() + 1 + static_cast<std::ptrdiff_t>(width));
}

TEST(LeBytes, U8) {
    for (unsigned v : {0u, 1u, 0x7Fu, 0x80u, 0xFFu}) {
        uint8_t value = static_cast<uint8_t>(v);
        EXPECT_EQ(Written(1, [&](uint8_t* p) { le::PutU8(p, value); }), Bytes{value});
        EXPECT_EQ(le::GetU8(&value), value);
    }
}

TEST(LeBytes, U16KnownBytes) {
    struct Case {
        uint16_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00, 0x00}},    {1, {0x01, 0x00}},    {0x00FF, {0xFF, 0x00}}, {0x0100, {0x00, 0x01}},
        {0x1234, {0x34, 0x12}}, {0x8000, {0x00, 0x80}}, {0xFFFF, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written(2, [&](uint8_t* p) { le::PutU16(p, c.value); }), c.bytes) << c.value;
        EXPECT_EQ(le::GetU16(c.bytes.data()), c.value);
    }
}

TEST(LeBytes, I16KnownBytes) {
    struct Case {
        int16_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00, 0x00}},       {1, {0x01, 0x00}},      {258, {0x02, 0x01}},
        {32767, {0xFF, 0x7F}},   {-1, {0xFF, 0xFF}},     {-2, {0xFE, 0xFF}},
        {-256, {0x00, 0xFF}},    {-32767, {0x01, 0x80}}, {-32768, {0x00, 0x80}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written(2, [&](uint8_t* p) { le::PutI16(p, c.value); }), c.bytes) << c.value;
        EXPECT_EQ(le::GetI16(c.bytes.data()), c.value);
    }
}

TEST(LeBytes, U32KnownBytes) {
    // The low 16-bit word first, then the high word, each low byte first.
    struct Case {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00, 0x00, 0x00, 0x00}},
        {77, {0x4D, 0x00, 0x00, 0x00}},
        {0xFFFF, {0xFF, 0xFF, 0x00, 0x00}},
        {0x10000, {0x00, 0x00, 0x01, 0x00}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {0x80000000, {0x00, 0x00, 0x00, 0x80}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written(4, [&](uint8_t* p) { le::PutU32(p, c.value); }), c.bytes) << c.value;
        EXPECT_EQ(le::GetU32(c.bytes.data()), c.value);
    }
}

TEST(LeBytes, F32KnownBytes) {
    // IEEE-754 single precision in the byte order of a 32-bit integer:
    // 77.0 is 0x429A0000, the offset of the first verse line of a database.
    struct Case {
        float value;
        Bytes bytes;
    } cases[] = {
        {0.0f, {0x00, 0x00, 0x00, 0x00}},
        {-0.0f, {0x00, 0x00, 0x00, 0x80}},
        {1.0f, {0x00, 0x00, 0x80, 0x3F}},
        {77.0f, {0x00, 0x00, 0x9A, 0x42}},
        {-2.5f, {0x00, 0x00, 0x20, 0xC0}},
        {4350000.0f, {0x60, 0xC0, 0x84, 0x4A}},
        {16777216.0f, {0x00, 0x00, 0x80, 0x4B}},
        {std::numeric_limits<float>::max(), {0xFF, 0xFF, 0x7F, 0x7F}},
        {std::numeric_limits<float>::infinity(), {0x00, 0x00, 0x80, 0x7F}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written(4, [&](uint8_t* p) { le::PutF32(p, c.value); }), c.bytes) << c.value;
        float back = le::GetF32(c.bytes.data());
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(std::signbit(back), std::signbit(c.value)) << c.value;
    }
}

TEST(LeBytes, F32KeepsEveryBitOfANaN) {
    Bytes bytes = {0x01, 0x00, 0xC0, 0x7F};  // a quiet NaN with a payload
    float f = le::GetF32(bytes.data());
    EXPECT_TRUE(std::isnan(f));
    EXPECT_EQ(Written(4, [&](uint8_t* p) { le::PutF32(p, f); }), bytes);
}

TEST(LeBytes, F32HoldsEveryOffsetUpTo2To24Exactly) {
    // The book table's text offsets: whole numbers up to 16777216 come back
    // as the same whole number.
    uint8_t bytes[4];
    for (uint32_t v : {0u, 77u, 4351836u, 8388607u, 8388608u, 16777215u, 16777216u}) {
        le::PutF32(bytes, static_cast<float>(v));
        EXPECT_EQ(static_cast<uint32_t>(le::GetF32(bytes)), v);
    }
}

TEST(LeBytes, RoundTripOfEveryI16AndManyU32) {
    uint8_t bytes[4];
    for (int v = -32768; v <= 32767; ++v) {
        le::PutI16(bytes, static_cast<int16_t>(v));
        ASSERT_EQ(le::GetI16(bytes), v);
        ASSERT_EQ(le::GetU16(bytes), static_cast<uint16_t>(v));
    }
    // Powers of two and their neighbours, every bit position on and off.
    for (int shift = 0; shift < 32; ++shift) {
        uint32_t power = uint32_t{1} << shift;
        for (uint32_t v : {power - 1, power, power + 1, ~power}) {
            le::PutU32(bytes, v);
            ASSERT_EQ(le::GetU32(bytes), v);
        }
    }
}

TEST(LeBytes, ReadsAtAnyAlignment) {
    const uint8_t bytes[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(le::GetU16(bytes + 1), 0x2211);
    EXPECT_EQ(le::GetU32(bytes + 1), 0x44332211u);
    EXPECT_EQ(le::GetU32(bytes + 3), 0x66554433u);
}

}  // namespace
