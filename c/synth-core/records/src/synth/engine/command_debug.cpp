/*
 * Renders an EngineCommand as one line of debug text made of named records, wrapped values and
 * lists. debug_text creates a DebugWriter over a string and passes it the command; from there the
 * value() overloads call each other by argument type, visiting variants and descending through
 * nested records until they reach numbers, booleans and names. The writer only appends, so the
 * order of calls is the order of the text. Settings records go through record() and entry(), while
 * commands and events spell out their open, field and close calls. append_number gives floats and
 * doubles their form, for the exported number functions too.
 */
#include "orrin/synth/engine/command_debug.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "orrin/base/shortest_digits.hpp"

namespace orrin::synth {
namespace {

// Writes a number from its shortest digits, choosing plain or exponent form by size. A value that
// reads as whole still gets a fraction, so 3 becomes "3.0" and can be told from an integer field.
template <class F>
void append_number(std::string& out, F value) {
    // NaN and infinity are handled first because they have no decimal digits to write. The sign of
    // a NaN is dropped, while that of an infinity is kept.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    const ShortestDigits d = shortest_digits(value);
    const F magnitude = std::fabs(value);
    // The bounds compare in the value's own type, so 0.0001f is plain.
    if (magnitude == F(0) || (magnitude >= F(1e-4) && magnitude < F(1e16))) {
        // The range test above keeps this text short: a double needs at most 17 significant
        // digits, and with a sign, "0." and three leading zeros that makes 23 characters, well
        // within the buffer.
        char buffer[48];
        char* end = write_plain_decimal(d, buffer);
        const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
        out += text;
        if (text.find('.') == std::string_view::npos) out += ".0";
        return;
    }
    // In exponent form the sign, point and exponent are put together here. Digits 1 and 5 with
    // exponent -7 give "1.5e-7"; a single digit with exponent 16 gives "1e16", with no point and
    // no plus sign.
    if (d.negative) out += '-';
    out += d.digits[0];
    if (d.count > 1) {
        out += '.';
        out.append(d.digits + 1, d.count - 1U);
    }
    out += 'e';
    out += std::to_string(d.exponent);
}

// An enumeration's variant name; a code without a name shows as its number.
struct EnumName {
    // Having its own type gives the text a value() overload, so an enumeration can be passed to
    // entry() like any other field.
    std::string text;
};
// The enumerator's number picks the name, so a table must list its names in the enumeration's
// order. With three names, code 1 gives the second one and code 3 gives "3".
template <class E, std::size_t N>
EnumName enum_name(E code, const std::string_view (&names)[N]) {
    const auto index = static_cast<std::size_t>(code);
    return {index < N ? std::string(names[index]) : std::to_string(index)};
}

// Writes one record at a time: `open` a name with named fields, `field` each,
// `close`; `wrap` a name around one unnamed field.
class DebugWriter {
public:
    // Keeps a reference to the caller's string, which must outlive the writer. Text already in the
    // string stays in front.
    explicit DebugWriter(std::string& out) : out_(out) {}

    // Writes bare text without quotes. Use this for strings and not value(), where a string
    // literal would convert to bool and come out as "true".
    void name(std::string_view text) { out_ += text; }
    void open(std::string_view text) {
        out_ += text;
        out_ += " { ";
        first_ = true;
    }
    // The separator is written before a field and not after it, so the last field leaves no
    // trailing comma.
    void field(std::string_view text) {
        if (!first_) out_ += ", ";
        first_ = false;
        out_ += text;
        out_ += ": ";
    }
    void close() {
        out_ += " }";
        // Closing a nested record means the outer one already has a field, so its next field needs
        // a comma. Without this reset, an inner record closed before its first field would make
        // the outer one lose that comma.
        first_ = false;
    }
    // Pairs with end(). It leaves first_ alone, because a wrapped value takes no field separators.
    void begin(std::string_view text) {
        out_ += text;
        out_ += '(';
    }
    void end() { out_ += ')'; }

