// Broken invariants stop the process through this one helper, which prints the
// given message to standard error first.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orrin {

[[noreturn]] inline void stop(std::string_view message) noexcept {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

// Stops with the message when the condition does not hold.
inline void check(bool condition, std::string_view message) noexcept {
    if (!condition) [[unlikely]] {
        stop(message);
    }
}

}  // namespace orrin
