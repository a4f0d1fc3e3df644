// A creation request: a description (or a saved interpretation of it), a
// seed, how many candidates and at which rate and quality; its JSON form, its
// checks, the brief it stands for and each candidate's drawn voicing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/generation/emission/graph.hpp"
#include "orrin/sound_design/generation/interpretation/contract.hpp"

namespace orrin::sound_design {

struct CreationRequest {
    std::uint32_t version = kNewestCreationVersion;
    std::string prompt;
    std::uint64_t seed = 0;
    std::uint8_t candidates = 1;
    std::uint32_t sample_rate = 48'000;
    synth::RenderQuality quality = synth::RenderQuality::X1;
    std::optional<Interpretation> interpretation;
    friend bool operator==(const CreationRequest&, const CreationRequest&) = default;
};

using SharedCreationRequest = std::shared_ptr<const CreationRequest>;

// Keys in record order, "interpretation" left out when absent.
Status<json::Error> write_creation_request(json::Writer& writer, const CreationRequest& request);
// Strict about keys and number types; ranges are checked by validate_creation_request.
Result<CreationRequest, json::Error> read_creation_request(const json::Value& value);
Result<CreationRequest, json::Error> creation_request_from_json(std::string_view text);

// Version, rate, candidate count and prompt, in this order.
Status<CreationError> validate_creation_request(const CreationRequest& request);
// The checked request's brief: the saved interpretation's, or the prompt read
// by the text intent language; its physical and source settings checked at
// the request's rate.
Result<Brief, CreationError> interpret_creation_request(const CreationRequest& request);
// The values candidate `key.index` is emitted from; always takes its seven draws.
CandidateVoicing candidate_voicing(const Brief& brief, DrawKey key, std::uint32_t sample_rate);

}  // namespace orrin::sound_design
