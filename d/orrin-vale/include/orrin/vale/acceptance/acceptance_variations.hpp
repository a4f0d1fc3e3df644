// The variations acceptance: a headless editor fills the variations window,
// generates, previews, exports and applies a candidate, and a second process
// regenerates the same candidates from the stored baseline and request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/views/inspector/control_laws.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kVariationSeedText = "18446744073709551615";
inline constexpr std::uint64_t kVariationSeed = 18'446'744'073'709'551'615u;
inline constexpr std::string_view kVariationAmountText = "0.625";
inline constexpr std::string_view kVariationCountText = "3";
inline constexpr std::uint64_t kVariationSelected = 2;

// One parameter the generator is let move, as the create record lists it.
struct VariationTargetChoice {
    std::uint32_t node = 0;
    std::string parameter;  // canonical name
    views::ParameterBits before;
    bool integer = false;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

struct VariationTargetSet {
    std::uint64_t node_controls = 0;
    std::vector<VariationTargetChoice> targets;  // the first, then the second
};

// A record with nested values, written by `body` once per layout: pretty to
// `path`, then compact and one line feed to the output.
using RecordBody = std::function<void(json::Writer&)>;
AcceptanceStatus publish_record_body(const std::filesystem::path& path, const RecordBody& body);

// The node with the most catalog parameters (the later of equals) and its two
// targets with their ranges at `rate`; `no_node` when the patch has no nodes.
// A range that is empty or not finite at the rate (a frequency whose value
// lies above the rate's limit) is refused with a text naming the parameter,
// its module and the rate.
Result<VariationTargetSet, service::BoxedError> choose_variation_targets(const synth::Patch& patch, std::uint32_t rate,
                                                                         std::string_view no_node = "no module");

// Types seed, count and amount and picks both targets with their ranges;
// the variations window must be open.
AcceptanceStatus fill_variation_form(AcceptanceUi& driver, const synth::Patch& patch, std::uint32_t rate);

AcceptanceStatus variations_acceptance_create(const std::filesystem::path& dir, std::string_view fixture,
                                              std::uint32_t rate, std::string_view quality);
AcceptanceStatus variations_acceptance_replay(const std::filesystem::path& dir);

}  // namespace orrin::vale::app
