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

using json::Field;
using json::Record;
using json::Value;
using detail::expect_array;

constexpr std::array<std::string_view, 3> kPriorityNames{"last", "highest_key", "lowest_key"};
constexpr std::array<std::string_view, 2> kVelocityNames{"keep_initial", "follow_note"};
constexpr std::array<std::string_view, 2> kApplicationNames{"always", "overlap_only"};
constexpr std::array<std::string_view, 3> kGlideTags{"off", "linear", "exponential"};
constexpr std::array<std::string_view, 2> kPlayModeTags{"polyphonic", "monophonic"};

constexpr Field kAdsrFields[] = {{"attack_ms"}, {"decay_ms"}, {"sustain"}, {"release_ms"}};
constexpr Field kVoiceFields[] = {{"envelope"}, {"velocity_amount"}, {"gain"}};
constexpr Field kMonoFields[] = {{"priority"}, {"legato"}, {"velocity"}, {"glide_application"}, {"glide"}};
constexpr Field kLinearFields[] = {{"rise_semitones_per_second"}, {"fall_semitones_per_second"}};
constexpr Field kExponentialFields[] = {{"rise_ms"}, {"fall_ms"}};
constexpr Field kMonophonicFields[] = {{"config"}};
constexpr Field kMemoryFields[] = {
    {"mono", false}, {"linear_glide", false}, {"exponential_glide", false}, {"reference_hz", false}};

template <class E, std::size_t N>
Status<json::Error> read_enum(const Value& v, const std::array<std::string_view, N>& names, E& out) {
    ORRIN_ASSIGN_OR_RETURN(auto index, json::read_variant(v, names));
    out = static_cast<E>(index);
    return {};
}

Status<json::Error> read_pair(const Value& v, const Record& record, float& first, float& second) {
    return json::read_record(v, record, [&](std::size_t i, const Value& f) {
        return json::store(i == 0 ? first : second, json::read_f32(f));
    });
}

Status<json::Error> read_pair_fields(const json::Body& body, const Record& record, float& first, float& second) {
    return json::read_fields(body, record, [&](std::size_t i, const Value& f) {
        return json::store(i == 0 ? first : second, json::read_f32(f));
    });
}

void write_pair(json::Writer& w, std::span<const Field> fields, float first, float second) {
    w.key(fields[0].name);
    w.f32(first);
    w.key(fields[1].name);
    w.f32(second);
}

}  // namespace

Status<json::Error> read_voice_config(const Value& value, VoiceConfig& out) {
    VoiceConfig v;
    auto ok = json::read_record(value, {"struct VoiceConfig", kVoiceFields}, [&](std::size_t i, const Value& f) {
        switch (i) {
            case 0:
                return json::read_record(f, {"struct AdsrConfig", kAdsrFields}, [&](std::size_t k, const Value& g) {
                    float* slots[] = {&v.envelope.attack_ms, &v.envelope.decay_ms, &v.envelope.sustain,
                                      &v.envelope.release_ms};
                    return json::store(*slots[k], json::read_f32(g));
                });
            case 1: return json::store(v.velocity_amount, json::read_f32(f));
            default: return json::store(v.gain, json::read_f32(f));
        }
    });
    if (!ok) return ok;
    out = v;
    return {};
}

