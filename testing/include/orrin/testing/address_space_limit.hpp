// Holds the process's address space to what it maps now plus some headroom,
// so a test can see how code behaves when memory cannot be had. Sanitizers map
// their shadow memory in the same space: there the limit is not available.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace orrin::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORRIN_TESTING_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORRIN_TESTING_SANITIZED 1
#endif
#endif
#ifdef ORRIN_TESTING_SANITIZED
inline constexpr bool kAddressSpaceLimitUsable = false;
#undef ORRIN_TESTING_SANITIZED
#else
inline constexpr bool kAddressSpaceLimitUsable = true;
#endif

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t headroom_bytes) {
        std::uint64_t mapped_kib = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmSize:")) mapped_kib = std::stoull(line.substr(7));
        }
        held_ = mapped_kib > 0 && ::getrlimit(RLIMIT_AS, &saved_) == 0;
        if (held_) {
            rlimit tight = saved_;
            tight.rlim_cur = (mapped_kib << 10) + headroom_bytes;
            held_ = ::setrlimit(RLIMIT_AS, &tight) == 0;
        }
    }
    ~AddressSpaceLimit() {
        if (held_) ::setrlimit(RLIMIT_AS, &saved_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    // False when the limit could not be set.
    bool held() const noexcept { return held_; }

private:
    rlimit saved_{};
    bool held_ = false;
};

}  // namespace orrin::testing
