// The node runtime's reading of a compiled modulation table: the table itself
// is the compiler's record (one definition, read in place); what the runtime
// adds is the storage layout its overlay is built to, and the binary32
// reading of a route constant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orrin/synth/modular/compile/plan/modulation_table.hpp"

namespace orrin::synth {

// A route depth or offset read under the binary32 law: a binary64 constant is
// rounded first, then widened. (The exact reading is `MappingValue::widened`.)
// By reference: a copy would be a temporary the sanitizers keep in memory at
// every reading, and the gathers read one per cable each sample.
inline double legacy_reading(const MappingValue& value) noexcept {
    // A binary32 payload survives the round trip through binary64 unchanged.
    return static_cast<double>(static_cast<float>(value.widened()));
}

// The node's modulation storage as the compiled storage plan lays it out.
struct ModulationLayout {
    enum class Kind : std::uint8_t { None = 0, Binary32 = 1, Binary64 = 2 };
    Kind kind = Kind::None;
    std::size_t binary64_bases = 0;
    std::size_t binary32_bases = 0;
    std::size_t ranges = 0;
    std::size_t scratch = 0;
    bool native_scratch = false;
};

}  // namespace orrin::synth