    void value(bool v) { out_ += v ? "true" : "false"; }
    // The small integer types have overloads of their own and go through to_string, so a byte of
    // 65 prints as "65" and not as the letter A.
    void value(std::uint8_t v) { out_ += std::to_string(v); }
    void value(std::uint16_t v) { out_ += std::to_string(v); }
    void value(std::uint32_t v) { out_ += std::to_string(v); }
    void value(std::uint64_t v) { out_ += std::to_string(v); }
    void value(float v) { append_number(out_, v); }
    void value(double v) { append_number(out_, v); }
    template <class T>
    void value(const std::optional<T>& v) {
        // An absent value prints "None"; a present one is wrapped, so a float of 0.5 prints
        // "Some(0.5)". The inner call picks the overload for the contained type.
        if (!v) {
            out_ += "None";
            return;
        }
        begin("Some");
        value(*v);
        end();
    }

    void value(const Expression& e) {
        open("Expression");
        field("pitch_bend_semitones");
        value(e.pitch_bend_semitones);
        field("pressure");
        value(e.pressure);
        field("mod_wheel");
        value(e.mod_wheel);
        field("timbre");
        value(e.timbre);
        close();
    }
    // value() alone would print just the number, so this adds the type name, as in "NoteId(7)".
    void note_id(NoteId id) {
        begin("NoteId");
        value(id);
        end();
    }
    // Stands in for the optional overload, which would leave out the group's name. Group 3 prints
    // "Some(HoldGroup(3))", and the two begin() calls need two end() calls.
    void hold_group(std::optional<HoldGroup> group) {
        if (!group) {
            out_ += "None";
            return;
        }
        begin("Some");
        begin("HoldGroup");
        value(*group);
        end();
        end();
    }
    void value(const NoteStart& s) {
        open("NoteStart");
        field("id");
        note_id(s.id);
        field("pitch");
        value(s.pitch);
        field("detune_cents");
        value(s.detune_cents);
        field("velocity");
        value(s.velocity);
        field("expression");
        value(s.expression);
        close();
    }

    void value(const midi::ChannelMessage& m);
    void value(const MidiEvent& e);
    void value(const IdentifiedEvent& e);
    void value(const NoteCommand& c);
    void value(const TransportCommand& c);
    void value(const MusicalTimeRecord& m);
    void value(EffectBus bus);
    void value(const EffectParameterKey& key);
    void value(const ModularUpdate& u);
    void value(const InstrumentUpdate& u);

