/*
 * Holds the rules for reading, editing, comparing and merging the global controls of a patch.
 * Settings that are not in force, such as mono options during polyphonic play or the rates of an
 * unselected glide law, live in a flagged memory, and reads fall back to it and then to defaults.
 * Edits work on a copy that replaces the state only if the whole copy validates, so a refused edit
 * changes nothing. A state is projected from a patch, edited or merged, and then written back.
 */
#include "orrin/synth/modular/global_controls/controls.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/synth/modular/global_controls/update/acceptance.hpp"
#include "orrin/synth/modular/global_controls/with_memory.hpp"

namespace orrin::synth::global_controls {
namespace {

using G = GlobalControl;
using M = GlobalControlMemory;

constexpr std::uint32_t kMemorySchema = 34;

bool has(const M& memory, std::uint8_t bit) noexcept { return (memory.flags & bit) != 0; }
// Sets the overall presence flag with the part's own flag; without it memory_record() would treat
// the whole memory as absent.
void mark(M& memory, std::uint8_t bit) noexcept { memory.flags |= M::kPresent | bit; }

bool in_range(std::uint8_t index, std::uint8_t low, std::uint8_t high) noexcept {
    return index >= low && index <= high;
}

// The mono settings in force: the play mode's, else the remembered ones.
const MonoConfig* active_mono(const GlobalControlState& s) noexcept {
    if (s.play_mode.mono) return &*s.play_mode.mono;
    if (has(s.memory, M::kMono)) return &s.memory.mono;
    return nullptr;
}

MonoConfig effective_mono(const GlobalControlState& s) noexcept {
    const MonoConfig* mono = active_mono(s);
    return mono ? *mono : default_mono_config();
}

// GlideOff has no rates, so for it nothing is stored and rates remembered earlier survive.
void remember_glide(M& memory, const Glide& glide) noexcept {
    if (const auto* l = std::get_if<LinearGlideControls>(&glide.law)) {
        memory.linear = *l;
        mark(memory, M::kLinear);
    } else if (const auto* e = std::get_if<ExponentialGlideControls>(&glide.law)) {
        memory.exponential = *e;
        mark(memory, M::kExponential);
    }
}

// Clamping comes before the cast because converting a double outside the range of the target
// integer is undefined. Fractions are cut off, so 1.9 becomes 1.
std::uint8_t clamped_choice(double value) noexcept { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)); }

bool same_mono(const MonoConfig& a, const MonoConfig& b) noexcept {
    // Comparing the law index here is what allows the std::get calls below: with differing laws
    // they would throw inside a noexcept function and end the program.
    if (a.priority != b.priority || a.legato != b.legato || a.velocity != b.velocity ||
        a.glide_application != b.glide_application || a.glide.law.index() != b.glide.law.index()) {
        return false;
    }
    if (const auto* l = std::get_if<LinearGlideControls>(&a.glide.law)) {
        const auto& r = std::get<LinearGlideControls>(b.glide.law);
        return same_bits(l->rise_semitones_per_second, r.rise_semitones_per_second) &&
               same_bits(l->fall_semitones_per_second, r.fall_semitones_per_second);
    }
    if (const auto* e = std::get_if<ExponentialGlideControls>(&a.glide.law)) {
        const auto& r = std::get<ExponentialGlideControls>(b.glide.law);
        return same_bits(e->rise_ms, r.rise_ms) && same_bits(e->fall_ms, r.fall_ms);
    }
    return true;
}

template <class Part, class Same>
bool same_part(const M& a, const M& b, std::uint8_t bit, const Part& pa, const Part& pb, Same same) noexcept {
    // A part absent from both sides counts as equal whatever its fields hold, since unflagged
    // fields carry no meaning.
    if (has(a, bit) != has(b, bit)) return false;
    return !has(a, bit) || same(pa, pb);
}

