/*
 * Writes, reads and checks a brief and the interpretation record that wraps it with a version,
 * provider, model and two digests. Reading settles JSON shape and types, while ranges and rules
 * across fields are left to check_interpretation. A record that has been read therefore still has
 * to pass that check, together with the prompt it belongs to, before its numbers can be relied on.
 * The prompt is not stored, only its SHA-256 digest, which is how a record is matched to its text.
 */
#include "orrin/sound_design/generation/interpretation/contract.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "orrin/base/assert.hpp"
#include "orrin/base/white_space.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/sound_design/generation/source_intent/language.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"
#include "orrin/synth/project/document/sha256.hpp"
#include "sound_design/generation/term.hpp"

namespace orrin::sound_design {

namespace {

// The position of a field is the index that read_brief switches on: "partials" is 9, "physical"
// 10, and "sources", at 11, takes the default case. Inserting a field in the middle shifts the
// cases after it. The false marks a field that may be absent, which write_brief needs for the keys
// it leaves out.
constexpr json::Field kBriefFields[] = {
    {"role"},  {"family"},           {"brightness"},        {"warmth"},   {"motion"},          {"metallic"},
    {"width"}, {"attack_ms", false}, {"release_ms", false}, {"partials"}, {"physical", false}, {"sources", false},
};
constexpr json::Record kBrief{"struct Brief", kBriefFields};

constexpr json::Field kInterpretationFields[] = {
    {"version"}, {"provider"}, {"model"}, {"prompt_sha256"}, {"response_sha256"}, {"brief"},
};
constexpr json::Record kInterpretation{"struct Interpretation", kInterpretationFields};

// Raise this together with a new line in within_feature_gates, so that older versions keep
// refusing what they could not hold.
constexpr std::uint32_t kMaxInterpretationVersion = 4;

void write_f32(json::Writer& w, float value) {
    // JSON has no NaN or infinity, so null stands in for them.
    if (std::isfinite(value)) {
        w.f32(value);
    } else {
        w.null();
    }
}

void write_optional(json::Writer& w, std::optional<float> value) {
    if (value) {
        write_f32(w, *value);
    } else {
        w.null();
    }
}

Result<std::optional<float>, json::Error> read_optional_f32(const json::Value& value) {
    // Both an unset time and a non-finite one are written as null, so both come back as unset. The
    // physical intent reader differs: there null becomes NaN.
    if (value.is_null()) return std::optional<float>{};
    ORRIN_ASSIGN_OR_RETURN(const float v, json::read_f32(value));
    return std::optional<float>(v);
}

CreationError message(std::string text) { return CreationError::message(std::move(text)); }

// Accepts just the form prompt_digest produces, 32 bytes as 64 lowercase digits. Uppercase hex is
// refused, since digests are compared as text.
bool lower_hex_digest(std::string_view text) noexcept {
    return text.size() == 64 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool identity_allowed(std::string_view text) noexcept {
    // Blank text fails, but the size limit counts the untrimmed bytes, surrounding white space
    // included.
    return !trim_white_space(text).empty() && text.size() <= kMaxInterpreterIdentityBytes &&
           generation::free_of_controls(text, false);
}

// What the contract version lets the brief hold.
bool within_feature_gates(std::uint32_t version, const Brief& brief) noexcept {
    // Each line names the first version that may hold a feature: the resonant family from 4,
    // sources from 3, physical settings from 2. A version 3 record with sources passes, and the
    // same record with the resonant family fails.
    if (version < 4 && brief.family == SynthesisFamily::Resonant) return false;
    if (version < 3 && !brief.sources.empty()) return false;
    if (version < 2 && brief.physical) return false;
    return true;
}

}  // namespace

Status<json::Error> write_brief(json::Writer& w, const Brief& brief) {
    w.begin_object();
    w.key("role");
    w.string(name(brief.role));
    w.key("family");
    w.string(name(brief.family));
    const std::pair<std::string_view, float> descriptors[] = {
        {"brightness", brief.brightness}, {"warmth", brief.warmth}, {"motion", brief.motion},
        {"metallic", brief.metallic},     {"width", brief.width},
    };
    for (const auto& [key, value] : descriptors) {
        w.key(key);
        write_f32(w, value);
    }
    // The two times keep their keys even when unset, with null as the value, whereas "physical"
    // and "sources" disappear entirely when there is nothing to write.
    w.key("attack_ms");
    write_optional(w, brief.attack_ms);
    w.key("release_ms");
    write_optional(w, brief.release_ms);
    w.key("partials");
    w.unsigned_integer(brief.partials);
    if (brief.physical) {
        w.key("physical");
        write_physical_intent(w, *brief.physical);
    }
    if (!brief.sources.empty()) {
        w.key("sources");
        // A failure here returns with the object still open, so the writer then holds no complete
        // document.
        ORRIN_TRY(write_source_intents(w, brief.sources));
    }
    w.end_object();
    return {};
}

Result<Brief, json::Error> read_brief(const json::Value& value) {
    Brief brief;
    // Clears whatever a default Brief holds, so that a missing key means unset rather than the
    // default time.
    brief.attack_ms.reset();
    brief.release_ms.reset();
    ORRIN_TRY(json::read_record(value, kBrief, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: {
                ORRIN_ASSIGN_OR_RETURN(const std::size_t role, json::read_variant(v, role_names()));
                // The cast holds because read_variant searches role_names, whose index is the enum
                // value.
                brief.role = static_cast<Role>(role);
                return {};
            }
            case 1: {
                ORRIN_ASSIGN_OR_RETURN(const std::size_t family, json::read_variant(v, family_names()));
                brief.family = static_cast<SynthesisFamily>(family);
                return {};
            }
            // No range is tested on the way in: a brightness of 1.5 is stored and only
            // check_interpretation refuses it.
            case 2: return json::store(brief.brightness, json::read_f32(v));
            case 3: return json::store(brief.warmth, json::read_f32(v));
            case 4: return json::store(brief.motion, json::read_f32(v));
            case 5: return json::store(brief.metallic, json::read_f32(v));
            case 6: return json::store(brief.width, json::read_f32(v));
            case 7: return json::store(brief.attack_ms, read_optional_f32(v));
            case 8: return json::store(brief.release_ms, read_optional_f32(v));
            case 9: return json::store(brief.partials, json::read_u8(v));
            case 10:
                // An explicit null means the same as a missing key.
                if (v.is_null()) {
                    brief.physical.reset();
                    return {};
                }
                return json::store(brief.physical, read_physical_intent(v));
            default: return json::store(brief.sources, read_source_intents(v));
        }
    }));
    return brief;
}