    // Settings records, in their field order.
    void value(std::int8_t v) { out_ += std::to_string(v); }
    void value(const AdsrConfig& c);
    void value(const VoiceConfig& c);
    void value(const TuningControls& c);
    void value(const LinearGlideControls& c);
    void value(const ExponentialGlideControls& c);
    void value(const Glide& g);
    void value(const MonoConfig& c);
    void value(const PlayMode& m);
    void value(const GlobalControlMemory& m);
    void value(const GlobalControlState& s);
    void value(const OscConfig& c);
    void value(const FilterConfig& c);
    void value(const VibratoConfig& c);
    void value(const FmOpConfig& c);
    void value(const SubtractiveConfig& c);
    void value(const AdditiveConfig& c);
    void value(const FmConfig& c);
    void value(const PluckConfig& c);
    void value(const GuitarConfig& c);
    void value(const SamplerConfig& c);
    void value(const PianoConfig& c);
    void value(const GuitarStringConfig& c);
    // The name goes out without quotes, like a variant name.
    void value(const EnumName& n) { out_ += n.text; }
    // Separators here depend on the index and not on first_, because opening and closing records
    // inside the list changes that flag. An array of no elements prints "[]".
    template <class T, std::size_t N>
    void value(const std::array<T, N>& list) {
        out_ += '[';
        for (std::size_t i = 0; i < N; ++i) {
            if (i != 0) out_ += ", ";
            value(list[i]);
        }
        out_ += ']';
    }
    // `open`, then each name with its value.
    template <class... Fields>
    void record(std::string_view text, const Fields&... fields) {
        // The fold below uses the comma operator, which runs from left to right, so fields appear
        // in the order the caller lists them.
        open(text);
        (write_field(fields.first, fields.second), ...);
        close();
    }
    // The pointer comes from entry() and is read at once, so the field has to exist only until
    // record() returns.
    template <class T>
    void write_field(std::string_view text, const T* v) {
        field(text);
        value(*v);
    }
    void value(const EngineCommand& c);

private:
    std::string& out_;
    // True until the current record has written its first field. One flag is enough for nested
    // records: an inner record starts after the outer field that holds it, so the outer state on
    // return is known to be false.
    bool first_ = true;
};

// Prints a channel message from a table of field names, since the kinds differ only in their names
// and in whether they have a second value. A note-on with channel 0, pitch 60 and velocity 100
// prints "NoteOn { channel: 0, pitch: 60, velocity: 100 }". The channel is shown as stored,
// without adding 1.
void DebugWriter::value(const midi::ChannelMessage& m) {
    using midi::ChannelKind;
    // clang-format off
    struct Layout { std::string_view name, first, second; };
    // Indexed by the number of the message kind, so the rows must keep that order. An empty second
    // name marks a kind with one value.
    static constexpr Layout kLayouts[] = {
        {"NoteOff", "pitch", "velocity"},
        {"NoteOn", "pitch", "velocity"},
        {"PolyPressure", "pitch", "pressure"},
        {"ControlChange", "controller", "value"},
        {"ProgramChange", "program", {}},
        {"ChannelPressure", "pressure", {}},
        {"PitchBend", "value", {}},
    };
    // clang-format on
    const auto kind = static_cast<std::size_t>(m.kind());
    // A kind beyond the table has no field names, so it prints a bare name and its data is not
    // read.
    if (kind >= std::size(kLayouts)) {
        name("NotChannel");
        return;
    }
    const Layout& layout = kLayouts[kind];
    open(layout.name);
    field("channel");
    value(m.channel());
    field(layout.first);
    // Pitch bend combines two data bytes into one value, so first() alone would show just part of
    // it.
    if (m.kind() == ChannelKind::PitchBend) {
        value(m.bend());
    } else {
        value(m.first());
    }
    if (!layout.second.empty()) {
        field(layout.second);
        value(m.second());
    }
    close();
}

// Tests the alternatives in turn and treats what is left as a song position. A further alternative
// would need its own branch before the last, because std::get throws when the variant holds
// something else.
void DebugWriter::value(const MidiEvent& e) {
    if (const auto* channel = std::get_if<midi::ChannelMessage>(&e)) {
        begin("Channel");
        value(*channel);
        end();
    } else if (const auto* realtime = std::get_if<midi::RealTimeMessage>(&e)) {
        static constexpr std::string_view kNames[] = {"TimingClock", "Start",         "Continue",
                                                      "Stop",        "ActiveSensing", "Reset"};
        // The number of the message picks the name, so the names must follow the enumeration's
        // order; a number past the end prints "Unknown".
        const auto index = static_cast<std::size_t>(*realtime);
        begin("Realtime");
        name(index < std::size(kNames) ? kNames[index] : std::string_view("Unknown"));
        end();
    } else {
        open("SongPosition");
        field("sixteenth_notes");
        value(std::get<midi::SongPosition>(e).value);
        close();
    }
}

// Alternatives with one unnamed part use begin and end, and those with several use named fields.
// The last branch takes whatever the tests above leave, so a new alternative needs a test of its
// own.
void DebugWriter::value(const IdentifiedEvent& e) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, identified::On>) {
                begin("On");
                value(v.start);
                end();
            } else if constexpr (std::is_same_v<T, identified::Off>) {
                begin("Off");
                note_id(v.id);
                end();
            } else if constexpr (std::is_same_v<T, identified::NoteExpression> ||
                                 std::is_same_v<T, identified::ChannelExpression>) {
                // Both expression events have the same two fields, so the type decides just the
                // name.
                open(std::is_same_v<T, identified::NoteExpression> ? "Expression" : "ChannelExpression");
                field("id");
                note_id(v.id);
                field("value");
                value(v.value);
                close();
            } else if constexpr (std::is_same_v<T, identified::OnChannel>) {
                open("OnChannel");
                field("start");
                value(v.start);
                field("channel");
                value(v.channel);
                close();
            } else if constexpr (std::is_same_v<T, identified::KeyUp>) {
                open("KeyUp");
                field("id");
                note_id(v.id);
                field("hold");
                // Prints "None" for a key released without a hold group, so the field is present
                // either way.
                hold_group(v.hold);
                close();
            } else {
                begin("LiftHold");
                begin("HoldGroup");
                value(v.group);
                end();
                end();
            }
        },
        e);
}