bool same_memory(const M& a, const M& b) noexcept {
    if (has(a, M::kPresent) != has(b, M::kPresent)) return false;
    if (!has(a, M::kPresent)) return true;
    // The bindings expect exactly two members in each rates struct; adding a third to either one
    // stops this from compiling.
    const auto rates = [](const auto& x, const auto& y) {
        const auto& [xr, xf] = x;
        const auto& [yr, yf] = y;
        return same_bits(xr, yr) && same_bits(xf, yf);
    };
    return same_part(a, b, M::kMono, a.mono, b.mono, same_mono) &&
           same_part(a, b, M::kLinear, a.linear, b.linear, rates) &&
           same_part(a, b, M::kExponential, a.exponential, b.exponential, rates) &&
           same_part(a, b, M::kReference, a.reference, b.reference, [](double x, double y) { return same_bits(x, y); });
}

// State is assigned only after the copy has passed, which gives the editing functions their
// all-or-nothing behaviour.
bool commit(GlobalControlState& state, const GlobalControlState& copy) noexcept {
    if (!validate(copy)) return false;
    state = copy;
    return true;
}

// Controls whose effective value comes from the memory or a default rather
// than from the field a write changes: writing them is never a no-op.
bool always_written(const GlobalControlState& s, std::uint8_t c) noexcept {
    const MonoConfig mono = effective_mono(s);
    if (in_range(c, 7, 11)) return s.play_mode.is_polyphonic();
    if (in_range(c, 12, 13)) return !std::holds_alternative<LinearGlideControls>(mono.glide.law);
    if (in_range(c, 14, 15)) return !std::holds_alternative<ExponentialGlideControls>(mono.glide.law);
    // With no override and an inherited reference of 440, value() already reads 440. Writing 440
    // must still store it in the memory, or the control would go on following the inherited
    // figure.
    if (c == 19) return !s.tuning.reference_hz.has_value();
    return false;
}

// Edits either the caller's mono settings or the memory in the copy; set() then stores the mono
// settings where they belong. Current rates are read from the untouched state.
void set_mono_field(GlobalControlState& copy, const GlobalControlState& state, MonoConfig& mono, std::uint8_t c,
                    float x) noexcept {
    switch (c) {
        case 7: {
            const std::uint8_t choice = clamped_choice(x);
            mono.priority = choice == 0   ? NotePriority::Last
                            : choice == 1 ? NotePriority::HighestKey
                                          : NotePriority::LowestKey;
            break;
        }
        case 8: mono.legato = x != 0.0f; break;
        case 9: mono.velocity = x != 0.0f ? LegatoVelocity::FollowNote : LegatoVelocity::KeepInitial; break;
        case 10: mono.glide_application = x != 0.0f ? GlideApplication::OverlapOnly : GlideApplication::Always; break;
        case 11: {
            const LinearGlideControls linear = linear_rates(state);
            const ExponentialGlideControls exponential = exponential_rates(state);
            // The outgoing law's rates must be saved before the law is replaced. Going from linear
            // 24/12 to exponential stores 24/12 in the memory, and choosing linear again brings
            // them back through linear_rates().
            remember_glide(copy.memory, mono.glide);
            const std::uint8_t law = clamped_choice(x);
            if (law == 0) {
                mono.glide.law = GlideOff{};
            } else if (law == 1) {
                mono.glide.law = linear;
            } else {
                mono.glide.law = exponential;
            }
            break;
        }
        case 12:
        case 13: {
            const bool rise = c == 12;
            if (auto* l = std::get_if<LinearGlideControls>(&mono.glide.law)) {
                (rise ? l->rise_semitones_per_second : l->fall_semitones_per_second) = x;
            } else {
                // Both rates are filled in before one is changed, because the flag covers the
                // pair. With remembered rates 24/12, writing a rise of 30 leaves 30/12 rather than
                // losing the fall.
                copy.memory.linear = linear_rates(state);
                (rise ? copy.memory.linear.rise_semitones_per_second : copy.memory.linear.fall_semitones_per_second) =
                    x;
                mark(copy.memory, M::kLinear);
            }
            break;
        }
        case 14:
        case 15: {
            const bool rise = c == 14;
            if (auto* e = std::get_if<ExponentialGlideControls>(&mono.glide.law)) {
                (rise ? e->rise_ms : e->fall_ms) = x;
            } else {
                // Same pairing as for the linear rates: the untouched time comes from the values
                // in effect, so flagging the pair does not expose an unset partner.
                copy.memory.exponential = exponential_rates(state);
                (rise ? copy.memory.exponential.rise_ms : copy.memory.exponential.fall_ms) = x;
                mark(copy.memory, M::kExponential);
            }
            break;
        }
        default: break;
    }
}

}  // namespace

