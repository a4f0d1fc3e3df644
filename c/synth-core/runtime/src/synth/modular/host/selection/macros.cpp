/*
 * Adds the macros' contributions to a stored parameter value and passes the sum through the
 * parameter's descriptor. The program's mapping precision picks the arithmetic: an error-carrying
 * sum for binary64, or factors narrowed to binary32 and summed in double. Macro values come from a
 * table of one width, read by macro index. The rest of the code brings a value into the range or
 * width of its target, and packs, orders and collects target keys.
 */
#include "orrin/synth/modular/host/selection/macros.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

// A binary64 table takes either width by widening, which loses nothing. A binary32 table stops on
// a binary64 value instead of rounding it silently.
void MacroValues::write(std::size_t index, MappingValue value) noexcept {
    check(index < kMacroSlots, "index out of bounds");
    if (binary64_) {
        f64_[index] = value.widened();
    } else {
        check(!value.is_binary64(), "binary64 value in a binary32 macro table");
        f32_[index] = value.binary32_value();
    }
}

MappingValue MacroValues::read(std::size_t index) const noexcept {
    check(index < kMacroSlots, "index out of bounds");
    return binary64_ ? MappingValue::binary64(f64_[index]) : MappingValue::binary32(f32_[index]);
}

namespace {

const ParameterDescriptor& descriptor_of(const compile::CompiledPatch& program, std::size_t node,
                                         std::size_t row) noexcept {
    // Both positions are checked because the returned reference points straight into the catalog
    // rows.
    check(node < program.nodes.size(), "index out of bounds");
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(program.nodes[node].planned.kind));
    check(row < rows.size(), "index out of bounds");
    return rows[row];
}

// Routes of a macro to (node, row), found by binary search over the
// compiled (node, parameter) order.
std::span<const compile::PlannedMacroRoute> routes_to(const compile::PlannedMacro& macro, std::size_t node,
                                                      std::size_t row) noexcept {
    // The key must compare in the order the routes are stored in, node first and then parameter,
    // or the binary search misses routes.
    const auto key = [](const compile::PlannedMacroRoute& r) {
        return std::pair<std::size_t, std::size_t>(r.node, r.parameter);
    };
    const std::pair<std::size_t, std::size_t> target(node, row);
    const auto first =
        std::partition_point(macro.routes.begin(), macro.routes.end(), [&](const auto& r) { return key(r) < target; });
    // Starts from the first match, where the routes equal to the target come before the greater
    // ones, so equality alone splits the range. For routes (1,3), (2,0), (2,0), (2,4) and target
    // (2,0) this yields the middle two. A target without routes yields an empty span.
    const auto last = std::partition_point(first, macro.routes.end(), [&](const auto& r) { return key(r) == target; });
    return {first, last};
}

}  // namespace

MappingValue macro_selection::apply(const compile::CompiledPatch& program, std::size_t node, std::size_t row,
                                    MappingValue stored, const MacroValues& macros, float sample_rate) noexcept {
    const ParameterDescriptor& descriptor = descriptor_of(program, node, row);
    if (program.document.mapping_precision == PrecisionLaw::Binary64) {
        // The sum is a pair of doubles, the second holding what the first cannot represent.
        // Rounding to one double waits for the collapse after the last route.
        dd::Pair sum{stored.widened(), 0.0};
        for (const compile::PlannedMacro& macro : program.macros) {
            check(macro.index < kMacroSlots, "index out of bounds");
            const double m = macros.read(macro.index).widened();
            for (const compile::PlannedMacroRoute& route : routes_to(macro, node, row)) {
                const double d = route.depth.widened();
                // A zero factor contributes an exact 0.
                if (m != 0.0 && d != 0.0) sum = dd::exact_product_add(sum, m, d);
            }
        }
        const double total = dd::collapse(sum);
        // The result takes the width of the stored value, not that of the mapping law, so a
        // binary32 parameter stays binary32 under binary64 mapping.
        const MappingValue result =
            stored.is_binary64() ? MappingValue::binary64(total) : MappingValue::binary32(static_cast<float>(total));
        return descriptor.resolve(result, sample_rate);
    }
    double s = stored.widened();
    for (const compile::PlannedMacro& macro : program.macros) {
        check(macro.index < kMacroSlots, "index out of bounds");
        // Macro value and depth are both narrowed to binary32 first. Their product then fits a
        // double exactly, since 24 by 24 significant bits need at most 48, and rounding happens in
        // the additions alone. With stored 0.5, macro 0.5 and depth 0.4 the sum is about 0.7.
        const double m = static_cast<float>(macros.read(macro.index).widened());
        for (const compile::PlannedMacroRoute& route : macro.routes) {
            if (route.node != node || route.parameter != row) continue;
            s += static_cast<double>(static_cast<float>(route.depth.widened())) * m;
        }
    }
    if (stored.is_binary64()) return descriptor.resolve(MappingValue::binary64(s), sample_rate);
    return MappingValue::binary32(descriptor.resolve_binary32(static_cast<float>(s), sample_rate));
}

// Starts from the value planned in the program, not from one changed later on the instrument.
MappingValue macro_selection::apply_one(const compile::CompiledPatch& program, std::size_t node, std::size_t row,
                                        const MacroValues& macros, float sample_rate) noexcept {
    check(node < program.nodes.size(), "index out of bounds");
    return apply(program, node, row, program.nodes[node].planned.parameters.value_at(row), macros, sample_rate);
}

MappingValue ValueTarget::resolve(MappingValue value, float sample_rate) const noexcept {
    switch (kind) {
        case Kind::Parameter:
            check(descriptor != nullptr, "value target descriptor");
            return descriptor->resolve(value, sample_rate);
        case Kind::Macro32:
        case Kind::Macro64:
        case Kind::UnitRange: {
            const double v = value.widened();
            // A non-finite value falls back to the stored one: NaN with 0.4 stored gives 0.4,
            // while a finite 1.7 is clamped to 1.0. An infinite stored value ends at 0 or 1.
            const double chosen = std::isfinite(v) ? v : stored.widened();
            // NaN is tested apart because std::clamp would pass it through.
            const double clamped = std::isnan(chosen) ? 0.0 : std::clamp(chosen, 0.0, 1.0);
            return value.is_binary64() ? MappingValue::binary64(clamped)
                                       : MappingValue::binary32(static_cast<float>(clamped));
        }
        case Kind::ControlLaw:
            // Changes the width alone; no range is applied here.
            return binary64_law ? MappingValue::binary64(value.widened())
                                : MappingValue::binary32(static_cast<float>(value.widened()));
    }
    return value;
}

// The node takes bits 0 to 31, the code bits 32 to 39 and the index bits 40 to 47. The casts come
// before the shifts, which would otherwise overflow a 32-bit integer.
TargetKey TargetKey::of(std::uint32_t node, std::uint8_t code, std::uint8_t index) noexcept {
    return {std::uint64_t{node} | (std::uint64_t{code} << 32) | (std::uint64_t{index} << 40)};
}

bool TargetKeyOrder::operator()(TargetKey a, TargetKey b) const noexcept {
    const auto rank = [](TargetKey k) {
        // Order is node, code, index, which differs from the order of the packed number, where the
        // index weighs most. A key without an index ranks as index 0.
        return std::tuple(k.node(), k.code(), k.indexed() ? k.index() : std::uint8_t{0});
    };
    return rank(a) < rank(b);
}

// False means either a macro key, which is never stored through here, or a key already in the set.
bool TargetSet::insert_new(TargetKey key) {
    if (key.code() == TargetKey::kMacroCode) return false;
    return keys_.insert(key).second;
}

}  // namespace orrin::synth