// Identified events pass on to their own overload inside a wrapper. The two commands without data
// print a bare name, and since the last branch reads no member, a new alternative left untested
// would compile and print as "AllSoundOff".
void DebugWriter::value(const NoteCommand& c) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, IdentifiedEvent>) {
                begin("Identified");
                value(v);
                end();
            } else if constexpr (std::is_same_v<T, note_command::NoteOn>) {
                open("NoteOn");
                field("pitch");
                value(v.pitch);
                field("detune_cents");
                value(v.detune_cents);
                field("velocity");
                value(v.velocity);
                close();
            } else if constexpr (std::is_same_v<T, note_command::NoteOff>) {
                open("NoteOff");
                field("pitch");
                value(v.pitch);
                close();
            } else if constexpr (std::is_same_v<T, note_command::SustainPedal>) {
                open("SustainPedal");
                field("down");
                value(v.down);
                close();
            } else if constexpr (std::is_same_v<T, note_command::AllNotesOff>) {
                name("AllNotesOff");
            } else {
                name("AllSoundOff");
            }
        },
        c);
}

// Play and Stop print a bare name, while Seek and SetLoop show their data. The last branch reads
// the region, so it compiles only for alternatives that have one.
void DebugWriter::value(const TransportCommand& c) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, transport::Play>) {
                name("Play");
            } else if constexpr (std::is_same_v<T, transport::Stop>) {
                name("Stop");
            } else if constexpr (std::is_same_v<T, transport::Seek>) {
                open("Seek");
                field("frame");
                value(v.frame);
                close();
            } else {
                open("SetLoop");
                field("region");
                // The optional is written out by hand because the region has no value() overload.
                // A loop from frame 0 to 48000 prints "Some(LoopRegion { start_frame: 0,
                // end_frame: 48000 })".
                if (v.region) {
                    begin("Some");
                    open("LoopRegion");
                    field("start_frame");
                    value(v.region->start_frame);
                    field("end_frame");
                    value(v.region->end_frame);
                    close();
                    end();
                } else {
                    name("None");
                }
                close();
            }
        },
        c);
}

// The printed field names differ from the members: position appears as quarter_notes, tempo as
// tempo_bpm and running as playing.
void DebugWriter::value(const MusicalTimeRecord& m) {
    open("MusicalTime");
    field("quarter_notes");
    value(m.position);
    field("tempo_bpm");
    value(m.tempo);
    field("playing");
    value(m.running);
    close();
}

void DebugWriter::value(EffectBus bus) {
    // The master bus is handled first, so track_index() is read just for a track bus, which prints
    // as "Track(2)" for index 2.
    if (bus.is_master()) {
        name("Master");
        return;
    }
    begin("Track");
    value(bus.track_index());
    end();
}

void DebugWriter::value(const EffectParameterKey& key) {
    open("EffectParameterKey");
    field("node");
    begin("EffectNodeId");
    value(key.node);
    end();
    field("parameter");
    // The parameter appears by its text name and not its code, so "level" prints as level,
    // unquoted. The lookup checks that the parameter is in range.
    name(effect_parameter_name(key.parameter));
    close();
}

void DebugWriter::value(const ModularUpdate& u) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The two widths share one layout, so the name is what tells them apart in the text.
            if constexpr (std::is_same_v<T, modular_update::Parameter> ||
                          std::is_same_v<T, modular_update::Parameter64>) {
                open(std::is_same_v<T, modular_update::Parameter> ? "Parameter" : "Parameter64");
                field("key");
                open("ParameterKey");
                field("node");
                begin("NodeId");
                value(v.key.node);
                end();
                field("parameter");
                name(v.key.parameter.debug_text());
                close();
                field("value");
                value(v.value);
                close();
            } else if constexpr (std::is_same_v<T, modular_update::Macro> ||
                                 std::is_same_v<T, modular_update::Macro64>) {
                open(std::is_same_v<T, modular_update::Macro> ? "Macro" : "Macro64");
                field("id");
                value(v.id);
                field("value");
                value(v.value);
                close();
            } else if constexpr (std::is_same_v<T, modular_update::GlobalControl>) {
                open("GlobalControl");
                field("control");
                value(v.control);
                field("value");
                value(v.value);
                close();
            } else if constexpr (std::is_same_v<T, Expression>) {
                // The outer name is the alternative and the inner one the record, so the text
                // starts with "Expression(Expression {". The voice, tuning and mono branches
                // likewise wrap a record that prints its own type name.
                begin("Expression");
                value(v);
                end();
            } else if constexpr (std::is_same_v<T, VoiceConfig>) {
                begin("Voice");
                value(v);
                end();
            } else if constexpr (std::is_same_v<T, TuningControls>) {
                begin("Tuning");
                value(v);
                end();
            } else if constexpr (std::is_same_v<T, MonoConfig>) {
                begin("Mono");
                value(v);
                end();
            } else {
                begin("GlobalControls");
                value(v);
                end();
            }
        },
        u);
}