// Turns the flags into optionals: a part without its flag stays empty, and without the presence
// flag there is no record at all.
std::optional<ControlMemory> memory_record(const GlobalControlState& state) noexcept {
    const M& m = state.memory;
    if (!has(m, M::kPresent)) return std::nullopt;
    ControlMemory out;
    if (has(m, M::kMono)) out.mono = m.mono;
    if (has(m, M::kLinear)) out.linear_glide = m.linear;
    if (has(m, M::kExponential)) out.exponential_glide = m.exponential;
    if (has(m, M::kReference)) out.reference_hz = m.reference;
    return out;
}

GlobalControlState from_parts(const VoiceConfig& voice, const PlayMode& play_mode, const TuningControls& tuning,
                              const std::optional<ControlMemory>& memory, double inherited_reference) noexcept {
    return GlobalControlState{voice, play_mode, tuning, pack_control_memory(memory), inherited_reference};
}

ControlMemory::Remembered control_memory_view(GlobalControl control,
                                              const std::optional<ControlMemory>& memory) noexcept {
    return ControlMemory::control_value(memory, index_of(control));
}

GlobalControlState project_state(const Patch& patch) {
    // A patch tuning without a reference frequency of its own falls back to that of the default
    // tuning, which must have one.
    std::optional<double> inherited = reference_frequency(patch.tuning);
    if (!inherited) inherited = reference_frequency(TuningSpec{});
    check(inherited.has_value(), "default tuning has a reference");
    return from_parts(patch.voice, patch.play_mode, patch.tuning_controls, patch.control_memory, *inherited);
}

void write_patch(const GlobalControlState& state, Patch& patch) {
    patch.voice = state.voice;
    patch.play_mode = state.play_mode;
    patch.tuning_controls = state.tuning;
    patch.control_memory = memory_record(state);
    // The version is only ever raised, and only when a memory is written: 31 becomes 34, while 36
    // stays 36. The inherited reference is not written back.
    if (patch.control_memory) patch.schema_version = std::max(patch.schema_version, kMemorySchema);
}

// Looks first at the mono settings in force, including remembered ones, then at the separately
// remembered rates, then at the defaults. Writes follow the same order, so a rate just written is
// the one read back.
LinearGlideControls linear_rates(const GlobalControlState& state) noexcept {
    if (const MonoConfig* mono = active_mono(state)) {
        if (const auto* l = std::get_if<LinearGlideControls>(&mono->glide.law)) return *l;
    }
    return has(state.memory, M::kLinear) ? state.memory.linear : LinearGlideControls{};
}

ExponentialGlideControls exponential_rates(const GlobalControlState& state) noexcept {
    if (const MonoConfig* mono = active_mono(state)) {
        if (const auto* e = std::get_if<ExponentialGlideControls>(&mono->glide.law)) return *e;
    }
    return has(state.memory, M::kExponential) ? state.memory.exponential : ExponentialGlideControls{};
}

