/*
 * Converts a creation request to and from JSON, checks its limits, turns it into a brief and
 * derives the numeric voicing of one candidate. Reading checks shape and types, while ranges are
 * left to validate_creation_request, which interpret_creation_request runs before it does anything
 * else. The brief comes either from an interpretation stored in the request or from parsing the
 * prompt. candidate_voicing then combines that brief with keyed draws, a value stated in the brief
 * taking precedence over a drawn one.
 */
#include "orrin/sound_design/generation/request/request.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "orrin/json/mapping.hpp"
#include "orrin/sound_design/generation/intent/parse.hpp"
#include "orrin/sound_design/generation/source_intent/language.hpp"

namespace orrin::sound_design {

namespace {

// The position in this list is the field number that the switch in read_creation_request receives,
// so the two must be reordered together. The false marks interpretation as a field that may be
// missing.
constexpr json::Field kRequestFields[] = {
    {"version"}, {"prompt"}, {"seed"}, {"candidates"}, {"sample_rate"}, {"quality"}, {"interpretation", false},
};
constexpr json::Record kRequest{"struct Request", kRequestFields};
// Indexed by the numeric value of RenderQuality when writing and cast back to it when reading, so
// the order must match the enum.
constexpr std::array<std::string_view, 3> kQualityNames = {"x1", "x2", "x4"};

constexpr std::uint32_t kMinSampleRate = 8'000;
constexpr std::uint32_t kMaxSampleRate = 384'000;
constexpr std::uint8_t kMaxCandidates = 8;

CreationError message(std::string text) { return CreationError::message(std::move(text)); }

// Times are in milliseconds and sustain is a level. candidate_voicing picks a row by the numeric
// value of the role, so the rows below have to stay in the order of that enum.
struct RoleTimes {
    float attack, decay, sustain, release, resonant_release;
};
// clang-format off
constexpr std::array<RoleTimes, kRoleCount> kRoleTimes = {{
    //  attack decay   sustain release resonant release
    {3.0f,   180.0f,  0.7f,  100.0f,  600.0f},   // bass
    {4.0f,   250.0f,  0.8f,  240.0f,  1200.0f},  // lead
    {600.0f, 1400.0f, 0.85f, 2600.0f, 4000.0f},  // pad
    {1.0f,   220.0f,  0.0f,  180.0f,  2600.0f},  // pluck
    {1.0f,   1800.0f, 0.0f,  1600.0f, 5000.0f},  // bell
    {300.0f, 900.0f,  0.8f,  1800.0f, 3200.0f},  // texture
}};
// clang-format on

}  // namespace

Status<json::Error> write_creation_request(json::Writer& w, const CreationRequest& request) {
    w.begin_object();
    w.key("version");
    w.unsigned_integer(request.version);
    w.key("prompt");
    w.string(request.prompt);
    w.key("seed");
    w.unsigned_integer(request.seed);
    w.key("candidates");
    w.unsigned_integer(request.candidates);
    w.key("sample_rate");
    w.unsigned_integer(request.sample_rate);
    w.key("quality");
    w.string(kQualityNames[static_cast<std::size_t>(request.quality)]);
    // Without an interpretation the key is left out entirely, which the reader accepts just as it
    // accepts an explicit null.
    if (request.interpretation) {
        w.key("interpretation");
        ORRIN_TRY(write_interpretation(w, *request.interpretation));
    }
    w.end_object();
    return {};
}

// A request read here can still be out of range: 200 candidates fit the 8-bit field and are
// stored, then validate_creation_request refuses them.
Result<CreationRequest, json::Error> read_creation_request(const json::Value& value) {
    CreationRequest r;
    ORRIN_TRY(json::read_record(value, kRequest, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: return json::store(r.version, json::read_u32(v));
            case 1: return json::store(r.prompt, json::read_string(v));
            case 2: return json::store(r.seed, json::read_u64(v));
            case 3: return json::store(r.candidates, json::read_u8(v));
            case 4: return json::store(r.sample_rate, json::read_u32(v));
            case 5: {
                // The variant is the index of the matching name, so "x4" gives 2, which the cast
                // turns into the quality.
                ORRIN_ASSIGN_OR_RETURN(const std::size_t quality, json::read_variant(v, kQualityNames));
                r.quality = static_cast<synth::RenderQuality>(quality);
                return {};
            }
            default:
                if (v.is_null()) {
                    r.interpretation.reset();
                    return {};
                }
                return json::store(r.interpretation, read_interpretation(v));
        }
    }));
    return r;
}

Result<CreationRequest, json::Error> creation_request_from_json(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    return read_creation_request(document.root());
}

// Stops at the first rule broken, so a request with several problems reports just the earliest one
// in this order.
Status<CreationError> validate_creation_request(const CreationRequest& request) {
    if (!creation_profile(request.version)) return fail(message("Unsupported creation version"));
    if (request.sample_rate < kMinSampleRate || request.sample_rate > kMaxSampleRate) {
        return fail(message("Sample rate must be within 8000..384000 Hz"));
    }
    if (request.candidates < 1 || request.candidates > kMaxCandidates) {
        return fail(CreationError::selection(CandidateError::Count));
    }
    // A stored interpretation changes which rule the prompt must meet: it goes through
    // check_interpreted_prompt in place of the limits for a free description.
    if (request.interpretation) {
        ORRIN_TRY(check_interpreted_prompt(request.prompt));
    } else if (!description_allowed(request.prompt)) {
        return fail(message("Description must contain 1..2048 UTF-8 bytes without control characters"));
    }
    return {};
}

