// Broken invariants stop the process through this one helper, which prints
// "file:line: message" to standard error first: the place of the call that
// found the broken invariant, then its message.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

namespace orrin {

[[noreturn]] inline void stop(std::string_view message,
                              std::source_location where = std::source_location::current()) noexcept {
    std::fprintf(stderr, "%s:%u: ", where.file_name(), static_cast<unsigned>(where.line()));
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

// Stops with the message when the condition does not hold. A literal message
// is taken as the array it is: a string_view made at every call would be a
// temporary that the address sanitizer keeps in memory, poisoned and
// unpoisoned at each check, and checks sit in the render's inner loops.
template <std::size_t N>
inline void check(bool condition, const char (&message)[N],
                  std::source_location where = std::source_location::current()) noexcept {
    if (!condition) [[unlikely]] {
        stop(message, where);
    }
}

inline void check(bool condition, std::string_view message,
                  std::source_location where = std::source_location::current()) noexcept {
    if (!condition) [[unlikely]] {
        stop(message, where);
    }
}

}  // namespace orrin