// Reports the effective value, also for controls that are currently inactive: in polyphonic play
// the mono controls still read their remembered or default settings.
double value(const GlobalControlState& s, GlobalControl control) noexcept {
    const auto wide = [](float v) { return static_cast<double>(v); };
    switch (control) {
        case G::Attack: return wide(s.voice.envelope.attack_ms);
        case G::Decay: return wide(s.voice.envelope.decay_ms);
        case G::Sustain: return wide(s.voice.envelope.sustain);
        case G::Release: return wide(s.voice.envelope.release_ms);
        case G::VoiceGain: return wide(s.voice.gain);
        case G::VelocityAmount: return wide(s.voice.velocity_amount);
        case G::PlayMode: return s.play_mode.is_polyphonic() ? 0.0 : 1.0;
        case G::NotePriority: return static_cast<double>(effective_mono(s).priority);
        case G::Legato: return effective_mono(s).legato ? 1.0 : 0.0;
        case G::LegatoVelocity: return static_cast<double>(effective_mono(s).velocity);
        case G::GlideApplication: return static_cast<double>(effective_mono(s).glide_application);
        // The variant index doubles as the control value, so the order of the law alternatives
        // must agree with the numbers decoded in set_mono_field(): 0 off, 1 linear, otherwise
        // exponential.
        case G::GlideLaw: return static_cast<double>(effective_mono(s).glide.law.index());
        case G::LinearGlideRise: return wide(linear_rates(s).rise_semitones_per_second);
        case G::LinearGlideFall: return wide(linear_rates(s).fall_semitones_per_second);
        case G::ExponentialGlideRise: return wide(exponential_rates(s).rise_ms);
        case G::ExponentialGlideFall: return wide(exponential_rates(s).fall_ms);
        case G::MasterTranspose: return wide(s.tuning.transpose_semitones);
        case G::MasterFineTune: return wide(s.tuning.fine_cents);
        case G::OverrideReference: return s.tuning.reference_hz ? 1.0 : 0.0;
        // An override wins, then a remembered frequency, then the inherited one. A frequency that
        // was overridden and switched off therefore still shows.
        case G::ReferenceFrequency:
            if (s.tuning.reference_hz) return *s.tuning.reference_hz;
            return has(s.memory, M::kReference) ? s.memory.reference : s.inherited_reference;
    }
    return 0.0;
}

bool validate(const GlobalControlState& state) noexcept {
    const ControlLaw& reference = ControlLaw::of(G::ReferenceFrequency);
    // Tested on its own because value() hides the inherited reference whenever an override or
    // remembered frequency exists.
    if (!reference.admits(state.inherited_reference)) return false;
    // The per-control loop sees only effective values, so remembered parts hidden behind active
    // settings need this separate test.
    if (const auto memory = memory_record(state); memory && !memory->is_valid()) return false;
    for (const ControlLaw& law : control_laws()) {
        if (!law.admits(value(state, law.control))) return false;
    }
    return true;
}

// Effective values alone do not settle equality: one state may inherit 440 and another remember
// 440, and they would react differently to later edits. The inherited reference and the memory are
// compared for that reason.
bool equals(const GlobalControlState& a, const GlobalControlState& b) noexcept {
    for (const ControlLaw& law : control_laws()) {
        if (!same_bits(value(a, law.control), value(b, law.control))) return false;
    }
    return same_bits(a.inherited_reference, b.inherited_reference) && same_memory(a.memory, b.memory);
}

// Compares effective values only, so it can return nothing for two states that equals() tells
// apart by their memory or inherited reference.
std::optional<GlobalControl> first_difference(const GlobalControlState& a, const GlobalControlState& b) noexcept {
    for (const ControlLaw& law : control_laws()) {
        if (!same_bits(value(a, law.control), value(b, law.control))) return law.control;
    }
    return std::nullopt;
}

