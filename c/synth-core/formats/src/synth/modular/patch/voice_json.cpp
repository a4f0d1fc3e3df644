/*
 * Reads and writes the JSON of voice settings, glide, mono behaviour, play mode and the control
 * memory. Field tables give members an index that readers and writers share, and tag tables do the
 * same for the variants of glide and play mode. The pieces nest: play mode and control memory both
 * contain a mono config, which contains a glide. Most readers fill a local first, so that a failed
 * read does not leave a half-updated result.
 */
#include "orrin/synth/modular/patch/voice_json.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

#include "orrin/json/mapping.hpp"
#include "orrin/synth/modular/patch/selectors_json.hpp"
#include "read_support.hpp"

namespace orrin::synth {
namespace {

using detail::Keys;
using detail::read_enum;

// This and the next two tables are indexed by the numeric value of their enum when writing. Their
// order must follow the enumerators, which in turn must count up from 0 without gaps.
constexpr std::array<std::string_view, 3> kPriorityNames{"last", "highest_key", "lowest_key"};
constexpr std::array<std::string_view, 2> kVelocityNames{"keep_initial", "follow_note"};
constexpr std::array<std::string_view, 2> kApplicationNames{"always", "overlap_only"};
// Positions here are the case numbers in read_glide and the tag indexes in write_glide.
constexpr std::array<std::string_view, 3> kGlideTags{"off", "linear", "exponential"};
constexpr std::array<std::string_view, 2> kPlayModeTags{"polyphonic", "monophonic"};

constexpr Field kAdsrFields[] = {{"attack_ms"}, {"decay_ms"}, {"sustain"}, {"release_ms"}};
constexpr Field kVoiceFields[] = {{"envelope"}, {"velocity_amount"}, {"gain"}};
constexpr Field kMonoFields[] = {{"priority"}, {"legato"}, {"velocity"}, {"glide_application"}, {"glide"}};
constexpr Field kLinearFields[] = {{"rise_semitones_per_second"}, {"fall_semitones_per_second"}};
constexpr Field kExponentialFields[] = {{"rise_ms"}, {"fall_ms"}};
constexpr Field kMonophonicFields[] = {{"config"}};
// The four members are all optional, so an empty object is a valid memory in which nothing is
// remembered.
constexpr Field kMemoryFields[] = {
    {"mono", false}, {"linear_glide", false}, {"exponential_glide", false}, {"reference_hz", false}};

// Reads a record of two floats from a complete value. The first entry of the record's field table
// goes to first and the other to second, so callers must pass the references in table order.
Status<json::Error> read_pair(const Value& v, const Record& record, float& first, float& second) {
    return json::read_record(v, record, [&](std::size_t i, const Value& f) {
        return json::store(i == 0 ? first : second, json::read_f32(f));
    });
}

// Same mapping as read_pair, but for a variant whose tag has already been taken off by
// read_tagged, leaving a body where read_pair expects a value.
Status<json::Error> read_pair_fields(const json::Body& body, const Record& record, float& first, float& second) {
    return json::read_fields(body, record, [&](std::size_t i, const Value& f) {
        return json::store(i == 0 ? first : second, json::read_f32(f));
    });
}

// Writes only the two members, without braces. The caller must have an object open, which lets the
// pair sit beside a glide tag or stand alone in an object of its own.
void write_pair(json::Writer& w, std::span<const Field> fields, float first, float second) {
    const Keys key{w, fields};
    key(0).f32(first);
    key(1).f32(second);
}

}  // namespace

Status<json::Error> read_voice_config(const Value& value, VoiceConfig& out) {
    VoiceConfig v;
    auto read = json::read_record(value, {"struct VoiceConfig", kVoiceFields}, [&](std::size_t i, const Value& f) {
        switch (i) {
            case 0:
                return json::read_record(f, {"struct AdsrConfig", kAdsrFields}, [&](std::size_t k, const Value& g) {
                    // The slots must stay in the order of kAdsrFields, since k indexes both: k = 2
                    // is the member "sustain" and writes v.envelope.sustain. The static type being
                    // float throughout, a swapped entry would still compile.
                    float* slots[] = {&v.envelope.attack_ms, &v.envelope.decay_ms, &v.envelope.sustain,
                                      &v.envelope.release_ms};
                    return json::store(*slots[k], json::read_f32(g));
                });
            case 1: return json::store(v.velocity_amount, json::read_f32(f));
            default: return json::store(v.gain, json::read_f32(f));
        }
    });
    // Everything above went into v. The outcome is handed to commit with v and out, so the
    // callbacks themselves never change the caller's config.
    return detail::commit(read, v, out);
}

// Replaces out.law only after the chosen variant has been read in full; on an error the earlier
// law stays.
Status<json::Error> read_glide(const Value& value, Glide& out) {
    ORRIN_ASSIGN_OR_RETURN(auto tagged, json::read_tagged(value, "internally tagged enum Glide", kGlideTags));
    switch (tagged.variant) {
        case 0: {
            // The off variant carries no rates or times, so its body is checked as a unit.
            ORRIN_TRY(json::read_unit(tagged.body));
            out.law = GlideOff{};
            return {};
        }
        case 1: {
            LinearGlideControls r;
            auto ok = read_pair_fields(tagged.body, {"struct variant Glide::Linear", kLinearFields},
                                       r.rise_semitones_per_second, r.fall_semitones_per_second);
            if (!ok) return ok;
            out.law = r;
            return {};
        }
        // Variant 2, exponential. Its pair holds times in milliseconds, whereas the linear pair
        // holds speeds in semitones per second, so the two structs are not interchangeable
        // although both are two floats.
        default: {
            ExponentialGlideControls t;
            auto ok = read_pair_fields(tagged.body, {"struct variant Glide::Exponential", kExponentialFields},
                                       t.rise_ms, t.fall_ms);
            if (!ok) return ok;
            out.law = t;
            return {};
        }
    }
}

// Combines name lookups, a bool and a nested glide in one record. The first failing member decides
// the error, and m keeps partial values away from out.
Status<json::Error> read_mono_config(const Value& value, MonoConfig& out) {
    MonoConfig m;
    auto read = json::read_record(value, {"struct MonoConfig", kMonoFields},
                                  [&](std::size_t i, const Value& f) -> Status<json::Error> {
                                      switch (i) {
                                          case 0: return read_enum(f, kPriorityNames, m.priority);
                                          case 1: return json::store(m.legato, json::read_bool(f));
                                          case 2: return read_enum(f, kVelocityNames, m.velocity);
                                          case 3: return read_enum(f, kApplicationNames, m.glide_application);
                                          default: return read_glide(f, m.glide);
                                      }
                                  });
    return detail::commit(read, m, out);
}

Status<json::Error> read_play_mode(const Value& value, PlayMode& out) {
    ORRIN_ASSIGN_OR_RETURN(auto tagged, json::read_tagged(value, "internally tagged enum PlayMode", kPlayModeTags));
    if (tagged.variant == 0) {
        ORRIN_TRY(json::read_unit(tagged.body));
        // Polyphonic play has no flag of its own: it is an empty mono config, which is also what
        // write_play_mode tests.
        out.mono.reset();
        return {};
    }
    MonoConfig m;
    // The monophonic variant has the single field config, so the callback can ignore the index.
    auto ok = json::read_fields(tagged.body, {"struct variant PlayMode::Monophonic", kMonophonicFields},
                                [&](std::size_t, const Value& f) { return read_mono_config(f, m); });
    if (!ok) return ok;
    out.mono = m;
    return {};
}

// Null clears the memory as a whole, while an object replaces it as a whole. Members missing from
// the object are not carried over from the old content of out.
Status<json::Error> read_control_memory(const Value& value, std::optional<ControlMemory>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    ControlMemory memory;
    auto read = json::read_record(
        value, {"struct ControlMemory", kMemoryFields}, [&](std::size_t i, const Value& f) -> Status<json::Error> {
            // A null member counts the same as a missing one and leaves that part of the fresh
            // memory as it was constructed. Doing this ahead of the switch spares the nested
            // readers from seeing null.
            if (f.is_null()) return {};
            switch (i) {
                case 0: {
                    // The mono config is read into its own local because memory.mono is an
                    // optional and has no object to fill until one is assigned.
                    MonoConfig m;
                    ORRIN_TRY(read_mono_config(f, m));
                    memory.mono = m;
                    return {};
                }
                case 1: {
                    LinearGlideControls r;
                    if (auto s = read_pair(f, {"struct LinearGlideControls", kLinearFields},
                                           r.rise_semitones_per_second, r.fall_semitones_per_second);
                        !s) {
                        return s;
                    }
                    memory.linear_glide = r;
                    return {};
                }
                case 2: {
                    ExponentialGlideControls t;
                    if (auto s =
                            read_pair(f, {"struct ExponentialGlideControls", kExponentialFields}, t.rise_ms, t.fall_ms);
                        !s) {
                        return s;
                    }
                    memory.exponential_glide = t;
                    return {};
                }
                default: return detail::read_optional_f64(f, memory.reference_hz);
            }
        });
    // The assignment depends on the whole record. If linear_glide reads well but exponential_glide
    // fails, the good part is dropped with memory and out stays as it was.
    if (read) out = memory;
    return read;
}

void write_adsr_config(json::Writer& w, const AdsrConfig& envelope) {
    const Keys adsr{w, kAdsrFields};
    w.begin_object();
    adsr(0).f32(envelope.attack_ms);
    adsr(1).f32(envelope.decay_ms);
    adsr(2).f32(envelope.sustain);
    adsr(3).f32(envelope.release_ms);
    w.end_object();
}

void write_voice_config(json::Writer& w, const VoiceConfig& v) {
    const Keys key{w, kVoiceFields};
    w.begin_object();
    // key(0) writes the member name and yields the writer, so the envelope object becomes the
    // value of that member.
    write_adsr_config(key(0), v.envelope);
    key(1).f32(v.velocity_amount);
    key(2).f32(v.gain);
    w.end_object();
}

// The tag and the pair share one object, giving for example a type of linear next to its two
// speeds. A law that is neither linear nor exponential is written as off, with the tag alone.
void write_glide(json::Writer& w, const Glide& g) {
    if (const auto* l = std::get_if<LinearGlideControls>(&g.law)) {
        detail::begin_tagged(w, kGlideTags[1]);
        write_pair(w, kLinearFields, l->rise_semitones_per_second, l->fall_semitones_per_second);
    } else if (const auto* e = std::get_if<ExponentialGlideControls>(&g.law)) {
        detail::begin_tagged(w, kGlideTags[2]);
        write_pair(w, kExponentialFields, e->rise_ms, e->fall_ms);
    } else {
        detail::begin_tagged(w, kGlideTags[0]);
    }
    w.end_object();
}

void write_mono_config(json::Writer& w, const MonoConfig& m) {
    const Keys key{w, kMonoFields};
    w.begin_object();
    // The enum value is used directly as an index with no range check, so m must hold declared
    // enumerators. A new enumerator needs its name added to the table first.
    key(0).string(kPriorityNames[static_cast<std::size_t>(m.priority)]);
    key(1).boolean(m.legato);
    key(2).string(kVelocityNames[static_cast<std::size_t>(m.velocity)]);
    key(3).string(kApplicationNames[static_cast<std::size_t>(m.glide_application)]);
    write_glide(key(4), m.glide);
    w.end_object();
}

void write_play_mode(json::Writer& w, const PlayMode& mode) {
    // An engaged mono config selects index 1, monophonic, and an empty one index 0. The config is
    // then nested under its own key instead of being merged with the tag.
    detail::begin_tagged(w, kPlayModeTags[mode.mono ? 1 : 0]);
    if (mode.mono) write_mono_config(Keys{w, kMonophonicFields}(0), *mode.mono);
    w.end_object();
}

// Takes a memory that exists; writing null for an empty optional is up to the caller. Empty parts
// are left out, so a memory with nothing set becomes {}, which read_control_memory accepts.
void write_control_memory(json::Writer& w, const ControlMemory& m) {
    const Keys key{w, kMemoryFields};
    w.begin_object();
    if (m.mono) write_mono_config(key(0), *m.mono);
    if (m.linear_glide) {
        key(1).begin_object();
        // The object has to be opened and closed around this call, because write_pair adds members
        // only.
        write_pair(w, kLinearFields, m.linear_glide->rise_semitones_per_second,
                   m.linear_glide->fall_semitones_per_second);
        w.end_object();
    }
    if (m.exponential_glide) {
        key(2).begin_object();
        write_pair(w, kExponentialFields, m.exponential_glide->rise_ms, m.exponential_glide->fall_ms);
        w.end_object();
    }
    if (m.reference_hz) key(3).f64(*m.reference_hz);
    w.end_object();
}

}  // namespace orrin::synth
