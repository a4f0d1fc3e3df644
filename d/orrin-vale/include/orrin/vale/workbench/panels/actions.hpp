// What the shared panels record for the application instead of its actions:
// a live control value, also the entry of an edit list that the application
// commits as design edits.
#pragma once

#include <cstdint>

namespace orrin::vale::workbench {

struct ControlValue {
    // A macro value stored in single precision (index: the macro's).
    static constexpr std::uint8_t kMacroSingle = 2;
    // A macro value stored in double precision (index: the macro's).
    static constexpr std::uint8_t kMacroDouble = 3;
    // An output-effect parameter (index: the effect node's id, parameter key:
    // the effect parameter's key byte).
    static constexpr std::uint8_t kEffectParameter = 4;

    std::uint8_t kind = kMacroSingle;
    double value = 0.0;
    std::uint32_t index = 0;
    std::uint8_t parameter_key = 0;
    friend bool operator==(const ControlValue&, const ControlValue&) = default;
};

}  // namespace orrin::vale::workbench
