// The refusal of a probe into a modular instrument's graph: a tap on a node
// signal or a parameter of one voice.
#pragma once

#include <cstdint>
#include <string>

namespace orrin::synth {

class ProbeError {
public:
    enum class Kind : std::uint8_t {
        UnsupportedInstrument = 0,
        EmptySelection = 1,
        UnknownTap = 2,
        VoiceUnavailable = 3,
        AwaitingRender = 4,
        ActivationExhausted = 5,
    };

    static ProbeError of(Kind kind) noexcept { return ProbeError(kind); }
    static ProbeError unknown_tap(std::uint8_t index) noexcept;

    Kind kind() const noexcept { return kind_; }
    // The tap of UnknownTap.
    std::uint8_t index() const noexcept { return index_; }

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const ProbeError&, const ProbeError&) = default;

private:
    explicit ProbeError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    std::uint8_t index_ = 0;
};

}  // namespace orrin::synth
