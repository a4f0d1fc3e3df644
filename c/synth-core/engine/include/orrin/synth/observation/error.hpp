// The refusal of observing the audio that a running engine or one of its
// modular graphs produces.
#pragma once

#include <cstdint>
#include <string>

#include "orrin/synth/observation/probe_error.hpp"

namespace orrin::synth {

class ObservationError {
public:
    enum class Kind : std::uint8_t {
        InvalidPolicy = 0,
        InvalidRate = 1,
        SampleRateMismatch = 2,
        RequestExhausted = 3,
        Disconnected = 4,
        NoSelection = 5,
        TrackUnavailable = 6,
        GraphChanged = 7,
        ClockDiscontinuity = 8,
        ClockAlreadyStarted = 9,
        SourceUnavailable = 10,
        Probe = 11,
    };

    static ObservationError of(Kind kind) noexcept { return ObservationError(kind); }
    // `expected` is the observation's own rate, `actual` the engine's (Hz).
    static ObservationError sample_rate_mismatch(std::uint32_t expected, std::uint32_t actual) noexcept;
    // The generation the audio graph has now.
    static ObservationError graph_changed(std::uint64_t actual) noexcept;
    static ObservationError probe(ProbeError error) noexcept;

    Kind kind() const noexcept { return kind_; }
    std::uint32_t expected_rate() const noexcept { return expected_; }
    // The engine's rate of SampleRateMismatch, the generation of GraphChanged.
    std::uint64_t actual() const noexcept { return actual_; }
    const ProbeError& probe_error() const noexcept { return probe_; }

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const ObservationError&, const ObservationError&) = default;

private:
    explicit ObservationError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    std::uint32_t expected_ = 0;
    std::uint64_t actual_ = 0;
    ProbeError probe_ = ProbeError::of(ProbeError::Kind::UnsupportedInstrument);
};

}  // namespace orrin::synth
