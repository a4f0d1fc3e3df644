/*
 * Encodes and decodes instrument updates, instrument settings and the configuration records inside
 * them. Both outer forms write a byte for the kind and then share write_config and read_config;
 * they differ in how that byte maps to a kind. A modular update is itself a variant with a tag set
 * of its own, and its global control state is the most deeply nested record. Plain records use one
 * field list for both directions. Errors stay in the FieldReader or FieldWriter until finish() or
 * status() hands them out.
 */
#include "orrin/synth/instrument/update_bytes.hpp"

#include <iterator>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/synth/instruments/models/pluck_config_bytes.hpp"
#include "orrin/synth/modular/patch/parameters_bytes.hpp"
#include "orrin/synth/project/document/field_io.hpp"

namespace orrin::synth {
namespace {

using field_io::FieldReader;
using field_io::FieldWriter;
using field_io::read_record;
using field_io::write_record;

// Field lists, shared by both directions (Io is FieldWriter or FieldReader;
// R the record, const when writing).

template <class Io, class R>
void adsr(Io& io, R& r) noexcept {
    // Used by voice, fm_op, subtractive, additive and sampler, so reordering these four fields
    // changes the bytes of all of them.
    io.f32(r.attack_ms);
    io.f32(r.decay_ms);
    io.f32(r.sustain);
    io.f32(r.release_ms);
}

template <class Io, class R>
void voice(Io& io, R& r) noexcept {
    adsr(io, r.envelope);
    io.f32(r.velocity_amount);
    io.f32(r.gain);
}

// The engine command codec reaches this list through encode_expression and decode_expression, so
// its note bytes depend on this order too.
template <class Io, class R>
void expression(Io& io, R& r) noexcept {
    io.f32(r.pitch_bend_semitones);
    io.f32(r.pressure);
    io.f32(r.mod_wheel);
    io.f32(r.timbre);
}

// The reference is an optional f64, the two offsets are f32; an absent reference is kept as absent
// and not replaced by a number.
template <class Io, class R>
void tuning(Io& io, R& r) noexcept {
    io.f32(r.transpose_semitones);
    io.f32(r.fine_cents);
    io.optional(r.reference_hz, [](auto& o, auto& v) { o.f64(v); });
}

template <class Io, class R>
void linear_glide(Io& io, R& r) noexcept {
    io.f32(r.rise_semitones_per_second);
    io.f32(r.fall_semitones_per_second);
}

template <class Io, class R>
void exponential_glide(Io& io, R& r) noexcept {
    io.f32(r.rise_ms);
    io.f32(r.fall_ms);
}

template <class Io, class R>
void filter(Io& io, R& r) noexcept {
    io.f32(r.cutoff_hz);
    io.f32(r.resonance);
    io.f32(r.env_amount_oct);
    io.f32(r.key_tracking);
    io.f32(r.velocity_to_cutoff);
}

template <class Io, class R>
void vibrato(Io& io, R& r) noexcept {
    io.f32(r.rate_hz);
    io.f32(r.depth_cents);
}

// The waveform is an enum code with 4 given as its bound, so adding a waveform means raising that
// number. The octave is signed.
template <class Io, class R>
void osc(Io& io, R& r) noexcept {
    io.code(r.waveform, 4);
    io.i8(r.octave);
    io.f32(r.detune_cents);
    io.f32(r.level);
    io.f32(r.pulse_width);
}

template <class Io, class R>
void fm_op(Io& io, R& r) noexcept {
    io.f32(r.ratio);
    io.f32(r.detune_cents);
    io.f32(r.level);
    io.f32(r.velocity_sensitivity);
    adsr(io, r.env);
}

// Both oscillators use the same list, one after the other. The two envelopes follow each other as
// well, filter before amplifier, and have identical layouts: swapping them would still decode, but
// into the wrong fields.
template <class Io, class R>
void subtractive(Io& io, R& r) noexcept {
    osc(io, r.osc1);
    osc(io, r.osc2);
    io.f32(r.noise_level);
    filter(io, r.filter);
    adsr(io, r.filter_env);
    adsr(io, r.amp_env);
    vibrato(io, r.vibrato);
    io.f32(r.gain);
}

template <class Io, class R>
void additive(Io& io, R& r) noexcept {
    io.u8(r.partial_count);
    io.f32(r.rolloff_db_per_oct);
    io.f32(r.odd_even_bias);
    io.f32(r.inharmonicity);
    io.f32(r.brightness_decay);
    adsr(io, r.amp_env);
    io.f32(r.gain);
}

// No count is written before the operators: both directions loop over r.ops as it stands, so its
// length is part of the format.
template <class Io, class R>
void fm(Io& io, R& r) noexcept {
    io.code(r.algorithm, 6);
    for (auto& op : r.ops) fm_op(io, op);
    io.f32(r.feedback);
    io.f32(r.gain);
}

template <class Io, class R>
void sampler(Io& io, R& r) noexcept {
    io.u8(r.root_pitch);
    io.f32(r.tune_cents);
    io.code(r.loop_mode, 2);
    // The loop bounds are written whatever the loop mode is, which keeps the field sequence the
    // same for all modes.
    io.u32(r.loop_start_frame);
    io.u32(r.loop_end_frame);
    adsr(io, r.amp_env);
    io.f32(r.gain);
}

template <class Io, class R>
void piano(Io& io, R& r) noexcept {
    io.f32(r.brightness);
    io.f32(r.hammer_hardness);
    io.f32(r.resonance);
    io.f32(r.stereo_width);
    io.f32(r.damper_release_ms);
    io.f32(r.tune_cents);
    io.f32(r.gain);
}

// Also the first part of guitar_string, so a field added here shifts the bytes of both configs.
template <class Io, class R>
void guitar(Io& io, R& r) noexcept {
    io.f32(r.decay_s);
    io.f32(r.damping);
    io.f32(r.brightness);
    io.f32(r.pick_position);
    io.f32(r.attack_ms);
    io.f32(r.release_ms);
    io.f32(r.body);
    io.f32(r.body_size);
    io.f32(r.pan);
    io.f32(r.gain);
    io.u32(r.seed);
}

// The complete guitar record comes first, then the three single bytes that belong to the string.
template <class Io, class R>
void guitar_string(Io& io, R& r) noexcept {
    guitar(io, r.guitar);
    io.u8(r.base_open_midi);
    io.u8(r.capo);
    io.u8(r.string_index);
}

// Glide: tag 0 off, 1 linear, 2 exponential.
void write_glide(FieldWriter& out, const Glide& glide) noexcept {
    out.u8(static_cast<std::uint8_t>(glide.law.index()));
    // get_if gives null for the alternatives not held, so at most one of these two lines writes.
    // With the glide off, the tag is all there is.
    if (const auto* linear = std::get_if<LinearGlideControls>(&glide.law)) linear_glide(out, *linear);
    if (const auto* times = std::get_if<ExponentialGlideControls>(&glide.law)) exponential_glide(out, *times);
}

// The case numbers must match the order of the alternatives in glide.law, because write_glide uses
// the index as the tag.
void read_glide(FieldReader& in, Glide& glide) noexcept {
    std::uint8_t tag = 0;
    in.u8(tag);
    // Without this check a missing tag byte would look like 0, that is, glide off.
    if (!in.ok()) return;
    switch (tag) {
        case 0: glide.law = GlideOff{}; return;
        case 1: {
            LinearGlideControls rates;
            linear_glide(in, rates);
            glide.law = rates;
            return;
        }
        case 2: {
            ExponentialGlideControls times;
            exponential_glide(in, times);
            glide.law = times;
            return;
        }
        default: in.refuse();
    }
}

// The numbers are the bounds for each enum code. The glide comes last and needs a branch per
// direction, since its tag is written and read by separate functions.
template <class Io, class R>
void mono(Io& io, R& r) noexcept {
    io.code(r.priority, 3);
    io.flag(r.legato);
    io.code(r.velocity, 2);
    io.code(r.glide_application, 2);
    if constexpr (std::is_same_v<Io, FieldWriter>) {
        write_glide(io, r.glide);
    } else {
        read_glide(io, r.glide);
    }
}

// Play mode: tag 0 polyphonic, 1 monophonic with its settings.
template <class Io, class R>
void play_mode(Io& io, R& r) noexcept {
    // The presence mark of the optional doubles as the mode tag: an empty r.mono means polyphonic.
    io.optional(r.mono, [](auto& o, auto& v) { mono(o, v); });
}

// The memory part is a chain of flags, each followed by its data when set. With kPresent and
// kLinear set, the sequence is true, false for mono, true and the two rates, false for
// exponential, false for reference. The inherited reference closes the record in all cases.
void write_state(FieldWriter& out, const GlobalControlState& state) noexcept {
    using M = GlobalControlMemory;
    voice(out, state.voice);
    play_mode(out, state.play_mode);
    tuning(out, state.tuning);
    const M& memory = state.memory;
    const auto has = [&](std::uint8_t bit) { return (memory.flags & bit) != 0; };
    // Without kPresent this one false stands for the whole memory; other bits that may be set in
    // flags are not written.
    out.flag(has(M::kPresent));
    if (has(M::kPresent)) {
        out.flag(has(M::kMono));
        if (has(M::kMono)) mono(out, memory.mono);
        out.flag(has(M::kLinear));
        if (has(M::kLinear)) linear_glide(out, memory.linear);
        out.flag(has(M::kExponential));
        if (has(M::kExponential)) exponential_glide(out, memory.exponential);
        out.flag(has(M::kReference));
        if (has(M::kReference)) out.f64(memory.reference);
    }
    out.f64(state.inherited_reference);
}

// Must take the parts in exactly the order of write_state, since nothing in the bytes names them;
// only the flags tell which are there.
void read_state(FieldReader& in, GlobalControlState& state) noexcept {
    using M = GlobalControlMemory;
    voice(in, state.voice);
    play_mode(in, state.play_mode);
    tuning(in, state.tuning);
    // Absent parts keep the defaults of a fresh memory record.
    M memory;
    bool present = false;
    in.flag(present);
    if (present) {
        // The flags are not stored as a number but rebuilt: kPresent first, then one bit for each
        // part found.
        memory.flags = M::kPresent;
        // Reads one flag and, if it is true, the part's fields, then sets its bit. An absent part
        // leaves both its fields and its bit alone.
        const auto part = [&](std::uint8_t bit, auto&& fields) {
            bool has = false;
            in.flag(has);
            if (!in.ok() || !has) return;
            fields();
            memory.flags |= bit;
        };
        part(M::kMono, [&] { mono(in, memory.mono); });
        part(M::kLinear, [&] { linear_glide(in, memory.linear); });
        part(M::kExponential, [&] { exponential_glide(in, memory.exponential); });
        part(M::kReference, [&] { in.f64(memory.reference); });
    }
    in.f64(state.inherited_reference);
    // Replaces the memory as a whole, so nothing from an earlier state is mixed with what was
    // read.
    state.memory = memory;
}

// The parameter id has its own encoding, which writes directly to the underlying writer; append
// carries its status back.
void write_parameter_key(FieldWriter& out, const NodeParameterKey& key) noexcept {
    out.u32(key.node);
    out.append([&] { return write_parameter_id(out.writer(), key.parameter); });
}

void read_parameter_key(FieldReader& in, NodeParameterKey& key) noexcept {
    in.u32(key.node);
    // read_parameter_id works on the raw cursor and does not know this reader's error, so it must
    // not start after a failed node read.
    if (!in.ok()) return;
    const auto parameter = read_parameter_id(in.cursor());
    // Whatever made the id unreadable, the reader records it as a refusal.
    if (!parameter) {
        in.refuse();
        return;
    }
    key.parameter = *parameter;
}

// These tags are fixed by hand and do not follow the order of ModularUpdate, so its alternatives
// can move without changing the bytes. Existing numbers must keep their meaning. One alternative,
// Macro, has two tags.
enum ModularTag : std::uint8_t {
    kParameterTag = 0,
    kMacroByteTag = 1,
    kVoiceTag = 2,
    kExpressionTag = 3,
    kTuningTag = 4,
    kMonoTag = 5,
    kMacroWordTag = 6,
    kGlobalControlTag = 7,
    kGlobalControlsTag = 8,
    kParameter64Tag = 9,
    kMacro64Tag = 10,
};

// Controls 0 to 19 are valid. Writer and reader both test against this number, so a value the
// writer refuses is refused on reading too.
constexpr std::uint8_t kGlobalControlCount = 20;

// Visitor with one overload per alternative of ModularUpdate. It holds a reference to the
// FieldWriter, so it must not outlive it; write_modular creates it for a single visit.
struct ModularWriter {
    FieldWriter& out;
    void operator()(const modular_update::Parameter& u) const noexcept {
        out.u8(kParameterTag);
        write_parameter_key(out, u.key);
        out.f32(u.value);
    }
    // Same key as Parameter, but the value is an f64. The separate tag tells the reader which
    // width follows.
    void operator()(const modular_update::Parameter64& u) const noexcept {
        out.u8(kParameter64Tag);
        write_parameter_key(out, u.key);
        out.f64(u.value);
    }
    // One encoding per id: a byte id up to 255, a word id from 256.
    void operator()(const modular_update::Macro& u) const noexcept {
        // Id 255 still takes the byte tag and one byte; 256 takes the word tag and a u32. The
        // value after it is an f32 in both forms.
        if (u.id <= 255) {
            out.u8(kMacroByteTag);
            out.u8(static_cast<std::uint8_t>(u.id));
        } else {
            out.u8(kMacroWordTag);
            out.u32(u.id);
        }
        out.f32(u.value);
    }
    // There is no short form here: the id goes out as a u32 even when it would fit a byte.
    void operator()(const modular_update::Macro64& u) const noexcept {
        out.u8(kMacro64Tag);
        out.u32(u.id);
        out.f64(u.value);
    }
    void operator()(const VoiceConfig& u) const noexcept {
        out.u8(kVoiceTag);
        voice(out, u);
    }
    void operator()(const Expression& u) const noexcept {
        out.u8(kExpressionTag);
        expression(out, u);
    }
    void operator()(const TuningControls& u) const noexcept {
        out.u8(kTuningTag);
        tuning(out, u);
    }
    void operator()(const MonoConfig& u) const noexcept {
        out.u8(kMonoTag);
        mono(out, u);
    }
    void operator()(const modular_update::GlobalControl& u) const noexcept {
        // Checked before the tag, so a refused control adds nothing of this update to the output.
        if (u.control >= kGlobalControlCount) {
            out.append([] { return WriteStatus::Invalid; });
            return;
        }
        out.u8(kGlobalControlTag);
        out.u8(u.control);
        out.f64(u.value);
    }
    void operator()(const GlobalControlState& u) const noexcept {
        out.u8(kGlobalControlsTag);
        write_state(out, u);
    }
};

void write_modular(FieldWriter& out, const ModularUpdate& update) noexcept { std::visit(ModularWriter{out}, update); }

// Starts from a value-initialised record, lets the callback fill it and returns it as the variant.
// It does not look at the reader's state: after a failed read the caller still gets a partly
// filled value and must go by the status.
template <class T, class Fields>
ModularUpdate read_as(Fields&& fields) noexcept {
    T value{};
    fields(value);
    return value;
}

// Picks the record by tag. The tags must agree with those in ModularWriter, and each case reads
// its fields in the order they are written there.
void read_modular(FieldReader& in, ModularUpdate& update) noexcept {
    std::uint8_t tag = 0;
    in.u8(tag);
    if (!in.ok()) return;
    switch (tag) {
        case kParameterTag:
            update = read_as<modular_update::Parameter>([&](auto& u) {
                read_parameter_key(in, u.key);
                in.f32(u.value);
            });
            return;
        case kParameter64Tag:
            update = read_as<modular_update::Parameter64>([&](auto& u) {
                read_parameter_key(in, u.key);
                in.f64(u.value);
            });
            return;
        case kMacroByteTag:
            // The id is read into a byte first and then widened, because u.id also has to hold the
            // word form.
            update = read_as<modular_update::Macro>([&](auto& u) {
                std::uint8_t id = 0;
                in.u8(id);
                u.id = id;
                in.f32(u.value);
            });
            return;
        case kMacroWordTag:
            update = read_as<modular_update::Macro>([&](auto& u) {
                // Keeps one encoding per id: a word form holding 200 is refused, one holding 256
                // is accepted.
                in.u32(u.id);
                // Ids below 256 have the byte form only.
                if (in.ok() && u.id < 256) in.refuse();
                in.f32(u.value);
            });
            return;
        case kMacro64Tag:
            update = read_as<modular_update::Macro64>([&](auto& u) {
                in.u32(u.id);
                in.f64(u.value);
            });
            return;
        case kVoiceTag: update = read_as<VoiceConfig>([&](auto& u) { voice(in, u); }); return;
        case kExpressionTag: update = read_as<Expression>([&](auto& u) { expression(in, u); }); return;
        case kTuningTag: update = read_as<TuningControls>([&](auto& u) { tuning(in, u); }); return;
        case kMonoTag: update = read_as<MonoConfig>([&](auto& u) { mono(in, u); }); return;
        case kGlobalControlTag:
            update = read_as<modular_update::GlobalControl>([&](auto& u) {
                in.u8(u.control);
                // Control 19 passes, 20 is refused.
                if (in.ok() && u.control >= kGlobalControlCount) in.refuse();
                in.f64(u.value);
            });
            return;
        case kGlobalControlsTag: update = read_as<GlobalControlState>([&](auto& u) { read_state(in, u); }); return;
        // Reached by tags from 11 upward.
        default: in.refuse();
    }
}

// Chooses the field list by type at compile time. Pluck and modular configs have codecs of their
// own; a type not listed here stops at the static_assert instead of being written wrongly.
template <class Config>
void write_config(FieldWriter& out, const Config& config) noexcept {
    if constexpr (std::is_same_v<Config, ModularUpdate>) {
        write_modular(out, config);
    } else if constexpr (std::is_same_v<Config, PluckConfig>) {
        out.append([&] { return encode_pluck_config(out.writer(), config); });
    } else if constexpr (std::is_same_v<Config, SubtractiveConfig>) {
        subtractive(out, config);
    } else if constexpr (std::is_same_v<Config, AdditiveConfig>) {
        additive(out, config);
    } else if constexpr (std::is_same_v<Config, FmConfig>) {
        fm(out, config);
    } else if constexpr (std::is_same_v<Config, GuitarConfig>) {
        guitar(out, config);
    } else if constexpr (std::is_same_v<Config, SamplerConfig>) {
        sampler(out, config);
    } else if constexpr (std::is_same_v<Config, PianoConfig>) {
        piano(out, config);
    } else {
        static_assert(std::is_same_v<Config, GuitarStringConfig>);
        guitar_string(out, config);
    }
}

// The same choice for reading. A config type has to be added to both functions, with the same
// field list, to survive a round trip.
template <class Config>
void read_config(FieldReader& in, Config& config) noexcept {
    if constexpr (std::is_same_v<Config, ModularUpdate>) {
        read_modular(in, config);
    } else if constexpr (std::is_same_v<Config, PluckConfig>) {
        in.take(config, [&] { return decode_pluck_config(in.cursor()); });
    } else if constexpr (std::is_same_v<Config, SubtractiveConfig>) {
        subtractive(in, config);
    } else if constexpr (std::is_same_v<Config, AdditiveConfig>) {
        additive(in, config);
    } else if constexpr (std::is_same_v<Config, FmConfig>) {
        fm(in, config);
    } else if constexpr (std::is_same_v<Config, GuitarConfig>) {
        guitar(in, config);
    } else if constexpr (std::is_same_v<Config, SamplerConfig>) {
        sampler(in, config);
    } else if constexpr (std::is_same_v<Config, PianoConfig>) {
        piano(in, config);
    } else {
        static_assert(std::is_same_v<Config, GuitarStringConfig>);
        guitar_string(in, config);
    }
}

template <std::size_t I = 0>
void read_update_kind(FieldReader& in, std::uint8_t kind, InstrumentUpdate& update) noexcept {
    if constexpr (I < std::variant_size_v<InstrumentUpdate>) {
        if (kind != I) return read_update_kind<I + 1>(in, kind, update);
        std::variant_alternative_t<I, InstrumentUpdate> config{};
        read_config(in, config);
        if (in.ok()) update.template emplace<I>(config);
    } else {
        in.refuse();
    }
}

}  // namespace

// The kind byte is the variant index itself, with no table in between, so the order of the
// alternatives is fixed by the format.
WriteStatus encode_instrument_update(DocumentWriter& writer, const InstrumentUpdate& update) noexcept {
    FieldWriter out(writer);
    out.u8(static_cast<std::uint8_t>(update.index()));
    std::visit([&](const auto& config) { write_config(out, config); }, update);
    return out.status();
}

Result<InstrumentUpdate, ReadCode> decode_instrument_update(DocumentCursor& cursor) noexcept {
    FieldReader in(cursor);
    std::uint8_t kind = 0;
    in.u8(kind);
    InstrumentUpdate update;
    // A missing byte would leave kind 0, a valid kind, so the reader's state is tested first.
    if (in.ok()) read_update_kind(in, kind, update);
    return in.finish(std::move(update));
}

namespace {
// Kind by wire tag; the tag of a kind is found the same way, since the table
// only swaps entries.
constexpr std::uint8_t kSettingsTagKinds[] = {0, 1, 2, 3, 4, 6, 7, 5, 8};
// Forces the table to grow with the variant. It checks the length alone: that no kind appears
// twice has to be kept by hand.
static_assert(std::size(kSettingsTagKinds) == std::variant_size_v<InstrumentSettings>);
}  // namespace

// Searches the table for the kind. Tags 5, 6 and 7 stand for kinds 6, 7 and 5, so kind 5 gets tag
// 7. Indexing the table by kind would give 6 instead, which is the tag of kind 7.
std::uint8_t instrument_settings_tag(std::size_t kind) noexcept {
    for (std::uint8_t tag = 0; tag < std::size(kSettingsTagKinds); ++tag) {
        if (kSettingsTagKinds[tag] == kind) return tag;
    }
    // Stands for no tag. The table has 9 entries, so the decoder refuses this byte.
    return 0xFF;
}

WriteStatus encode_instrument_settings(DocumentWriter& writer, const InstrumentSettings& settings) noexcept {
    FieldWriter out(writer);
    // The one difference from encode_instrument_update: the byte goes through the table, so kinds
    // 5 to 7 have other numbers here than in an update.
    out.u8(instrument_settings_tag(settings.index()));
    std::visit([&](const auto& config) { write_config(out, config); }, settings);
    return out.status();
}

Result<InstrumentSettings, ReadCode> decode_instrument_settings(DocumentCursor& cursor) noexcept {
    FieldReader in(cursor);
    std::uint8_t tag = 0;
    in.u8(tag);
    InstrumentSettings settings;
    // The range test must come before the table is indexed; the second ok() check then skips the
    // lookup for a refused tag.
    if (in.ok() && tag >= std::size(kSettingsTagKinds)) in.refuse();
    if (in.ok()) read_update_kind(in, kSettingsTagKinds[tag], settings);
    return in.finish(std::move(settings));
}

WriteStatus encode_modular_update(DocumentWriter& writer, const ModularUpdate& update) noexcept {
    return write_record(writer, update, [](FieldWriter& out, const ModularUpdate& u) { write_modular(out, u); });
}

Result<ModularUpdate, ReadCode> decode_modular_update(DocumentCursor& cursor) noexcept {
    return read_record<ModularUpdate>(cursor, [](FieldReader& in, ModularUpdate& u) { read_modular(in, u); });
}

// Writes the state bare. Inside a modular update the same bytes follow kGlobalControlsTag.
WriteStatus encode_global_control_state(DocumentWriter& writer, const GlobalControlState& state) noexcept {
    return write_record(writer, state, [](FieldWriter& out, const GlobalControlState& s) { write_state(out, s); });
}

Result<GlobalControlState, ReadCode> decode_global_control_state(DocumentCursor& cursor) noexcept {
    return read_record<GlobalControlState>(cursor, [](FieldReader& in, GlobalControlState& s) { read_state(in, s); });
}

WriteStatus encode_expression(DocumentWriter& writer, const Expression& value) noexcept {
    return write_record(writer, value, [](FieldWriter& out, const Expression& e) { expression(out, e); });
}

Result<Expression, ReadCode> decode_expression(DocumentCursor& cursor) noexcept {
    return read_record<Expression>(cursor, [](FieldReader& in, Expression& e) { expression(in, e); });
}

// Defines an encode_settings overload and a named decoder for one config type. The bytes carry no
// kind, so the caller has to know which decoder fits; decoders need separate names because
// overloads cannot differ by return type alone.
#define ORRIN_SETTINGS_CODEC(Config, decode_name)                                                             \
    WriteStatus encode_settings(DocumentWriter& writer, const Config& config) noexcept {                      \
        return write_record(writer, config, [](FieldWriter& out, const Config& c) { write_config(out, c); }); \
    }                                                                                                         \
    Result<Config, ReadCode> decode_name(DocumentCursor& cursor) noexcept {                                   \
        return read_record<Config>(cursor, [](FieldReader& in, Config& c) { read_config(in, c); });           \
    }

// Pluck and modular configs are not in this list: they are encoded by encode_pluck_config and
// encode_modular_update.
ORRIN_SETTINGS_CODEC(SubtractiveConfig, decode_subtractive_config)
ORRIN_SETTINGS_CODEC(AdditiveConfig, decode_additive_config)
ORRIN_SETTINGS_CODEC(FmConfig, decode_fm_config)
ORRIN_SETTINGS_CODEC(SamplerConfig, decode_sampler_config)
ORRIN_SETTINGS_CODEC(PianoConfig, decode_piano_config)
ORRIN_SETTINGS_CODEC(GuitarConfig, decode_guitar_config)
ORRIN_SETTINGS_CODEC(GuitarStringConfig, decode_guitar_string_config)

#undef ORRIN_SETTINGS_CODEC

}  // namespace orrin::synth
