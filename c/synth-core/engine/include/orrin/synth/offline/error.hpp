// Refusals of offline (parallel) voice execution and of a render-ahead
// output whose voices may run offline.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "orrin/pcm/render_ahead/channel.hpp"

namespace orrin::synth {

// Carries refusals as plain values: a kind plus, for a worker pool that could not be built, the
// pool's text. The second class wraps either a buffering refusal or the first class, so a caller
// that can meet both returns one type. Read the kind first, then the accessor that matches it.
class OfflineExecutionError {
public:
    enum class Kind : std::uint8_t {
        InvalidThreads = 0,
        AlreadyRendering = 1,
        Workers = 2,
    };

    static OfflineExecutionError invalid_threads() noexcept { return OfflineExecutionError(Kind::InvalidThreads); }
    static OfflineExecutionError already_rendering() noexcept { return OfflineExecutionError(Kind::AlreadyRendering); }
    // The worker pool could not be built; `pool_error` is its own text.
    static OfflineExecutionError workers(std::string pool_error);

    Kind kind() const noexcept { return kind_; }
    const std::string& pool_error() const noexcept { return pool_error_; }

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const OfflineExecutionError&, const OfflineExecutionError&) = default;

private:
    explicit OfflineExecutionError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    // Stays empty for invalid_threads and already_rendering, whose factories pass only the kind.
    std::string pool_error_;
};

class OfflineOutputError {
public:
    enum class Kind : std::uint8_t {
        Buffering = 0,
        VoiceExecution = 1,
    };

    // Not explicit, so a function returning OfflineOutputError can return either error directly.
    OfflineOutputError(pcm::RenderAheadError error) : value_(std::move(error)) {}
    OfflineOutputError(OfflineExecutionError error) : value_(std::move(error)) {}

    // The variant's index is the kind, so the alternatives of value_ must keep the order of Kind:
    // a held OfflineExecutionError has index 1, which reads as VoiceExecution.
    Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
    const pcm::RenderAheadError* buffering() const noexcept { return std::get_if<pcm::RenderAheadError>(&value_); }
    const OfflineExecutionError* voice_execution() const noexcept {
        return std::get_if<OfflineExecutionError>(&value_);
    }

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const OfflineOutputError&, const OfflineOutputError&) = default;

private:
    std::variant<pcm::RenderAheadError, OfflineExecutionError> value_;
};

}  // namespace orrin::synth
