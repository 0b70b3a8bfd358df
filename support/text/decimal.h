// Whole numbers in messages and pages: their decimal digits, no sign, no
// grouping ("31102").
#pragma once

#include <cstdint>
#include <string>

inline std::string Num(uint64_t v) { return std::to_string(v); }