Status<json::Error> read_glide(const Value& value, Glide& out) {
    ORRIN_ASSIGN_OR_RETURN(auto tagged, json::read_tagged(value, "internally tagged enum Glide", kGlideTags));
    switch (tagged.variant) {
        case 0: {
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

Status<json::Error> read_mono_config(const Value& value, MonoConfig& out) {
    MonoConfig m;
    auto ok = json::read_record(value, {"struct MonoConfig", kMonoFields}, [&](std::size_t i, const Value& f) -> Status<json::Error> {
        switch (i) {
            case 0: return read_enum(f, kPriorityNames, m.priority);
            case 1: return json::store(m.legato, json::read_bool(f));
            case 2: return read_enum(f, kVelocityNames, m.velocity);
            case 3: return read_enum(f, kApplicationNames, m.glide_application);
            default: return read_glide(f, m.glide);
        }
    });
    if (!ok) return ok;
    out = m;
    return {};
}

Status<json::Error> read_play_mode(const Value& value, PlayMode& out) {
    ORRIN_ASSIGN_OR_RETURN(auto tagged, json::read_tagged(value, "internally tagged enum PlayMode", kPlayModeTags));
    if (tagged.variant == 0) {
        ORRIN_TRY(json::read_unit(tagged.body));
        out.mono.reset();
        return {};
    }
    MonoConfig m;
    auto ok = json::read_fields(tagged.body, {"struct variant PlayMode::Monophonic", kMonophonicFields},
                                [&](std::size_t, const Value& f) { return read_mono_config(f, m); });
    if (!ok) return ok;
    out.mono = m;
    return {};
}

Status<json::Error> read_control_memory(const Value& value, std::optional<ControlMemory>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    ControlMemory memory;
    auto ok = json::read_record(value, {"struct ControlMemory", kMemoryFields}, [&](std::size_t i, const Value& f) -> Status<json::Error> {
        if (f.is_null()) return {};
        switch (i) {
            case 0: {
                MonoConfig m;
                ORRIN_TRY(read_mono_config(f, m));
                memory.mono = m;
                return {};
            }
            case 1: {
                LinearGlideControls r;
                if (auto s = read_pair(f, {"struct LinearGlideControls", kLinearFields}, r.rise_semitones_per_second,
                                       r.fall_semitones_per_second);
                    !s) {
                    return s;
                }
                memory.linear_glide = r;
                return {};
            }
            case 2: {
                ExponentialGlideControls t;
                if (auto s = read_pair(f, {"struct ExponentialGlideControls", kExponentialFields}, t.rise_ms, t.fall_ms);
                    !s) {
                    return s;
                }
                memory.exponential_glide = t;
                return {};
            }
            default: return detail::read_optional_f64(f, memory.reference_hz);
        }
    });
    if (!ok) return ok;
    out = memory;
    return {};
}

void write_voice_config(json::Writer& w, const VoiceConfig& v) {
    w.begin_object();
    w.key("envelope");
    w.begin_object();
    w.key("attack_ms");
    w.f32(v.envelope.attack_ms);
    w.key("decay_ms");
    w.f32(v.envelope.decay_ms);
    w.key("sustain");
    w.f32(v.envelope.sustain);
    w.key("release_ms");
    w.f32(v.envelope.release_ms);
    w.end_object();
    w.key("velocity_amount");
    w.f32(v.velocity_amount);
    w.key("gain");
    w.f32(v.gain);
    w.end_object();
}

void write_glide(json::Writer& w, const Glide& g) {
    w.begin_object();
    w.key("type");
    if (const auto* l = std::get_if<LinearGlideControls>(&g.law)) {
        w.string("linear");
        write_pair(w, kLinearFields, l->rise_semitones_per_second, l->fall_semitones_per_second);
    } else if (const auto* e = std::get_if<ExponentialGlideControls>(&g.law)) {
        w.string("exponential");
        write_pair(w, kExponentialFields, e->rise_ms, e->fall_ms);
    } else {
        w.string("off");
    }
    w.end_object();
}

void write_mono_config(json::Writer& w, const MonoConfig& m) {
    w.begin_object();
    w.key("priority");
    w.string(kPriorityNames[static_cast<std::size_t>(m.priority)]);
    w.key("legato");
    w.boolean(m.legato);
    w.key("velocity");
    w.string(kVelocityNames[static_cast<std::size_t>(m.velocity)]);
    w.key("glide_application");
    w.string(kApplicationNames[static_cast<std::size_t>(m.glide_application)]);
    w.key("glide");
    write_glide(w, m.glide);
    w.end_object();
}

void write_play_mode(json::Writer& w, const PlayMode& mode) {
    w.begin_object();
    w.key("type");
    if (mode.mono) {
        w.string("monophonic");
        w.key("config");
        write_mono_config(w, *mode.mono);
    } else {
        w.string("polyphonic");
    }
    w.end_object();
}

void write_control_memory(json::Writer& w, const ControlMemory& m) {
    w.begin_object();
    if (m.mono) {
        w.key("mono");
        write_mono_config(w, *m.mono);
    }
    if (m.linear_glide) {
        w.key("linear_glide");
        w.begin_object();
        write_pair(w, kLinearFields, m.linear_glide->rise_semitones_per_second, m.linear_glide->fall_semitones_per_second);
        w.end_object();
    }
    if (m.exponential_glide) {
        w.key("exponential_glide");
        w.begin_object();
        write_pair(w, kExponentialFields, m.exponential_glide->rise_ms, m.exponential_glide->fall_ms);
        w.end_object();
    }
    if (m.reference_hz) {
        w.key("reference_hz");
        w.f64(*m.reference_hz);
    }
    w.end_object();
}

}  // namespace orrin::synth
