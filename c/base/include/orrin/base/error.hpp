// Errors are values: every fallible operation returns Result<T, E> or
// Status<E> (std::expected), and nothing throws across a module boundary.
//
// E is an error type of the module that raises it, always in one form:
// - Its kind is an `enum class`.
// - An error that carries nothing but its kind is the enum itself, with a free
//   `std::string message(E)` beside it giving the fixed English text.
// - An error that carries a payload for some kind (a count, a position, a text
//   from the operating system or a backend) is a small class with `kind()`,
//   one accessor per payload field, factories for the kinds, and a member
//   `std::string message()`.
// - Never a bare string: an outside text is the payload of a kind.
// error_message(e) gives the text of either shape. ORRIN_TRY and
// ORRIN_ASSIGN_OR_RETURN hand an error on to the caller unchanged (or
// converted, where the caller's error type is constructible from it); their
// _WITH forms wrap it in the caller's error first. Errors are handed on only
// through them: a ctest check refuses a forward written out by hand.
#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace orrin {

template <class T, class E>
using Result = std::expected<T, E>;

template <class E>
using Status = std::expected<void, E>;

template <class E>
[[nodiscard]] constexpr std::unexpected<std::decay_t<E>> fail(E&& error) {
    return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

// The text of an error of either shape.
template <class E>
std::string error_message(const E& error) {
    if constexpr (requires { error.message(); }) {
        return std::string(error.message());
    } else {
        return std::string(message(error));
    }
}

}  // namespace orrin

#define ORRIN_CONCAT_INNER_(a, b) a##b
#define ORRIN_CONCAT_(a, b) ORRIN_CONCAT_INNER_(a, b)

// Evaluates a Result or Status; on error returns it from the enclosing function.
#define ORRIN_TRY(...) ORRIN_TRY_WITH((__VA_ARGS__), )

// As ORRIN_TRY, returning `wrap(error)` instead: a factory or constructor of
// the caller's error type that takes the callee's (`E::recording`).
#define ORRIN_TRY_WITH(expr, wrap)                                                                                  \
    do {                                                                                                            \
        if (auto&& orrin_try_result_ = (expr); !orrin_try_result_) [[unlikely]]                                     \
            return ::std::unexpected(wrap(::std::forward<decltype(orrin_try_result_)>(orrin_try_result_).error())); \
    } while (false)

// Evaluates a Result; on error returns it from the enclosing function, else
// initialises or assigns `lhs` (`auto x`, `const auto& x`, `x`) with its value.
#define ORRIN_ASSIGN_OR_RETURN(lhs, ...) ORRIN_ASSIGN_OR_RETURN_WITH(lhs, (__VA_ARGS__), )

// As ORRIN_ASSIGN_OR_RETURN, returning `wrap(error)` as ORRIN_TRY_WITH does.
#define ORRIN_ASSIGN_OR_RETURN_WITH(lhs, expr, wrap) \
    ORRIN_ASSIGN_OR_RETURN_IMPL_(ORRIN_CONCAT_(orrin_result_, __COUNTER__), lhs, expr, wrap)

#define ORRIN_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr, wrap)                          \
    auto&& tmp = (expr);                                                            \
    if (!tmp) [[unlikely]]                                                          \
        return ::std::unexpected(wrap(::std::forward<decltype(tmp)>(tmp).error())); \
    lhs = *::std::forward<decltype(tmp)>(tmp)