Status<json::Error> write_interpretation(json::Writer& w, const Interpretation& interpretation) {
    w.begin_object();
    w.key("version");
    w.unsigned_integer(interpretation.version);
    w.key("provider");
    w.string(interpretation.provider);
    w.key("model");
    w.string(interpretation.model);
    w.key("prompt_sha256");
    w.string(interpretation.prompt_sha256);
    w.key("response_sha256");
    w.string(interpretation.response_sha256);
    w.key("brief");
    // The brief is the one part whose writing can fail, through its sources.
    ORRIN_TRY(write_brief(w, interpretation.brief));
    w.end_object();
    return {};
}

// Does not look at whether the version is supported: 9 is read like 4 and refused later by
// check_interpretation.
Result<Interpretation, json::Error> read_interpretation(const json::Value& value) {
    Interpretation out;
    ORRIN_TRY(
        json::read_record(value, kInterpretation, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
            switch (field) {
                case 0: return json::store(out.version, json::read_u32(v));
                case 1: return json::store(out.provider, json::read_string(v));
                case 2: return json::store(out.model, json::read_string(v));
                case 3: return json::store(out.prompt_sha256, json::read_string(v));
                case 4: return json::store(out.response_sha256, json::read_string(v));
                default: return json::store(out.brief, read_brief(v));
            }
        }));
    return out;
}

Result<Interpretation, json::Error> interpretation_from_json(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    return read_interpretation(document.root());
}

// Hashes the raw bytes without trimming or normalising, so adding one trailing space to a prompt
// gives another digest and breaks the match with a saved record.
std::string prompt_digest(std::string_view prompt) {
    const synth::Digest digest =
        synth::sha256(std::span(reinterpret_cast<const std::uint8_t*>(prompt.data()), prompt.size()));
    std::string out;
    out.reserve(64);
    // Zero padding keeps two digits per byte: 10 becomes "0a", not "a", and the result fills the
    // 64 reserved characters.
    for (const std::uint8_t byte : digest) out += fmt::format("{:02x}", byte);
    return out;
}

