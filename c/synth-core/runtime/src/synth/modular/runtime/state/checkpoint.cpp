/*
 * Copies the running state of one voice into another that is already built to the same layout.
 * copy_voice compares the layouts, then checks the finer shape, and only then writes, so a refused
 * copy leaves the target as it was. Arrays and optional parts are filled in place, which is why
 * both voices must already hold the same ones at equal sizes.
 */
#include "orrin/synth/modular/runtime/state/checkpoint.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "synth/modular/nodes/state/rows.hpp"

namespace orrin::synth::modular_voice {
namespace {

// Indexes both node lists by the size of `to`, so same_voice_layout must have passed first.
// copy_voice relies on these checks: it tests only `to` for a modulation, delay lines, wide part
// or glide, then dereferences the one in `from`.
void check_same_shape(const ModularVoice& to, const ModularVoice& from) noexcept {
    for (std::size_t i = 0; i < to.nodes.size(); ++i) {
        const NodeRuntime& x = to.nodes[i];
        const NodeRuntime& y = from.nodes[i];
        check((x.modulation == nullptr) == (y.modulation == nullptr), "checkpoint construction shape");
        // Voices of one program with the same resources always agree on the
        // variant, so a difference is a broken invariant, not a refusal.
        check(x.state.index() == y.state.index() && x.state.empty() == y.state.empty(),
              node_rows::row(y.state.index()).mismatch);
    }
    // The copies of these arrays are bounded by the source alone, so a longer source would write
    // past the end of the target. The signals' sizes are compared in same_voice_layout.
    check(to.patched_inputs.size() == from.patched_inputs.size() && to.inputs.size() == from.inputs.size(),
          "checkpoint input lengths");
    check(to.wide.has_value() == from.wide.has_value(), "same program binds graph signal domain");
    check(to.delay_lines.has_value() == from.delay_lines.has_value(),
          "same program and resources bind transport shape");
    check(to.glide.has_value() == from.glide.has_value(), "same program binds play mode");
}

}  // namespace

// The rates are compared by their bits, not as numbers: 0.0 and -0.0 differ, and a NaN matches a
// NaN of the same bits.
bool same_voice_layout(const ModularVoice& a, const ModularVoice& b) noexcept {
    // Bindings are derived from the program, one copy per voice.
    return a.program.same_block(b.program) && a.resources == b.resources && a.nodes.size() == b.nodes.size() &&
           a.signals.size() == b.signals.size() &&
           orrin::bit_cast<std::uint32_t>(a.rate) == orrin::bit_cast<std::uint32_t>(b.rate) &&
           orrin::bit_cast<std::uint32_t>(a.node_rate) == orrin::bit_cast<std::uint32_t>(b.node_rate);
}

bool copy_voice(ModularVoice& to, const ModularVoice& from) noexcept {
    // A voice already holds its own state, and std::copy must not be given a destination that is
    // the start of its own source range.
    if (&to == &from) return true;
    // A different layout is an ordinary refusal the caller has to handle, whereas a difference in
    // shape after this point is a broken invariant.
    if (!same_voice_layout(to, from)) return false;
    check_same_shape(to, from);
    for (std::size_t i = 0; i < to.nodes.size(); ++i) {
        NodeRuntime& node = to.nodes[i];
        const NodeRuntime& source = from.nodes[i];
        node.controls.copy_from(source.controls);
        (void)node.state.copy_from(source.state);
        // A node without modulation is skipped; the shape check has shown that its source has none
        // either.
        if (node.modulation) node.modulation->copy_from(*source.modulation);
    }
    std::copy(from.patched_inputs.begin(), from.patched_inputs.end(), to.patched_inputs.begin());
    std::copy(from.signals.begin(), from.signals.end(), to.signals.begin());
    std::copy(from.inputs.begin(), from.inputs.end(), to.inputs.begin());
    if (to.delay_lines) to.delay_lines->copy_from(*from.delay_lines);
    if (to.wide) to.wide->copy_from(*from.wide);
    if (to.glide) *to.glide = *from.glide;
    to.output_stage.copy_from(from.output_stage);
    to.envelope.copy_from(from.envelope);
    to.note_serial = from.note_serial;
    to.transport = from.transport;
    to.performance = from.performance;
    to.wide_gate_line = from.wide_gate_line;
    to.note_cache_key = from.note_cache_key;
    to.note_cache_hz = from.note_cache_hz;
    to.frequency_cache = from.frequency_cache;
    to.pitch_offset = from.pitch_offset;
    to.pitch_offset_target = from.pitch_offset_target;
    to.pitch_offset_coefficient = from.pitch_offset_coefficient;
    to.pitch_offset_setting = from.pitch_offset_setting;
    to.reference_hz = from.reference_hz;
    to.detune = from.detune;
    to.envelope_settings = from.envelope_settings;
    to.velocity_amount_setting = from.velocity_amount_setting;
    to.gain_setting = from.gain_setting;
    // The layout test has already found both rates bit-identical, so these two assignments leave
    // the values unchanged.
    to.rate = from.rate;
    to.node_rate = from.node_rate;
    to.gain = from.gain;
    to.gain_target = from.gain_target;
    to.gain_coefficient = from.gain_coefficient;
    to.velocity_amount = from.velocity_amount;
    to.velocity_amount_target = from.velocity_amount_target;
    to.velocity_amount_coefficient = from.velocity_amount_coefficient;
    to.note = from.note;
    to.velocity = from.velocity;
    to.level = from.level;
    to.fade_factor = from.fade_factor;
    to.uses_transport = from.uses_transport;
    to.standard_tuning = from.standard_tuning;
    to.sounded = from.sounded;
    to.pitch_offset_active = from.pitch_offset_active;
    to.gate = from.gate;
    to.fading = from.fading;
    return true;
}

// Makes no layout test and touches no other field, so delay lines, signals and node states stay
// those of `to`.
void copy_voice_transport(ModularVoice& to, const ModularVoice& from) noexcept { to.transport = from.transport; }

}  // namespace orrin::synth::modular_voice
