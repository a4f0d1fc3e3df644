// Creation requests pinned to one brief through a saved interpretation.
#pragma once

#include <string>

#include "orrin/sound_design/generation/request/request.hpp"

namespace orrin::sound_design::testing {

// Used for both the request prompt and its digest, which have to describe the same text.
inline constexpr std::string_view kCreatedPrompt = "created sound";

// Tests rely on these numbers; the expected damping depth, for one, is worked out from the
// brightness of 0.6. Only metallic depends on the family: 0.3 for Fm and Resonant, otherwise 0.
inline Brief created_brief(SynthesisFamily family, Role role) {
    Brief b;
    b.family = family;
    b.role = role;
    b.brightness = 0.6f;
    b.warmth = 0.4f;
    b.motion = 0.3f;
    b.metallic = family == SynthesisFamily::Fm || family == SynthesisFamily::Resonant ? 0.3f : 0.0f;
    b.width = 0.5f;
    b.partials = 8;
    return b;
}

inline CreationRequest creation_request(const Brief& brief, std::uint32_t version = 14,
                                        synth::RenderQuality quality = synth::RenderQuality::X2,
                                        std::uint8_t candidates = 2, std::uint64_t seed = 7) {
    CreationRequest r;
    r.version = version;
    r.prompt = std::string(kCreatedPrompt);
    r.seed = seed;
    r.candidates = candidates;
    r.sample_rate = 48'000;
    r.quality = quality;
    // The brief travels inside a saved interpretation. Its version matters: a recipe test sets it
    // to 3 and expects a refusal.
    Interpretation i;
    i.version = 4;
    i.provider = "provider";
    i.model = "model";
    i.prompt_sha256 = prompt_digest(kCreatedPrompt);
    i.response_sha256 = std::string(64, '0');
    i.brief = brief;
    r.interpretation = std::move(i);
    return r;
}

}  // namespace orrin::sound_design::testing