// The variant's index picks the model name, so kModels must list its names in the order of the
// alternatives. Unlike enum_name there is no numeric fallback, and a new alternative needs a name
// at the same position. The chosen settings follow inside the parentheses, as in
// "Pluck(PluckConfig { ... })".
void DebugWriter::value(const InstrumentUpdate& u) {
    static constexpr std::string_view kModels[] = {"Modular", "Subtractive", "Additive", "Fm",          "Pluck",
                                                   "Guitar",  "Sampler",     "Piano",    "GuitarString"};
    begin(kModels[u.index()]);
    std::visit([this](const auto& v) { value(v); }, u);
    end();
}

// A named field for DebugWriter::record.
template <class T>
std::pair<std::string_view, const T*> entry(std::string_view name, const T& v) {
    // Stores the address and copies nothing. A temporary such as the result of enum_name lives
    // until the end of the full expression, so entry() must be called within the record() call
    // itself and its result must not be kept.
    return {name, &v};
}

void DebugWriter::value(const AdsrConfig& c) {
    record("AdsrConfig", entry("attack_ms", c.attack_ms), entry("decay_ms", c.decay_ms), entry("sustain", c.sustain),
           entry("release_ms", c.release_ms));
}

void DebugWriter::value(const VoiceConfig& c) {
    record("VoiceConfig", entry("envelope", c.envelope), entry("velocity_amount", c.velocity_amount),
           entry("gain", c.gain));
}

void DebugWriter::value(const TuningControls& c) {
    record("TuningControls", entry("transpose_semitones", c.transpose_semitones), entry("fine_cents", c.fine_cents),
           entry("reference_hz", c.reference_hz));
}

void DebugWriter::value(const LinearGlideControls& c) {
    record("LinearGlideControls", entry("rise_semitones_per_second", c.rise_semitones_per_second),
           entry("fall_semitones_per_second", c.fall_semitones_per_second));
}

void DebugWriter::value(const ExponentialGlideControls& c) {
    record("ExponentialGlideControls", entry("rise_ms", c.rise_ms), entry("fall_ms", c.fall_ms));
}

// The glide settings are listed again here under the short names Linear and Exponential. Passing
// them to their own overloads would print the type names, which is the form they take inside the
// Memory record.
void DebugWriter::value(const Glide& g) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, GlideOff>) {
                name("Off");
            } else if constexpr (std::is_same_v<T, LinearGlideControls>) {
                record("Linear", entry("rise_semitones_per_second", v.rise_semitones_per_second),
                       entry("fall_semitones_per_second", v.fall_semitones_per_second));
            } else {
                record("Exponential", entry("rise_ms", v.rise_ms), entry("fall_ms", v.fall_ms));
            }
        },
        g.law);
}

// Each table belongs to one enumeration and follows its numbering. A priority of 2 prints
// LowestKey, and an unlisted 5 prints "5".
void DebugWriter::value(const MonoConfig& c) {
    static constexpr std::string_view kPriorities[] = {"Last", "HighestKey", "LowestKey"};
    static constexpr std::string_view kVelocities[] = {"KeepInitial", "FollowNote"};
    static constexpr std::string_view kApplications[] = {"Always", "OverlapOnly"};
    record("MonoConfig", entry("priority", enum_name(c.priority, kPriorities)), entry("legato", c.legato),
           entry("velocity", enum_name(c.velocity, kVelocities)),
           entry("glide_application", enum_name(c.glide_application, kApplications)), entry("glide", c.glide));
}

