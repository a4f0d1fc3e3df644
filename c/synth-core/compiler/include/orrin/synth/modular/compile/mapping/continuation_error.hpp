// The refusal of checking or applying a mapping continuation: new authored
// controls carried onto an installed modular instrument without rebuilding it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orrin/synth/modular/patch/storage_error.hpp"

namespace orrin::synth {

class MappingContinuationError {
public:
    enum class Kind : std::uint8_t {
        Resource = 0,
        UnsupportedInstrument = 1,
        IncompatibleTopology = 2,
        WrongSource = 3,
        IncompatibleRuntime = 4,
        InvalidControls = 5,
    };

    static MappingContinuationError of(Kind kind) noexcept { return MappingContinuationError(kind); }
    static MappingContinuationError resource(SynthesisStorageError error) noexcept;

    Kind kind() const noexcept { return kind_; }
    const SynthesisStorageError* storage() const noexcept { return storage_ ? &*storage_ : nullptr; }

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const MappingContinuationError&, const MappingContinuationError&) = default;

private:
    explicit MappingContinuationError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    std::optional<SynthesisStorageError> storage_;
};

}  // namespace orrin::synth