// Validating first means the sample rate is already within range when the physical and source
// checks below use it as a limit.
Result<Brief, CreationError> interpret_creation_request(const CreationRequest& request) {
    ORRIN_TRY(validate_creation_request(request));
    Brief brief;
    if (request.interpretation) {
        // The stored brief is taken over only after it has been checked against the prompt it
        // claims to interpret.
        ORRIN_TRY(check_interpretation(*request.interpretation, request.prompt));
        brief = request.interpretation->brief;
    } else {
        ORRIN_ASSIGN_OR_RETURN(brief, parse_sound_intent(request.prompt));
    }
    if (brief.physical) ORRIN_TRY(validate_physical_intent(*brief.physical, true, request.sample_rate));
    // assemble_source_intents checks without a sample rate, so this pass is what applies the
    // rate-dependent ceiling to Hertz controls. It also covers briefs that come from a stored
    // interpretation.
    ORRIN_TRY(validate_source_intents(brief, true, request.sample_rate));
    return brief;
}

// Each draw has its own label, and all seven are taken up front whether or not the brief overrides
// them. With draws in 0..1, a bass without a stated attack gets 3 ms times 0.85..1.15, which is
// 2.55..3.45 ms.
CandidateVoicing candidate_voicing(const Brief& brief, DrawKey key, std::uint32_t sample_rate) {
    const float attack = generation_draw(key, "attack");
    const float release = generation_draw(key, "release");
    const float decay = generation_draw(key, "decay");
    const float cutoff = generation_draw(key, "cutoff");
    const float resonance = generation_draw(key, "resonance");
    const float motion = generation_draw(key, "motion");
    const float detune = generation_draw(key, "detune");

    // A default intent stands in when the brief has no physical part, so the reads below need no
    // second null check. The reference binds to this local or to the brief, both of which outlive
    // its use.
    const PhysicalIntent none;
    const PhysicalIntent& p = brief.physical ? *brief.physical : none;
    const RoleTimes& times = kRoleTimes[static_cast<std::size_t>(brief.role)];
    const bool resonant = brief.family == SynthesisFamily::Resonant;

    CandidateVoicing v;
    v.reference_hz = p.tuning.reference_hz;
    v.transpose_semitones = p.tuning.transpose_semitones.value_or(0.0f);
    v.fine_cents = p.tuning.fine_cents.value_or(0.0f);
    v.brief = brief;
    v.attack_ms = brief.attack_ms ? *brief.attack_ms : times.attack * creation_lerp(0.85f, 1.15f, attack);
    v.decay_ms = p.envelope.decay_ms ? *p.envelope.decay_ms : times.decay * creation_lerp(0.85f, 1.15f, decay);
    // A resonant sound holds full sustain unless the brief states one, whatever the role. A bell
    // therefore gets 1.0 here in place of its table value 0.
    v.sustain = p.envelope.sustain.value_or(resonant ? 1.0f : times.sustain);
    const float release_base = resonant ? times.resonant_release : times.release;
    v.release_ms = brief.release_ms ? *brief.release_ms : release_base * creation_lerp(0.85f, 1.15f, release);
    if (p.filter.cutoff_hz) {
        v.cutoff_hz = *p.filter.cutoff_hz;
    } else {
        const float ceiling = static_cast<float>(sample_rate) * 0.38f;
        // Brightness maps exponentially to Hertz: 0 gives 120 Hz, 0.5 about 1315 Hz and 1 gives
        // 14400 Hz. At a sample rate of 8000 the ceiling of 3040 Hz cuts this short.
        const float law = 120.0f * creation_power(120.0f, brief.brightness);
        // std::min would return a NaN first argument unchanged, so a NaN brightness is sent to the
        // ceiling explicitly.
        const float base = std::isnan(law) ? ceiling : std::min(law, ceiling);
        // The spread is applied after the ceiling, so the result can reach 1.1 * 0.38 = 0.418 of
        // the sample rate, still below half of it.
        v.cutoff_hz = base * creation_lerp(0.9f, 1.1f, cutoff);
    }
    v.resonance = p.filter.resonance ? *p.filter.resonance : creation_lerp(0.1f, 0.3f, resonance);
    v.drive_db = p.filter.drive_db ? *p.filter.drive_db : 9.0f * brief.warmth;
    v.motion_hz = p.motion_hz ? *p.motion_hz : creation_lerp(0.05f, 1.0f, motion);
    // Width scales the drawn detune, so a width of 0 gives none and a width of 0.5 with a draw of
    // 1 gives 9 cents.
    v.detune_cents = brief.width * creation_lerp(4.0f, 18.0f, detune);
    v.key_tracking = p.filter.key_tracking.value_or(0.25f);
    v.saturation = p.filter.saturation ? *p.filter.saturation : creation_lerp(0.35f, 0.75f, brief.warmth);
    v.slope_db_per_octave = p.filter.slope_db_per_octave.value_or(24.0f);
    v.output_gain_db = p.filter.output_gain_db.value_or(0.0f);
    v.passband_compensation = p.filter.passband_compensation.value_or(0.0f);
    return v;
}

}  // namespace orrin::sound_design