// An absent mono configuration means polyphonic play, which prints as a bare name. A present one
// prints as a config field around the whole MonoConfig record.
void DebugWriter::value(const PlayMode& m) {
    if (!m.mono) {
        name("Polyphonic");
        return;
    }
    record("Monophonic", entry("config", *m.mono));
}

// Prints as "Memory", shorter than the type's own name.
void DebugWriter::value(const GlobalControlMemory& m) {
    record("Memory", entry("mono", m.mono), entry("linear", m.linear), entry("exponential", m.exponential),
           entry("reference", m.reference), entry("flags", m.flags));
}

// Nests whole records, so this is one of the longest texts the writer makes.
void DebugWriter::value(const GlobalControlState& s) {
    record("GlobalControlState", entry("voice", s.voice), entry("play_mode", s.play_mode), entry("tuning", s.tuning),
           entry("memory", s.memory), entry("inherited_reference", s.inherited_reference));
}

void DebugWriter::value(const OscConfig& c) {
    static constexpr std::string_view kWaveforms[] = {"Sine", "Saw", "Pulse", "Triangle"};
    record("OscConfig", entry("waveform", enum_name(c.waveform, kWaveforms)), entry("octave", c.octave),
           entry("detune_cents", c.detune_cents), entry("level", c.level), entry("pulse_width", c.pulse_width));
}

void DebugWriter::value(const FilterConfig& c) {
    record("FilterConfig", entry("cutoff_hz", c.cutoff_hz), entry("resonance", c.resonance),
           entry("env_amount_oct", c.env_amount_oct), entry("key_tracking", c.key_tracking),
           entry("velocity_to_cutoff", c.velocity_to_cutoff));
}

void DebugWriter::value(const VibratoConfig& c) {
    record("VibratoConfig", entry("rate_hz", c.rate_hz), entry("depth_cents", c.depth_cents));
}

void DebugWriter::value(const FmOpConfig& c) {
    record("FmOpConfig", entry("ratio", c.ratio), entry("detune_cents", c.detune_cents), entry("level", c.level),
           entry("velocity_sensitivity", c.velocity_sensitivity), entry("env", c.env));
}

// Both oscillators print as OscConfig and both envelopes under one record name, so the field names
// are what tell them apart.
void DebugWriter::value(const SubtractiveConfig& c) {
    record("SubtractiveConfig", entry("osc1", c.osc1), entry("osc2", c.osc2), entry("noise_level", c.noise_level),
           entry("filter", c.filter), entry("filter_env", c.filter_env), entry("amp_env", c.amp_env),
           entry("vibrato", c.vibrato), entry("gain", c.gain));
}

void DebugWriter::value(const AdditiveConfig& c) {
    record("AdditiveConfig", entry("partial_count", c.partial_count), entry("rolloff_db_per_oct", c.rolloff_db_per_oct),
           entry("odd_even_bias", c.odd_even_bias), entry("inharmonicity", c.inharmonicity),
           entry("brightness_decay", c.brightness_decay), entry("amp_env", c.amp_env), entry("gain", c.gain));
}

// The operators go through the array overload and appear as a bracketed list of FmOpConfig
// records. Algorithm 0 prints Stack4 and 5 prints FourVoices.
void DebugWriter::value(const FmConfig& c) {
    static constexpr std::string_view kAlgorithms[] = {"Stack4",    "DualMod",     "TwoPairs",
                                                       "TripleMod", "PairPlusTwo", "FourVoices"};
    record("FmConfig", entry("algorithm", enum_name(c.algorithm, kAlgorithms)), entry("ops", c.ops),
           entry("feedback", c.feedback), entry("gain", c.gain));
}

void DebugWriter::value(const PluckConfig& c) {
    record("PluckConfig", entry("decay_s", c.decay_s), entry("damping", c.damping), entry("brightness", c.brightness),
           entry("pick_position", c.pick_position), entry("gain", c.gain));
}

void DebugWriter::value(const GuitarConfig& c) {
    record("GuitarConfig", entry("decay_s", c.decay_s), entry("damping", c.damping), entry("brightness", c.brightness),
           entry("pick_position", c.pick_position), entry("attack_ms", c.attack_ms), entry("release_ms", c.release_ms),
           entry("body", c.body), entry("body_size", c.body_size), entry("pan", c.pan), entry("gain", c.gain),
           entry("seed", c.seed));
}

