// Effective values, global-control states and the update kinds of the
// modular instrument. Refused updates change nothing.
#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/global_controls/update/acceptance.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/runtime/operations.hpp"

namespace orrin::synth {
namespace {

// Values of different precision always differ. Binary64 is compared by bits, so 0.0 and -0.0 count
// as a change; binary32 is compared by value, so those two are equal.
bool differs(MappingValue a, MappingValue b) noexcept {
    if (a.is_binary64() != b.is_binary64()) return true;
    if (a.is_binary64())
        return orrin::bit_cast<std::uint64_t>(a.widened()) != orrin::bit_cast<std::uint64_t>(b.widened());
    return !(a.binary32_value() == b.binary32_value());
}

bool same_mono(const MonoConfig& a, const MonoConfig& b) noexcept { return a == b; }

}  // namespace

// Recomputes one effective value from its base value and the current macros. Starting from the
// base each time keeps macro contributions from piling up over repeated calls.
void ModularInstrument::refresh(std::size_t node, std::size_t slot) noexcept {
    check(node < base_values_.size() && slot < base_values_[node].size(), "index out of bounds");
    const MappingValue value =
        macro_selection::apply(*program_, node, slot, base_values_[node].value_at(slot), macros_, recipe_.sample_rate);
    // An unchanged result skips the voice update, so a macro move costs nothing on slots it does
    // not alter.
    if (!differs(value, effective_values_[node].value_at(slot))) return;
    effective_values_[node].set_at(slot, value);
    voices_.set_node_parameter(node, slot, value);
}

void ModularInstrument::hand_voice_config() noexcept { voices_.apply_voice_settings(controls_.voice); }

// Sums transpose, fine tuning and reference change in semitones. Transpose 2 and fine 50 cents at
// the table's own reference give 2 + 0.5 + 0 = 2.5; doubling the reference adds another 12.
// Without an explicit reference the ratio is 1 and its logarithm 0.
void ModularInstrument::hand_pitch_offset() noexcept {
    const TuningControls& t = controls_.tuning;
    const double fallback = program_->tuning_table.reference_hz;
    const double reference = t.reference_hz.value_or(fallback);
    const double offset =
        double(t.transpose_semitones) + double(t.fine_cents) / 100.0 + 12.0 * math::log2(reference / fallback);
    voices_.set_pitch_offset(offset);
}

GlobalControlState ModularInstrument::project_state() const noexcept {
    GlobalControlState state = controls_;
    // The mono voice holds the configuration in force, so it replaces the stored copy in the
    // returned state.
    if (const MonoModularVoice* mono = voices_.mono()) state.play_mode.mono = mono->config();
    return state;
}

std::optional<GlobalControlState> ModularInstrument::voice_settings() const { return project_state(); }

// Installs a complete control state. The refusals all come before the first write, so a rejected
// state leaves controls_ and the voices alone; after that only the groups that differ are handed
// on.
bool ModularInstrument::install_state(const GlobalControlState& state) noexcept {
    if (!global_controls::validate(state)) return false;
    // Compared by bits because the inherited reference is fixed for this instrument, and even a
    // sign or NaN difference counts as another one.
    if (orrin::bit_cast<std::uint64_t>(state.inherited_reference) !=
        orrin::bit_cast<std::uint64_t>(controls_.inherited_reference)) {
        return false;
    }
    // The voice structure was fixed at construction, so a state cannot turn a pooled instrument
    // into a mono one or back. Passing this test also means that play_mode.mono is set whenever
    // the mono branch below runs.
    if (state.play_mode.is_polyphonic() == voices_.is_mono()) return false;
    if (!(state.voice == controls_.voice)) {
        controls_.voice = accept_global_control_update(state.voice, recipe_.sample_rate);
        hand_voice_config();
    }
    if (!(state.tuning == controls_.tuning)) {
        controls_.tuning = state.tuning;
        hand_pitch_offset();
    }
    if (MonoModularVoice* mono = voices_.mono()) {
        if (!same_mono(*state.play_mode.mono, mono->config())) (void)mono->apply_config(*state.play_mode.mono);
    }
    controls_.play_mode = state.play_mode;
    controls_.memory = state.memory;
    return true;
}

bool ModularInstrument::set_performance_controls(const Expression& e) {
    // The cleaned expression is kept as well as sent, so make_twin can pass it on.
    performance_ = sanitize_expression(e);
    const auto values = modular_voice::expression_values(performance_);
    voices_.set_performance_controls(values);
    return true;
}

bool ModularInstrument::apply_modular_update(const ModularUpdate& update) noexcept {
    using modular_update::Macro;
    using modular_update::Macro64;
    using modular_update::Parameter;
    using modular_update::Parameter64;
    // Has one overload for each update kind, and std::visit will not compile if a kind has none.
    // Parameter and macro kinds go to the setters, which apply the precision rules.
    struct Visitor {
        ModularInstrument& self;
        bool operator()(const Parameter& u) const noexcept {
            return self.set_parameter(u.key, MappingValue::binary32(u.value));
        }
        bool operator()(const Parameter64& u) const noexcept {
            return self.set_parameter(u.key, MappingValue::binary64(u.value));
        }
        bool operator()(const Macro& u) const noexcept { return self.set_macro(u.id, MappingValue::binary32(u.value)); }
        bool operator()(const Macro64& u) const noexcept {
            return self.set_macro(u.id, MappingValue::binary64(u.value));
        }
        bool operator()(const VoiceConfig& u) const noexcept {
            // Goes straight to the voices without install_state, so it is handed on even when
            // nothing differs.
            self.controls_.voice = accept_global_control_update(u, self.recipe_.sample_rate);
            self.hand_voice_config();
            return true;
        }
        bool operator()(const Expression& u) const noexcept { return self.set_performance_controls(u); }
        bool operator()(const TuningControls& u) const noexcept {
            GlobalControlState state = self.project_state();
            if (global_controls::apply_update(state, u, self.recipe_.sample_rate)) (void)self.install_state(state);
            return true;
        }
        bool operator()(const MonoConfig& u) const noexcept {
            GlobalControlState state = self.project_state();
            // A mono configuration means nothing to pooled voices, so it is refused before the
            // state is edited.
            if (state.play_mode.is_polyphonic()) return false;
            return global_controls::apply_update(state, u, self.recipe_.sample_rate) && self.install_state(state);
        }
        bool operator()(const modular_update::GlobalControl& u) const noexcept {
            // The range is checked before the cast to the enum below. Play mode cannot be set
            // through this generic path; mono settings arrive as MonoConfig or inside a full
            // state.
            if (u.control >= kGlobalControlCount || u.control == index_of(synth::GlobalControl::PlayMode)) return false;
            GlobalControlState state = self.project_state();
            // Edits a projected copy, so if either step refuses, the instrument keeps its present
            // controls.
            return global_controls::set(state, static_cast<synth::GlobalControl>(u.control), u.value) &&
                   self.install_state(state);
        }
        bool operator()(const GlobalControlState& u) const noexcept { return self.install_state(u); }
    };
    return std::visit(Visitor{*this}, update);
}

void ModularInstrument::apply_update(const InstrumentUpdate& update) {
    // Updates of other instrument kinds are ignored, and a refused modular update is not reported
    // to the caller.
    if (const auto* modular = std::get_if<ModularUpdate>(&update)) (void)apply_modular_update(*modular);
}

}  // namespace orrin::synth
