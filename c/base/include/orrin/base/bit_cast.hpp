// The bits of a value read as another type of the same size, as std::bit_cast
// does, with the value taken by copy. std::bit_cast takes it by reference:
// under the address sanitizer each inlined operand is then kept in memory and
// poisoned and unpoisoned wherever it is used, and bit casts sit in the
// render's per-sample loops.
#pragma once

#include <type_traits>

namespace orrin {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>)
    [[nodiscard]] constexpr To bit_cast(From from) noexcept {
    return __builtin_bit_cast(To, from);
}

}  // namespace orrin