Status<CreationError> check_interpreted_prompt(std::string_view prompt) {
    // The limit is in bytes, so a Chinese character that takes three bytes in UTF-8 counts three
    // times.
    if (trim_white_space(prompt).empty() || prompt.size() > kMaxInterpretedPromptBytes ||
        !generation::free_of_controls(prompt, true)) {
        return fail(message(fmt::format("Description must contain 1..{} UTF-8 bytes without control characters",
                                        kMaxInterpretedPromptBytes)));
    }
    return {};
}

// Stops at the first broken rule, so the order of the tests decides which message the caller sees.
// The prompt comes first, because hashing it is pointless if it is not acceptable itself.
Status<CreationError> check_interpretation(const Interpretation& interpretation, std::string_view prompt) {
    const Brief& brief = interpretation.brief;
    ORRIN_TRY(check_interpreted_prompt(prompt));
    // Versions 0 and 5 both fail here. The digest comparison ties the record to this exact prompt,
    // and the gates share the same message.
    if (interpretation.version < 1 || interpretation.version > kMaxInterpretationVersion ||
        interpretation.prompt_sha256 != prompt_digest(prompt) || !within_feature_gates(interpretation.version, brief)) {
        return fail(message("Saved interpretation version or description differs"));
    }
    // The record carries no sample rate, so the physical and source checks are told that none is
    // available.
    if (brief.physical) ORRIN_TRY(validate_physical_intent(*brief.physical, false, 0));
    ORRIN_TRY(validate_source_intents(brief, false, 0));
    if (!identity_allowed(interpretation.provider)) return fail(message("Invalid interpretation provider identity"));
    if (!identity_allowed(interpretation.model)) return fail(message("Invalid interpretation model identity"));
    // The prompt digest already equals a freshly computed one, so this test matters for the
    // response digest. That one is checked for form alone, as the response text is not at hand.
    if (!lower_hex_digest(interpretation.prompt_sha256) || !lower_hex_digest(interpretation.response_sha256)) {
        return fail(message("Invalid interpretation content digest"));
    }
    const std::pair<std::string_view, float> descriptors[] = {
        {"brightness", brief.brightness}, {"warmth", brief.warmth}, {"motion", brief.motion},
        {"metallic", brief.metallic},     {"width", brief.width},
    };
    for (const auto& [key, value] : descriptors) {
        // Written as a negated range because comparisons with NaN are false: NaN fails here, while
        // it would slip through value < 0 || value > 1.
        if (!(value >= 0.0f && value <= 1.0f)) {
            return fail(message(fmt::format("Interpreted {} must be finite within 0..1", key)));
        }
    }
    if (brief.partials < 1 || brief.partials > 64) {
        return fail(message("Interpreted partial count must be within 1..64"));
    }
    // Zero asks nothing of the family. With metallic at 0.2, additive with 1 partial fails and
    // with 2 passes, while subtractive fails whatever its partial count.
    if (brief.metallic != 0.0f) {
        const bool fm_like = brief.family == SynthesisFamily::Fm || brief.family == SynthesisFamily::Resonant;
        const bool partial_like =
            (brief.family == SynthesisFamily::Additive || brief.family == SynthesisFamily::Spectral) &&
            brief.partials >= 2;
        if (!fm_like && !partial_like) {
            return fail(message(
                "Interpreted metallic character requires FM, resonant or at least two additive/spectral partials"));
        }
    }
    const std::pair<synth::ParameterCode, std::optional<float>> times[] = {
        {synth::ParameterCode::Attack, brief.attack_ms},
        {synth::ParameterCode::Release, brief.release_ms},
    };
    for (const auto& [code, value] : times) {
        // An unset time is valid and has no range to meet.
        if (!value) continue;
        const synth::ParameterDescriptor* d =
            synth::parameter_catalog::descriptor({synth::NodeKindCode::Envelope, 0}, code);
        // A missing entry would be a mistake in the catalog, not in the input, so it is asserted
        // instead of returned as an error.
        check(d != nullptr, "envelope times are catalogued");
        // The limits come from the envelope's catalog entry, so they follow the node if its range
        // changes.
        if (!(std::isfinite(*value) && *value >= d->minimum && *value <= d->maximum)) {
            return fail(
                message(fmt::format("Interpreted {} must be within {}..{} ms", synth::ParameterId(code).text().view(),
                                    synth::plain_number_text(d->minimum), synth::plain_number_text(d->maximum))));
        }
    }
    return {};
}

}  // namespace orrin::sound_design
