// Error-value convention: every fallible operation returns std::expected<T, E>,
// where E is an error kind of its own module with a message() giving the fixed
// English text. Nothing throws across a module boundary.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

namespace orrin {

template <class T, class E>
using Result = std::expected<T, E>;

template <class E>
using Status = std::expected<void, E>;

template <class E>
[[nodiscard]] constexpr std::unexpected<std::decay_t<E>> fail(E&& error) {
    return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

}  // namespace orrin
