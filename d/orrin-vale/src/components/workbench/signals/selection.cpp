/*
 * Keeps a choice of signals in step with the design and turns it into probe rows. A selection
 * either lists watched parameters or follows the outputs of one module; both lists live in the
 * same SignalSelection, so switching mode loses neither. update_watched_parameter drops what the
 * design no longer holds. selection_slots reads the selection without looking at the design, so it
 * relies on that pruning having run.
 */
#include "orrin/vale/workbench/signals/selection.hpp"

#include <algorithm>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"

namespace orrin::vale::workbench {

std::string message(WatchError) { return std::string(kWatchLimitText); }

synth::ProbeRequest ProbeSlots::request() const noexcept {
    synth::ProbeRequest request;
    request.voice = voice.kind;
    request.slot = voice.slot;
    request.note = voice.note;
    request.rows = slots;
    return request;
}

// Works as a toggle: an entry already watched is removed, and that counts as success too. The mode
// is set first, so it changes even when the limit refuses the entry. The search comes before the
// size check, which lets a full list still give up an entry.
Status<WatchError> add_watched_parameter(SignalSelection& selection, const WatchedParameter& entry) {
    selection.mode = SignalSelection::kWatchedParameters;
    auto& watched = selection.watched;
    if (auto found = std::find(watched.begin(), watched.end(), entry); found != watched.end()) {
        watched.erase(found);
        return {};
    }
    if (watched.size() >= kMaxSignals) return fail(WatchError::LimitReached);
    watched.push_back(entry);
    return {};
}

namespace {

std::size_t output_count(const synth::NodeSpec& node) noexcept { return node.kind.outputs().size(); }

bool design_has_parameter(const synth::Patch& design, const WatchedParameter& entry) noexcept {
    const synth::NodeSpec* node = find_module(design, entry.module);
    return node && synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node->kind),
                                                        entry.parameter) != nullptr;
}

}  // namespace

// Watched entries are pruned on each call, whichever mode is active and whether or not the module
// changed.
void update_watched_parameter(SignalSelection& selection, const synth::Patch& design, bool has_module,
                              std::uint32_t module) {
    std::erase_if(selection.watched,
                  [&](const WatchedParameter& entry) { return !design_has_parameter(design, entry); });

    // While no module is chosen, a different module number alone is not a change.
    const bool changed = selection.has_module != has_module || (has_module && selection.module != module);
    if (changed) {
        selection.has_module = has_module;
        selection.module = module;
        selection.outputs.reset();
        if (const synth::NodeSpec* node = has_module ? find_module(design, module) : nullptr) {
            // A newly chosen module starts with its first outputs selected: three outputs under a
            // higher limit give 0, 1, 2. A module the design does not hold leaves the outputs
            // unset.
            const std::size_t count = std::min(output_count(*node), kMaxSignals);
            std::vector<std::uint8_t>& outputs = selection.outputs.emplace();
            for (std::size_t i = 0; i < count; ++i) outputs.push_back(static_cast<std::uint8_t>(i));
        }
        return;
    }
    if (!selection.has_module || !selection.outputs) return;
    if (const synth::NodeSpec* node = find_module(design, selection.module)) {
        const std::size_t count = output_count(*node);
        // For an unchanged module the chosen outputs are kept, less the indices that no longer
        // exist: with two outputs left, {0, 1, 3} becomes {0, 1}. The list can become empty and
        // still be set.
        std::erase_if(*selection.outputs, [count](std::uint8_t index) { return index >= count; });
    }
}

// A returned result has at least one filled row; a disabled probe, a missing module or an empty
// list gives no value instead. Rows past the count keep their default state.
std::optional<ProbeSlots> selection_slots(const SignalSelection& selection, bool enabled) {
    if (!enabled) return std::nullopt;
    ProbeSlots result{selection.voice, {}, selection.track};
    bool filled = false;
    if (selection.parameter_mode()) {
        const std::size_t count = std::min(selection.watched.size(), kMaxSignals);
        for (std::size_t i = 0; i < count; ++i) {
            const WatchedParameter& entry = selection.watched[i];
            result.slots[i].kind = synth::ProbeRow::Kind::Parameter;
            result.slots[i].parameter = {synth::NodeId{entry.module}, entry.parameter};
            filled = true;
        }
    } else {
        if (!selection.has_module) return std::nullopt;
        if (selection.outputs) {
            const std::size_t count = std::min(selection.outputs->size(), kMaxSignals);
            for (std::size_t i = 0; i < count; ++i) {
                result.slots[i].kind = synth::ProbeRow::Kind::NodeOutput;
                result.slots[i].node = synth::NodeId{selection.module};
                result.slots[i].port = (*selection.outputs)[i];
                filled = true;
            }
        }
    }
    if (!filled) return std::nullopt;
    return result;
}

}  // namespace orrin::vale::workbench
