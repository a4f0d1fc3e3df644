// Storage that a synthesis object could not get.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "orrin/dsp/memory/resources.hpp"

namespace orrin::synth {

// Storage that a synthesis object could not get: a refused layout or budget,
// or storage that was never admitted to the pool it is used with.
class SynthesisStorageError {
public:
    enum class Admission : std::uint8_t {
        NoInstrumentLayout = 0,
        SourcesNotAdmitted = 1,
        PatchNotAdmitted = 2,
    };

    enum class Kind : std::uint8_t { Resource, Admission };

    SynthesisStorageError(dsp::SynthesisResourceError resource) noexcept : value_(resource) {}
    SynthesisStorageError(Admission admission) noexcept : value_(admission) {}

    Kind kind() const noexcept { return resource() ? Kind::Resource : Kind::Admission; }
    const dsp::SynthesisResourceError* resource() const noexcept {
        return std::get_if<dsp::SynthesisResourceError>(&value_);
    }
    std::optional<Admission> admission() const noexcept;

    std::string message() const;
    // "Layout(InvalidShape)", "LimitExceeded { required: ... }", "UnsupportedInstrument", ...
    std::string debug() const;

    friend bool operator==(const SynthesisStorageError&, const SynthesisStorageError&) = default;

private:
    std::variant<dsp::SynthesisResourceError, Admission> value_;
};

}  // namespace orrin::synth
