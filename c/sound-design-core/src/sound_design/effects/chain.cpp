/*
 * Views an effect document as one serial chain, from its Input node to its output, and reorders or
 * shortens that chain. A single walk decides whether the document has this shape and lists the
 * stage ids in signal order. The projection holds that list with a reference to the document, so
 * the document must outlive it and stay unchanged while it is in use. Exchanging or removing a
 * stage relinks a copy, which is validated before it is returned, and the source document is left
 * alone.
 */
#include "orrin/sound_design/effects/chain.hpp"

#include <algorithm>
#include <string_view>

#include "orrin/base/assert.hpp"

namespace orrin::sound_design {

namespace {

constexpr std::string_view kNoStage = "choose an existing effect stage; stereo Input cannot move or be removed";

bool is_input(const fx::EffectNodeSpec& node) noexcept { return node.kind.code() == fx::EffectKindCode::Input; }

// Looks at the first input only, which is enough for a chain because its stages have exactly one.
// The empty test covers Input, which has none.
bool reads(const fx::EffectNodeSpec& node, std::uint32_t source) noexcept {
    return !node.inputs.empty() && node.inputs.front().source == source;
}

fx::EffectNodeSpec* find_node(fx::EffectDocument& document, std::uint32_t id) noexcept {
    const auto it = std::ranges::find(document.nodes, id, &fx::EffectNodeSpec::id);
    return it == document.nodes.end() ? nullptr : &*it;
}

// Points the stage's own (first) input at `source`, keeping its gain.
void relink(fx::EffectDocument& document, std::uint32_t stage, std::uint32_t source, std::string_view missing) {
    // A missing node or input here means the projection no longer matches the document. That
    // breaks a precondition, so it goes to check instead of coming back as an AuthoringError.
    fx::EffectNodeSpec* node = find_node(document, stage);
    check(node != nullptr, missing);
    check(!node->inputs.empty(), "a projected stage has an input connection");
    node->inputs.front().source = source;
}

// Last step of both chain edits: it passes the document on only if the graph rules accept it, and
// otherwise turns the graph error into an AuthoringError with the same message.
Result<fx::EffectDocument, AuthoringError> validated(fx::EffectDocument document) {
    const Status<EffectGraphError> verdict = document.validate();
    if (!verdict) return fail(AuthoringError::invalid(verdict.error().message()));
    return document;
}

}  // namespace

namespace {

// Walks the document's single chain from its only `input` node, handing each
// stage after Input to `stage`; false when the document is not such a chain.
// Allocates nothing, so that frames which only ask whether there is a chain
// build no list.
template <class Stage>
bool walk_effect_chain(const fx::EffectDocument& document, Stage&& stage) {
    const auto& nodes = document.nodes;
    if (std::ranges::count_if(nodes, is_input) != 1) return false;
    const auto input = std::ranges::find_if(nodes, is_input);
    if (!input->inputs.empty()) return false;
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        // Compares each id with those before it. Links are made by id, so a duplicate would make
        // the walk's choice of the next node ambiguous.
        if (std::any_of(nodes.begin(), it, [&](const fx::EffectNodeSpec& n) { return n.id == it->id; })) return false;
        if (!is_input(*it) && it->inputs.size() != 1) return false;
    }
    // With unique ids and one input each, the walk visits a node at most once;
    // the count bounds it all the same.
    std::size_t visited = 1;
    // With nodes 1 (Input), 2 reading 1 and 3 reading 2, `current` goes 1, 2, 3 and `visited` ends
    // at 3. The document is a chain if its output is 3; with output 2 it is not.
    std::uint32_t current = input->id;
    for (;;) {
        const auto next = std::ranges::find_if(nodes, [&](const fx::EffectNodeSpec& n) { return reads(n, current); });
        if (next == nodes.end()) break;
        // A second reader of the same node is a fork, which cannot be shown as one line of stages.
        if (std::any_of(next + 1, nodes.end(), [&](const fx::EffectNodeSpec& n) { return reads(n, current); })) {
            return false;
        }
        if (++visited > nodes.size()) return false;
        stage(next->id);
        current = next->id;
    }
    // The count catches nodes the walk could not reach, such as two stages that read each other.
    // `stage` may already have been called when this turns out false, so a callback's results
    // count only after a true return.
    return visited == nodes.size() && current == document.output;
}

}  // namespace

bool is_effect_chain(const fx::EffectDocument& document) {
    return walk_effect_chain(document, [](std::uint32_t) {});
}

bool effect_chain_stages(const fx::EffectDocument& document, std::vector<std::uint32_t>& stages) {
    stages.clear();
    // The first walk only tests and the second one collects. On failure `stages` is therefore
    // empty rather than holding part of a chain.
    if (!is_effect_chain(document)) return false;
    stages.push_back(std::ranges::find_if(document.nodes, is_input)->id);
    walk_effect_chain(document, [&](std::uint32_t id) { stages.push_back(id); });
    return true;
}

std::optional<EffectChainProjection> project_effect_chain(const fx::EffectDocument& document) {
    EffectChainProjection projection{{}, std::cref(document)};
    projection.stages.reserve(document.nodes.size());
    if (!effect_chain_stages(document, projection.stages)) return std::nullopt;
    return projection;
}

// Gives the position of a stage that may be moved or removed. Input sits at position 0 and is
// refused, so a successful result is at least 1 and callers may read the stage before it.
Result<std::size_t, AuthoringError> EffectChainProjection::movable_stage(std::uint32_t node) const {
    const auto it = std::ranges::find(stages, node);
    if (it == stages.end() || it == stages.begin()) return fail(AuthoringError::message(kNoStage));
    return static_cast<std::size_t>(it - stages.begin());
}

// Swaps two stages by rewriting links, not by moving nodes in storage. For stages 1, 2, 3, 4,
// exchanging 2 and 4 gives the order 1, 4, 3, 2: 4 now reads 1, 3 reads 4, 2 reads 3, and the
// output becomes 2. Naming the same stage twice keeps the order.
Result<fx::EffectDocument, AuthoringError> EffectChainProjection::exchange_stages(std::uint32_t dragged,
                                                                                  std::uint32_t target) const {
    ORRIN_ASSIGN_OR_RETURN(const std::size_t a, movable_stage(dragged));
    ORRIN_ASSIGN_OR_RETURN(const std::size_t b, movable_stage(target));
    check(!stages.empty(), "a serial projection includes Input");
    std::vector<std::uint32_t> order = stages;
    std::swap(order[a], order[b]);
    fx::EffectDocument copy = document.get();
    // Starts at 1 because Input has no input to relink.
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
    // Closes the gap: removing 2 from 1, 2, 3 makes 3 read 1, while removing the last stage, 3,
    // moves the output back to 2. The stage after it keeps its own gain.
    if (p + 1 < stages.size()) {
        relink(copy, stages[p + 1], previous, "every surviving projected stage retains its node");
    } else {
        copy.output = previous;
    }
    return validated(std::move(copy));
}

// An empty list means that the sound has no custom effects, and that test comes before the effects
// are dereferenced.
std::vector<fx::EffectBusSpec> sound_effects_setup(const SoundDocument& sound) {
    if (!sound.custom_effects()) return {};
    return fx::single_bus_setup(*sound.effects());
}

}  // namespace orrin::sound_design