// The loop frames are printed whatever the loop mode is, so they can appear next to "Off".
void DebugWriter::value(const SamplerConfig& c) {
    static constexpr std::string_view kLoopModes[] = {"Off", "Forward"};
    record("SamplerConfig", entry("root_pitch", c.root_pitch), entry("tune_cents", c.tune_cents),
           entry("loop_mode", enum_name(c.loop_mode, kLoopModes)), entry("loop_start_frame", c.loop_start_frame),
           entry("loop_end_frame", c.loop_end_frame), entry("amp_env", c.amp_env), entry("gain", c.gain));
}

void DebugWriter::value(const PianoConfig& c) {
    record("PianoConfig", entry("brightness", c.brightness), entry("hammer_hardness", c.hammer_hardness),
           entry("resonance", c.resonance), entry("stereo_width", c.stereo_width),
           entry("damper_release_ms", c.damper_release_ms), entry("tune_cents", c.tune_cents), entry("gain", c.gain));
}

// Holds a complete GuitarConfig record as its first field, followed by the fields of the single
// string.
void DebugWriter::value(const GuitarStringConfig& c) {
    record("GuitarStringConfig", entry("guitar", c.guitar), entry("base_open_midi", c.base_open_midi),
           entry("capo", c.capo), entry("string_index", c.string_index));
}

// Entry point of the recursion: names the command and hands its parts to the other overloads. The
// last branch stands for EffectReset and reads just a bus, so a new command that has a bus must be
// tested before it or it would print under that name.
void DebugWriter::value(const EngineCommand& c) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, command::Nop>) {
                name("Nop");
            } else if constexpr (std::is_same_v<T, command::Midi>) {
                open("Midi");
                field("input");
                value(v.input);
                field("event");
                value(v.event);
                close();
            } else if constexpr (std::is_same_v<T, command::ResetMpeInput>) {
                open("ResetMpeInput");
                field("input");
                value(v.input);
                close();
            } else if constexpr (std::is_same_v<T, command::Note>) {
                open("Note");
                field("track");
                value(v.track);
                field("command");
                value(v.command);
                close();
            } else if constexpr (std::is_same_v<T, command::Params>) {
                open("Params");
                field("track");
                value(v.track);
                field("params");
                value(v.params);
                close();
            } else if constexpr (std::is_same_v<T, command::TrackGain>) {
                open("TrackGain");
                field("track");
                value(v.track);
                field("gain");
                value(v.gain);
                close();
            } else if constexpr (std::is_same_v<T, command::MasterGain>) {
                open("MasterGain");
                field("gain");
                value(v.gain);
                close();
            } else if constexpr (std::is_same_v<T, command::TrackMute>) {
                open("TrackMute");
                field("track");
                value(v.track);
                field("muted");
                value(v.muted);
                close();
            } else if constexpr (std::is_same_v<T, command::Transport>) {
                // Wraps the inner command without a field name, so a stop prints
                // "Transport(Stop)".
                begin("Transport");
                value(v.command);
                end();
            } else if constexpr (std::is_same_v<T, command::MusicalTime>) {
                begin("MusicalTime");
                value(v.change);
                end();
            } else if constexpr (std::is_same_v<T, command::EffectParameter>) {
                open("EffectParameter");
                field("bus");
                value(v.bus);
                field("key");
                value(v.key);
                field("value");
                value(v.value);
                close();
            } else {
                open("EffectReset");
                field("bus");
                value(v.bus);
                close();
            }
        },
        c);
}

}  // namespace

// Separate overloads keep a float in its own precision: 0.1f prints "0.1", while the same value
// widened to double would print "0.10000000149011612".
void append_debug_number(std::string& out, float value) { append_number(out, value); }
void append_debug_number(std::string& out, double value) { append_number(out, value); }

std::string debug_text(const EngineCommand& command) {
    std::string out;
    // The writer is a temporary that fills the string by reference and is gone before the string
    // is returned.
    DebugWriter(out).value(command);
    return out;
}

}  // namespace orrin::synth
