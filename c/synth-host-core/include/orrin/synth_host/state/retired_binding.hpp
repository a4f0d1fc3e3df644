// A host slot kept reserved for the target it once drove, with the target's
// last plain and normalized values (as binary64 bits) and the law it was bound
// under. The same record serves the state's retired and dormant bindings.
// Equality compares all five fields, the law in every field.
#pragma once

#include <cstdint>

#include "orrin/synth_host/runtime/live/target.hpp"
#include "orrin/synth_host/state/normalization_law.hpp"

namespace orrin::synth_host {

struct RetiredBinding {
    std::uint16_t slot = 0;  // 0..=1023
    HostTarget target;
    std::uint64_t last_active_physical_bits = 0;
    std::uint64_t last_active_normalized_bits = 0;
    NormalizationLaw normalization;

    friend bool operator==(const RetiredBinding&, const RetiredBinding&) = default;
};

}  // namespace orrin::synth_host
