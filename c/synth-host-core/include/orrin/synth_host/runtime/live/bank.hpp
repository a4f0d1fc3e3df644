// The 1024 host control slots of a session's sound: each vacant or holding a
// LiveBinding, the target it drives with its live law, its title and the
// target's value when the binding was made. Built on the UI thread from a
// checked host state; never changed afterwards (an edit makes a new bank).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/synth/instrument/update.hpp"
#include "orrin/synth_host/runtime/live/binding_law.hpp"
#include "orrin/synth_host/runtime/live/target.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::synth_host {

// The state's output effects, or the pass-through document without them.
fx::EffectDocument output_effects_of(const State& state);

class TargetResolver;

class LiveBinding {
public:
    // Checks, in order: a cold global; a missing macro; a missing effect node
    // or an effect parameter its kind lacks; a missing node, a parameter its
    // kind lacks, or node storage that differs from the patch's target law.
    static Result<LiveBinding, std::string> make(const State& state, const fx::EffectDocument& effects,
                                                 std::uint16_t slot, const HostTarget& target);

    const std::string& title() const noexcept { return title_; }
    const BindingLaw& law() const noexcept { return law_; }
    double current_value() const noexcept { return current_; }
    const HostTarget& target() const noexcept { return target_; }
    std::uint16_t slot() const noexcept { return slot_; }
    // The node's storage precision (parameter targets), else binary32.
    MapPrecision target_precision() const noexcept { return target_precision_; }
    // The patch's mapping precision (macro targets), else binary32.
    MapPrecision mapping_precision() const noexcept { return mapping_precision_; }

    double normalized_of_plain(double plain) const noexcept { return law_.normalize(plain); }
    double normalized_of_plain(float plain) const noexcept { return law_.normalize_f32(plain); }
    double plain_of_normalized(double normalized) const noexcept { return law_.denormalize(normalized); }

    // The engine's parameter value record, in binary64 for a binary64 target
    // and rounded to binary32 otherwise; none for other targets.
    std::optional<synth::ControlUpdate> parameter_value_record(double value) const noexcept;
    // The macro record in the mapping precision; none for other targets.
    std::optional<synth::ControlUpdate> macro_value_record(double value) const noexcept;
    struct MacroValue {
        MapPrecision precision;
        float f32;
        double f64;
    };
    std::optional<MacroValue> macro_value(double value) const noexcept;

    // A copy at another slot (the catalog's entries of bound targets).
    LiveBinding at_slot(std::uint16_t slot) const {
        LiveBinding copy = *this;
        copy.slot_ = slot;
        return copy;
    }

private:
    friend class TargetResolver;
    // What a target names, found by the caller.
    struct Found {
        const synth::NodeSpec* node = nullptr;
        const synth::MacroSpec* macro = nullptr;
        const fx::EffectNodeSpec* effect_node = nullptr;
    };
    static Result<LiveBinding, std::string> made(const synth::Patch& patch, std::uint16_t slot,
                                                 const HostTarget& target, const Found& found);

    LiveBinding(std::string title, BindingLaw law, double current, HostTarget target, std::uint16_t slot,
                MapPrecision target_precision, MapPrecision mapping_precision)
        : title_(std::move(title)),
          law_(law),
          current_(current),
          target_(target),
          slot_(slot),
          target_precision_(target_precision),
          mapping_precision_(mapping_precision) {}

    std::string title_;
    BindingLaw law_;
    double current_;
    HostTarget target_;
    std::uint16_t slot_;
    MapPrecision target_precision_;
    MapPrecision mapping_precision_;
};

// LiveBinding::make for many targets of one sound: the nodes, macros and
// effect nodes are indexed once, so each target is found by halving search
// (a catalog of a hostile document resolves in n log n, not n squared).
// Borrows both documents.
class TargetResolver {
public:
    TargetResolver(const State& state, const fx::EffectDocument& effects);
    Result<LiveBinding, std::string> make(std::uint16_t slot, const HostTarget& target) const;

private:
    const State* state_;
    const fx::EffectDocument* effects_;
    std::vector<std::uint32_t> nodes_;
    std::vector<std::uint32_t> macros_;
    std::vector<std::uint32_t> effect_nodes_;
};

class LiveBank {
public:
    // The patch's precision rules, the effects graph ("invalid output
    // effects"), exactly 1024 bindings, then each slot in order ("duplicate
    // control target" for a target an earlier slot holds).
    static Result<LiveBank, std::string> from_state(const State& state, const fx::EffectDocument& effects);

    // None for slot 1024 and above and for a vacant slot.
    const LiveBinding* binding(std::uint32_t slot) const noexcept;
    // The 1024 entries in slot order, vacant ones included.
    std::span<const std::optional<LiveBinding>> iter() const noexcept { return slots_; }

private:
    std::vector<std::optional<LiveBinding>> slots_;
};

}  // namespace orrin::synth_host
