// A variation request: which parameters of which nodes to vary, within which
// bounds, how far, how many candidates, from which seed and at which rate.
// Only the record and its JSON form live here, so a preset reader can carry
// requests inside saved recipes; checking one against a sound and generating
// its candidates belong to the standalone application.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::sound_design {

using synth::ParameterKey;

struct Target {
    ParameterKey key;
    float minimum = 0.0f;  // in the parameter's plain unit
    float maximum = 0.0f;
};

// The request form this version writes and carries out; a later one is refused.
inline constexpr std::uint32_t kVariationRequestVersion = 1;

struct VariationRequest {
    std::uint32_t version = kVariationRequestVersion;
    std::uint64_t seed = 0;
    float amount = 0.0f;  // 0 keeps the current value, 1 takes the draw
    std::uint8_t candidates = 1;
    std::uint32_t sample_rate = 48'000;
    std::vector<Target> targets;  // in the user's order

    // The JSON text; "indexed parameter exceeds its bound" when a key names a
    // family member past its family, and then nothing is written. Non-finite
    // numbers are written as null.
    Result<std::string, json::Error> serialize(json::Layout layout) const;
};

// The record into `writer`; the caller has checked every key is in bound.
void write_variation_request(json::Writer& writer, const VariationRequest& request);
// Every key's parameter within its family bound, else the writer's refusal.
Status<json::Error> check_request_keys(const VariationRequest& request);

Result<VariationRequest, json::Error> read_variation_request(const json::Value& value);
Result<VariationRequest, json::Error> read_variation_request(std::string_view text);

// Bit-exact equality: the same bounds and amount bits, targets in the same order.
bool same_request(const VariationRequest& a, const VariationRequest& b) noexcept;

}  // namespace orrin::sound_design
