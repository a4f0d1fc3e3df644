// Realtime scheduling of the audio callback thread through the RealtimeKit
// service on D-Bus.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "orrin/base/error.hpp"

namespace orrin::cpal {

struct ThreadIdentity {
    pid_t process = 0;
    pid_t thread = 0;
};

// The calling thread's identity; cheap and allocation-free, so the device
// callback may call it.
std::optional<ThreadIdentity> capture_current_thread() noexcept;

class RealtimeFacility {
public:
    virtual ~RealtimeFacility() = default;
    // Raises the thread to realtime for an audio period of `frames` at `sample_rate`.
    virtual Status<std::string> promote(ThreadIdentity thread, std::uint32_t frames, std::uint32_t sample_rate) = 0;
    virtual Status<std::string> demote(ThreadIdentity thread) = 0;
};

inline constexpr int kRealtimeCallTimeoutMs = 2000;

// Talks to org.freedesktop.RealtimeKit1 on the system bus, or on the bus at
// `bus_address` when one is given (tests run their own daemon).
class RtkitFacility final : public RealtimeFacility {
public:
    explicit RtkitFacility(std::optional<std::string> bus_address = std::nullopt)
        : bus_address_(std::move(bus_address)) {}

    Status<std::string> promote(ThreadIdentity thread, std::uint32_t frames, std::uint32_t sample_rate) override;
    // Back to normal scheduling; lowering needs no service.
    Status<std::string> demote(ThreadIdentity thread) override;

private:
    std::optional<std::string> bus_address_;
};

}  // namespace orrin::cpal
