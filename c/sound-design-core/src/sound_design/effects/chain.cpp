#include "orrin/sound_design/effects/chain.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "orrin/base/assert.hpp"

namespace orrin::sound_design {

namespace {

constexpr std::string_view kNoStage = "choose an existing effect stage; stereo Input cannot move or be removed";

bool is_input(const fx::EffectNodeSpec& node) noexcept { return node.kind.code() == fx::EffectKindCode::Input; }

bool reads(const fx::EffectNodeSpec& node, std::uint32_t source) noexcept {
    return !node.inputs.empty() && node.inputs.front().source == source;
}

fx::EffectNodeSpec* find_node(fx::EffectDocument& document, std::uint32_t id) noexcept {
    const auto it = std::ranges::find(document.nodes, id, &fx::EffectNodeSpec::id);
    return it == document.nodes.end() ? nullptr : &*it;
}

// Points the stage's own (first) input at `source`, keeping its gain.
void relink(fx::EffectDocument& document, std::uint32_t stage, std::uint32_t source, std::string_view missing) {
    fx::EffectNodeSpec* node = find_node(document, stage);
    check(node != nullptr, missing);
    check(!node->inputs.empty(), "a projected stage has an input connection");
    node->inputs.front().source = source;
}

Result<fx::EffectDocument, AuthoringError> validated(fx::EffectDocument document) {
    const Status<EffectGraphError> verdict = document.validate();
    if (!verdict) return fail(AuthoringError::invalid(verdict.error().message()));
    return document;
}

}  // namespace

std::optional<EffectChainProjection> project_effect_chain(const fx::EffectDocument& document) {
    const auto& nodes = document.nodes;
    if (std::ranges::count_if(nodes, is_input) != 1) return std::nullopt;
    const auto input = std::ranges::find_if(nodes, is_input);
    if (!input->inputs.empty()) return std::nullopt;
    std::unordered_set<std::uint32_t> seen;
    seen.reserve(nodes.size());
    for (const fx::EffectNodeSpec& node : nodes) {
        if (!seen.insert(node.id).second) return std::nullopt;
        if (!is_input(node) && node.inputs.size() != 1) return std::nullopt;
    }
    EffectChainProjection projection{{input->id}, std::cref(document)};
    projection.stages.reserve(nodes.size());
    std::uint32_t current = input->id;
    for (;;) {
        const auto next = std::ranges::find_if(nodes, [&](const fx::EffectNodeSpec& n) { return reads(n, current); });
        if (next == nodes.end()) break;
        if (std::any_of(next + 1, nodes.end(), [&](const fx::EffectNodeSpec& n) { return reads(n, current); })) {
            return std::nullopt;
        }
        if (std::ranges::find(projection.stages, next->id) != projection.stages.end()) return std::nullopt;
        projection.stages.push_back(next->id);
        current = next->id;
    }
    if (projection.stages.size() != nodes.size() || current != document.output) return std::nullopt;
    return projection;
}

Result<std::size_t, AuthoringError> EffectChainProjection::movable_stage(std::uint32_t node) const {
    const auto it = std::ranges::find(stages, node);
    if (it == stages.end() || it == stages.begin()) return fail(AuthoringError::message(kNoStage));
    return static_cast<std::size_t>(it - stages.begin());
}

Result<fx::EffectDocument, AuthoringError> EffectChainProjection::exchange_stages(std::uint32_t dragged,
                                                                                  std::uint32_t target) const {
    ORRIN_ASSIGN_OR_RETURN(const std::size_t a, movable_stage(dragged));
    ORRIN_ASSIGN_OR_RETURN(const std::size_t b, movable_stage(target));
    check(!stages.empty(), "a serial projection includes Input");
    std::vector<std::uint32_t> order = stages;
    std::swap(order[a], order[b]);
    fx::EffectDocument copy = document.get();
    for (std::size_t k = 1; k < order.size(); ++k) {
        relink(copy, order[k], order[k - 1], "every projected stage retains its node");
    }
    copy.output = order.back();
    return validated(std::move(copy));
}

Result<fx::EffectDocument, AuthoringError> EffectChainProjection::remove_stage(std::uint32_t node) const {
    ORRIN_ASSIGN_OR_RETURN(const std::size_t p, movable_stage(node));
    const std::uint32_t previous = stages[p - 1];
    fx::EffectDocument copy = document.get();
    std::erase_if(copy.nodes, [&](const fx::EffectNodeSpec& n) { return n.id == node; });
    if (p + 1 < stages.size()) {
        relink(copy, stages[p + 1], previous, "every surviving projected stage retains its node");
    } else {
        copy.output = previous;
    }
    return validated(std::move(copy));
}

std::vector<fx::EffectBusSpec> sound_effects_setup(const SoundDocument& sound) {
    if (!sound.custom_effects()) return {};
    return fx::single_bus_setup(*sound.effects());
}

}  // namespace orrin::sound_design
