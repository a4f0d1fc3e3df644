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

// Why a thread could not be raised to realtime or lowered again, with the text
// of the service, the bus or the operating system.
class RealtimeError {
public:
    enum class Kind : std::uint8_t {
        InvalidPeriod,  // no audio period to ask for
        Service,        // the service was not reached, or does not grant what the period needs
        System,         // a scheduling call of the operating system failed
    };

    RealtimeError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind() const noexcept { return kind_; }
    std::string message() const { return text_; }

private:
    Kind kind_;
    std::string text_;
};

class RealtimeFacility {
public:
    virtual ~RealtimeFacility() = default;
    // Raises the thread to realtime for an audio period of `frames` at `sample_rate`.
    virtual Status<RealtimeError> promote(ThreadIdentity thread, std::uint32_t frames, std::uint32_t sample_rate) = 0;
    virtual Status<RealtimeError> demote(ThreadIdentity thread) = 0;
};

inline constexpr int kRealtimeCallTimeoutMs = 2000;

// Talks to org.freedesktop.RealtimeKit1 on the system bus, or on the bus at
// `bus_address` when one is given (tests run their own daemon).
class RtkitFacility final : public RealtimeFacility {
public:
    explicit RtkitFacility(std::optional<std::string> bus_address = std::nullopt)
        : bus_address_(std::move(bus_address)) {}

    Status<RealtimeError> promote(ThreadIdentity thread, std::uint32_t frames, std::uint32_t sample_rate) override;
    // Back to normal scheduling; lowering needs no service.
    Status<RealtimeError> demote(ThreadIdentity thread) override;

private:
    std::optional<std::string> bus_address_;
};

}  // namespace orrin::cpal
