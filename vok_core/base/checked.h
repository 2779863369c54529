#pragma once
// Whole-number arithmetic that reports an overflow instead of wrapping.

#include <optional>

#include "value.h"

namespace vok {

inline std::optional<Int> checked_add(Int a, Int b) {
    Int r;
    return __builtin_add_overflow(a, b, &r) ? std::nullopt : std::optional<Int>(r);
}
inline std::optional<Int> checked_sub(Int a, Int b) {
    Int r;
    return __builtin_sub_overflow(a, b, &r) ? std::nullopt : std::optional<Int>(r);
}
inline std::optional<Int> checked_mul(Int a, Int b) {
    Int r;
    return __builtin_mul_overflow(a, b, &r) ? std::nullopt : std::optional<Int>(r);
}

}  // namespace vok
