// Between the modular instrument host and its voices: the table of macro
// values, a parameter's effective value under the macro routes that reach it,
// the resolution of a written value against its target, and the sets that
// refuse repeated mapping targets.
#pragma once

#include <array>
#include <cstdint>
#include <set>

#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::synth {

struct ParameterDescriptor;
namespace compile {
struct CompiledPatch;
}

inline constexpr std::size_t kMacroSlots = 8;

// The current values of a patch's macros, in the program's mapping precision.
class MacroValues {
public:
    explicit MacroValues(bool binary64 = false) noexcept : binary64_(binary64) {}

    bool binary64() const noexcept { return binary64_; }
    // A binary64 table widens binary32 values; a binary64 value written into
    // a binary32 table, or an index from 8 up, stops the process.
    void write(std::size_t index, MappingValue value) noexcept;
    MappingValue read(std::size_t index) const noexcept;

private:
    bool binary64_;
    std::array<float, kMacroSlots> f32_{};
    std::array<double, kMacroSlots> f64_{};
};

namespace macro_selection {

// The effective value of node position `node`, row `row` with stored value
// `stored` under the program's macro routes, resolved through the row's
// descriptor at `sample_rate`. Binary64 mapping sums the exact products with
// compensation and rounds once; binary32 mapping adds binary32 depth × value
// products in binary64. Allocates nothing.
MappingValue apply(const compile::CompiledPatch& program, std::size_t node, std::size_t row, MappingValue stored,
                   const MacroValues& macros, float sample_rate) noexcept;
// The same for the node's stored value of that row.
MappingValue apply_one(const compile::CompiledPatch& program, std::size_t node, std::size_t row,
                       const MacroValues& macros, float sample_rate) noexcept;

}  // namespace macro_selection

// What a written value resolves against.
struct ValueTarget {
    enum class Kind : std::uint8_t { Macro32 = 0, Macro64 = 1, Parameter = 2, UnitRange = 3, ControlLaw = 4 };
    Kind kind = Kind::UnitRange;
    // Macro32: the binary32 stored value; Macro64 and UnitRange: binary64.
    MappingValue stored = MappingValue::binary64(0.0);
    const ParameterDescriptor* descriptor = nullptr;  // Parameter
    bool binary64_law = false;                        // ControlLaw

    // Macros and unit ranges: clamped to 0..1, a non-finite value taking the
    // stored value (clamped); parameters through their descriptor; control
    // laws unchanged in the law's precision.
    MappingValue resolve(MappingValue value, float sample_rate) const noexcept;
};

// A mapping target as one key: node id (low 32 bits), parameter code byte,
// family index byte.
struct TargetKey {
    static constexpr std::uint8_t kMacroCode = 213;
    std::uint64_t bits = 0;

    static TargetKey of(std::uint32_t node, std::uint8_t code, std::uint8_t index) noexcept;
    std::uint32_t node() const noexcept { return static_cast<std::uint32_t>(bits); }
    std::uint8_t code() const noexcept { return static_cast<std::uint8_t>(bits >> 32); }
    std::uint8_t index() const noexcept { return static_cast<std::uint8_t>(bits >> 40); }
    // The index counts only for the indexed families (codes 171..=212).
    bool indexed() const noexcept { return code() >= 171 && code() <= 212; }
};

// Ordered by node, code, then the index of indexed families.
struct TargetKeyOrder {
    bool operator()(TargetKey a, TargetKey b) const noexcept;
};

class TargetSet {
public:
    // False ("present") for a repeated key and for any macro-kind key, which
    // is never stored.
    bool insert_new(TargetKey key);

private:
    std::set<TargetKey, TargetKeyOrder> keys_;
};

class MacroIdSet {
public:
    bool insert_new(std::uint32_t id) { return ids_.insert(id).second; }

private:
    std::set<std::uint32_t> ids_;
};

}  // namespace orrin::synth
