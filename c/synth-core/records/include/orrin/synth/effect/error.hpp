// Refusals of effect graphs and effects setups, and of prepared effects handed
// to a running engine. Every text is fixed; callers show it unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "orrin/dsp/memory/resources.hpp"

namespace orrin::synth {

class EffectGraphError {
public:
    enum class Kind : std::uint8_t {
        StorageLayout = 0,
        Storage = 1,
        Invalid = 2,
        LimitExceeded = 3,
        UnsupportedSchema = 4,
        SampleRate = 5,
        UnequalStereoLengths = 6,
    };

    static EffectGraphError storage_layout(dsp::StorageLayoutError error) noexcept { return EffectGraphError(error); }
    // A refusal of the synthesis budget.
    static EffectGraphError storage(dsp::SynthesisResourceError error) noexcept { return EffectGraphError(error); }
    // "invalid effect graph: " and `text`.
    static EffectGraphError invalid(std::string text) { return EffectGraphError(std::move(text)); }
    // A variant without payload.
    static EffectGraphError of(Kind kind) noexcept;

    Kind kind() const noexcept { return kind_; }
    // The message of an `Invalid` refusal; empty for the others.
    const std::string& text() const noexcept;
    // The budget's refusal of a `Storage` error.
    const dsp::SynthesisResourceError* resource() const noexcept {
        return std::get_if<dsp::SynthesisResourceError>(&payload_);
    }
    std::string message() const;
    // The variant's name and payload, e.g. `Invalid("unknown effect track")`.
    std::string debug() const;

    friend bool operator==(const EffectGraphError&, const EffectGraphError&) = default;

private:
    explicit EffectGraphError(dsp::StorageLayoutError e) noexcept : kind_(Kind::StorageLayout), payload_(e) {}
    explicit EffectGraphError(dsp::SynthesisResourceError e) noexcept : kind_(Kind::Storage), payload_(e) {}
    explicit EffectGraphError(std::string text) noexcept : kind_(Kind::Invalid), payload_(std::move(text)) {}
    explicit EffectGraphError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    std::variant<std::monostate, dsp::StorageLayoutError, dsp::SynthesisResourceError, std::string> payload_;
};

// Why the render refused prepared effects (any other code reads as 0).
enum class EffectsHandoffError : std::uint8_t {
    ForeignSession = 0,
    Superseded = 1,
    GenerationsExhausted = 2,
    IncompatibleState = 3,
};

EffectsHandoffError effects_handoff_error(std::uint8_t code) noexcept;
std::string message(EffectsHandoffError error);

}  // namespace orrin::synth