bool set(GlobalControlState& state, GlobalControl control, double v) noexcept {
    if (!ControlLaw::of(control).admits(v)) return false;
    const std::uint8_t c = index_of(control);
    // Skipping a write that changes nothing still validates, so a state that was already invalid
    // reports failure here as it would through commit().
    if (!always_written(state, c) && same_bits(value(state, control), v)) return validate(state);

    GlobalControlState copy = state;
    const float x = static_cast<float>(v);
    // Starts from the remembered or default settings when play is polyphonic, so switching to mono
    // or editing one mono field keeps the others.
    MonoConfig mono = effective_mono(state);
    switch (control) {
        case G::Attack: copy.voice.envelope.attack_ms = x; break;
        case G::Decay: copy.voice.envelope.decay_ms = x; break;
        case G::Sustain: copy.voice.envelope.sustain = x; break;
        case G::Release: copy.voice.envelope.release_ms = x; break;
        case G::VoiceGain: copy.voice.gain = x; break;
        case G::VelocityAmount: copy.voice.velocity_amount = x; break;
        case G::PlayMode: {
            PlayMode mode;
            if (x != 0.0f) mode.mono = mono;
            // Works on the copy, so set_play_mode() can move the outgoing mono settings into the
            // memory while the caller's state stays untouched until the final commit.
            if (!set_play_mode(copy, mode)) return false;
            break;
        }
        case G::MasterTranspose: copy.tuning.transpose_semitones = x; break;
        case G::MasterFineTune: copy.tuning.fine_cents = x; break;
        case G::OverrideReference:
            // Switching the override off parks its frequency in the memory, and switching it on
            // takes it back. An override of 432 thus returns as 432; with nothing remembered, the
            // inherited reference is used.
            if (x == 0.0f) {
                if (copy.tuning.reference_hz) {
                    copy.memory.reference = *copy.tuning.reference_hz;
                    mark(copy.memory, M::kReference);
                    copy.tuning.reference_hz.reset();
                }
            } else if (!copy.tuning.reference_hz) {
                copy.tuning.reference_hz =
                    has(copy.memory, M::kReference) ? copy.memory.reference : copy.inherited_reference;
            }
            break;
        case G::ReferenceFrequency:
            if (copy.tuning.reference_hz) {
                // Stores the double as given; the narrowed x would lose precision and the value
                // read back could differ in its bits.
                copy.tuning.reference_hz = v;
            } else {
                copy.memory.reference = v;
                mark(copy.memory, M::kReference);
            }
            break;
        default:
            // Reached for the mono and glide controls, 7 to 15. The edited settings go to the play
            // mode if it is mono and otherwise to the memory, which is then flagged even if it
            // held no mono settings before.
            set_mono_field(copy, state, mono, c, x);
            if (copy.play_mode.mono) {
                copy.play_mode.mono = mono;
            } else {
                copy.memory.mono = mono;
                mark(copy.memory, M::kMono);
            }
            break;
    }
    return commit(state, copy);
}

bool set_play_mode(GlobalControlState& state, const PlayMode& play_mode) noexcept {
    GlobalControlState copy = state;
    if (!play_mode.mono) {
        // Leaving mono play saves its settings for a later return. If play was already polyphonic,
        // the memory stays as it is.
        if (state.play_mode.mono) {
            copy.memory.mono = *state.play_mode.mono;
            mark(copy.memory, M::kMono);
        }
    } else {
        if (!play_mode.mono->glide.is_valid()) return false;
        // A change of glide law would drop the old law's rates, so they are remembered first. With
        // the same law the new rates simply replace the old ones. Remembered mono settings count
        // as active here too, since the new play mode will take precedence over them.
        if (const MonoConfig* active = active_mono(state);
            active && active->glide.law.index() != play_mode.mono->glide.law.index()) {
            remember_glide(copy.memory, active->glide);
        }
    }
    copy.play_mode = play_mode;
    return commit(state, copy);
}

bool set_tuning(GlobalControlState& state, const TuningControls& tuning) noexcept {
    if (!tuning.validate()) return false;
    GlobalControlState copy = state;
    // Dropping the override through a whole tuning update remembers its frequency, just as
    // switching it off through set() does.
    if (!tuning.reference_hz && state.tuning.reference_hz) {
        copy.memory.reference = *state.tuning.reference_hz;
        mark(copy.memory, M::kReference);
    }
    copy.tuning = tuning;
    return commit(state, copy);
}

// Dispatches on the kind of update and returns false if it is refused. None of the branches can
// switch between polyphonic and mono play: mono settings need mono play, the play mode control is
// refused, and a whole state must match the current mode.
bool apply_update(GlobalControlState& state, const ControlUpdate& update, float sample_rate) noexcept {
    if (const auto* voice = std::get_if<VoiceConfig>(&update)) {
        GlobalControlState copy = state;
        copy.voice = accept_global_control_update(*voice, sample_rate);
        return commit(state, copy);
    }
    if (const auto* tuning = std::get_if<TuningControls>(&update)) {
        return set_tuning(state, merge_tuning_controls(state.tuning, *tuning));
    }
    if (const auto* mono = std::get_if<MonoConfig>(&update)) {
        return !state.play_mode.is_polyphonic() && set_play_mode(state, PlayMode{*mono});
    }
    if (const auto* one = std::get_if<modular_update::GlobalControl>(&update)) {
        const auto control = global_control(one->control);
        return control && *control != G::PlayMode && set(state, *control, one->value);
    }
    if (const auto* whole = std::get_if<GlobalControlState>(&update)) {
        // A whole state replaces the memory as well, so it must be valid by itself and rest on the
        // same inherited reference, bit for bit.
        if (!validate(*whole) || !same_bits(whole->inherited_reference, state.inherited_reference) ||
            whole->play_mode.is_polyphonic() != state.play_mode.is_polyphonic()) {
            return false;
        }
        state = *whole;
        return true;
    }
    return false;
}

// Three-way merge: a control the target changed from the base keeps the target's value, and the
// others take the live value. With a base attack of 5 and a live attack of 20, a target of 5 gives
// 20, but a target of 10 gives 10.
GlobalControlState merge(const GlobalControlState& base, const GlobalControlState& live,
                         const GlobalControlState& target) noexcept {
    const std::optional<ControlMemory> base_memory = memory_record(base);
    const std::optional<ControlMemory> target_memory = memory_record(target);
    GlobalControlState result =
        from_parts(target.voice, target.play_mode, target.tuning,
                   ControlMemory::merge3(base_memory, memory_record(live), target_memory), target.inherited_reference);

    std::array<bool, kGlobalControlCount> changed{};
    for (const ControlLaw& law : control_laws()) {
        // A change confined to the memory counts as well, as the effective value may be the same
        // while the remembered one differs.
        changed[index_of(law.control)] =
            !same_bits(value(base, law.control), value(target, law.control)) ||
            control_memory_view(law.control, base_memory) != control_memory_view(law.control, target_memory);
    }
    // The three switches first: the controls they govern are judged after them.
    constexpr std::array<std::uint8_t, kGlobalControlCount> kOrder{6, 11, 18, 0,  1,  2,  3,  4,  5,  7,
                                                                   8, 9,  10, 12, 13, 14, 15, 16, 17, 19};
    // When the target changed a switch, the controls under it keep the target's settings too: play
    // mode covers 7 to 15, the glide law 12 to 15 and the override 19. Otherwise live rates could
    // be mixed into a law or mode they were not set for.
    for (std::uint8_t c : kOrder) {
        const GlobalControl control = static_cast<GlobalControl>(c);
        if (changed[c] || (in_range(c, 7, 15) && changed[6]) || (in_range(c, 12, 15) && changed[11]) ||
            (c == 19 && changed[18])) {
            continue;
        }
        const double wanted = value(live, control);
        // Besides saving work, this avoids set() for values that already agree, since for inactive
        // controls it would flag memory parts that neither side had stored.
        if (same_bits(value(result, control), wanted)) continue;
        set(result, control, wanted);  // a live value that cannot be set is dropped
    }
    return result;
}

}  // namespace orrin::synth::global_controls
