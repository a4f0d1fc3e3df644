/*
 * Holds the logic behind the live signals view, apart from its drawing. A design is reduced to a
 * catalog of modules, and selections made in the view or received from the host are checked
 * against it, so that they name only modules, ports and parameters the catalog knows. The text
 * functions describe voices, frames and observation states. live_signals_display finally decides
 * whether an observation can be shown or which message stands in its place.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "orrin/base/format.hpp"

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::views {

namespace gui = ulvar::gui;
namespace catalog_lookup = synth::parameter_catalog;

// The pointer leads into the modules list and becomes invalid when that list changes. An unknown
// id gives null.
const SignalModule* SignalCatalog::find(std::uint32_t id) const noexcept {
    const auto found = std::ranges::find(modules, id, &SignalModule::id);
    return found == modules.end() ? nullptr : &*found;
}

// Modules keep the order of the design's nodes, which matters because correct_selection falls back
// to the first one.
SignalCatalog design_catalog(const synth::Patch& design, std::uint64_t identity) {
    SignalCatalog out{identity, {}};
    out.modules.reserve(design.nodes.size());
    for (const synth::NodeSpec& node : design.nodes) out.modules.push_back({node.id.value, node.kind});
    return out;
}

// ---- Selection ----

bool is_watched(const LiveSignalsState& state, std::uint32_t node, synth::ParameterId parameter) noexcept {
    return std::ranges::find(state.live.watched, WatchedParameter{node, parameter}) != state.live.watched.end();
}

// Returns whether the selected slots really changed, by comparing them before and after; success
// of the call in between is not enough. The filter is set before the first reading, so it cannot
// count as a change. A refused request leaves its message in the notice, and a successful one
// clears any older message.
bool watch_parameter(LiveSignalsState& state, std::uint32_t node, synth::ParameterId parameter) {
    state.open = true;
    state.frozen.reset();
    state.live.filter = std::string(parameter.text().view());
    const auto before = workbench::selection_slots(state.live, true);
    const auto toggled = workbench::add_watched_parameter(state.live, {node, parameter});
    state.notice = toggled ? std::string() : workbench::message(toggled.error());
    const bool changed = workbench::selection_slots(state.live, true) != before;
    if (changed) state.user_changed = true;
    return changed;
}

// Gives the port indices from 0 upwards, at most kMaxSignals of them. A kind with two outputs
// gives {0, 1} if the limit allows, and one without outputs gives an empty list.
std::vector<std::uint8_t> first_outputs(const synth::NodeKind& kind) {
    const std::size_t count = std::min(kind.outputs().size(), workbench::kMaxSignals);
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(i);
    return out;
}

namespace {

// Knowing the module is not enough: the parameter must also be described for that module's kind.
bool catalog_has_parameter(const SignalCatalog& catalog, const WatchedParameter& entry) noexcept {
    const SignalModule* module = catalog.find(entry.module);
    return module && catalog_lookup::descriptor(catalog_lookup::key_of(module->kind), entry.parameter) != nullptr;
}

void keep_ports_of(std::vector<std::uint8_t>& outputs, const synth::NodeKind& kind) {
    const std::size_t count = kind.outputs().size();
    // Indices start at 0, so with two outputs {0, 1, 3} becomes {0, 1}.
    std::erase_if(outputs, [count](std::uint8_t index) { return index >= count; });
}

}  // namespace

// Track and voice are taken over unchecked, the rest only as far as the catalog confirms it. Each
// mode replaces only its own part: a watched list from the host leaves the module and outputs
// alone, and a module selection leaves the watched list alone.
void take_host_selection(SignalSelection& selection, const HostSelection& host, const SignalCatalog& catalog) {
    selection.track = host.track;
    selection.voice = host.voice;
    if (host.mode == SignalSelection::kWatchedParameters) {
        selection.mode = SignalSelection::kWatchedParameters;
        selection.watched.clear();
        for (const WatchedParameter& entry : host.watched) {
            // The limit counts accepted entries, so repeated or unknown ones do not use up a
            // place.
            if (selection.watched.size() == workbench::kMaxSignals) break;
            const bool repeated = std::ranges::find(selection.watched, entry) != selection.watched.end();
            if (!repeated && catalog_has_parameter(catalog, entry)) selection.watched.push_back(entry);
        }
        selection.filter =
            selection.watched.empty() ? std::string() : std::string(selection.watched.front().parameter.text().view());
        return;
    }
    selection.mode = SignalSelection::kModuleOutputs;
    const SignalModule* module = catalog.find(host.module);
    if (!module) {
        selection.has_module = false;
        selection.outputs.reset();
        return;
    }
    selection.has_module = true;
    selection.module = host.module;
    std::vector<std::uint8_t> outputs;
    for (const std::uint8_t port : host.outputs) {
        if (outputs.size() == workbench::kMaxSignals) break;
        if (port < module->kind.outputs().size() && std::ranges::find(outputs, port) == outputs.end()) {
            outputs.push_back(port);
        }
    }
    // Sorted only after the limit has been applied, so the host's order decides which ports are
    // kept when there are too many. For four outputs, {3, 1, 3, 9} becomes {1, 3}: the repeat and
    // the port out of range are dropped.
    std::ranges::sort(outputs);
    // If no port from the host is usable, the module shows its first outputs and not an empty
    // selection.
    selection.outputs = outputs.empty() ? first_outputs(module->kind) : std::move(outputs);
}

// Fits an existing selection to a catalog that may have changed. Watched parameters are filtered
// in every case, before the early returns. A missing module is replaced by the first one with its
// default outputs, while a module that is still present only loses ports it no longer has.
void correct_selection(SignalSelection& selection, const SignalCatalog& catalog) {
    std::erase_if(selection.watched,
                  [&](const WatchedParameter& entry) { return !catalog_has_parameter(catalog, entry); });
    if (catalog.modules.empty()) {
        selection.has_module = false;
        selection.outputs.reset();
        return;
    }
    const SignalModule* shown = selection.has_module ? catalog.find(selection.module) : nullptr;
    if (!shown) {
        shown = &catalog.modules.front();
        selection.has_module = true;
        selection.module = shown->id;
        selection.outputs = first_outputs(shown->kind);
        return;
    }
    // An unset list becomes an empty one and is not filled with defaults, so a known module may
    // end up with no outputs selected.
    if (!selection.outputs) selection.outputs.emplace();
    keep_ports_of(*selection.outputs, shown->kind);
}

// ---- Texts ----

namespace {

void voice_source_label_into(std::string& out, std::uint8_t slot, std::uint8_t note,
                             std::optional<std::uint64_t> note_id, std::uint64_t activation) {
    // Clears the buffer first, so text that callers want to add has to come after this call. Slot
    // 2, note 60, id 7 and activation 3 give "Slot 2 · note 60 · identity Some(NoteId(7)) ·
    // activation 3".
    out.clear();
    fmt::format_to(std::back_inserter(out), "Slot {} \u00b7 note {} \u00b7 identity ", slot, note);
    if (note_id) {
        fmt::format_to(std::back_inserter(out), "Some(NoteId({}))", *note_id);
    } else {
        out += "None";
    }
    fmt::format_to(std::back_inserter(out), " \u00b7 activation {}", activation);
}

}  // namespace

std::string voice_source_label(std::uint8_t slot, std::uint8_t note, std::optional<std::uint64_t> note_id,
                               std::uint64_t activation) {
    std::string out;
    voice_source_label_into(out, slot, note, note_id, activation);
    return out;
}

void frame_heading_into(std::string& out, const SignalFrame& frame) {
    // Only 2 and 4 are shown as they are; any other value, such as 0 or 3, reads as X1.
    const unsigned factor = frame.oversampling == 2 || frame.oversampling == 4 ? frame.oversampling : 1;
    out.clear();
    fmt::format_to(std::back_inserter(out), "{} Hz \u00b7 X{} \u00b7 source frame {} \u00b7 generation {}",
                   workbench::format_compact_number(frame.sample_rate, true), factor, frame.position, frame.generation);
}

void frame_voice_line_into(std::string& out, const SignalFrame& frame) {
    voice_source_label_into(out, frame.slot, frame.note, frame.note_id, frame.activation);
    if (frame.releasing) out += " \u00b7 releasing";
    fmt::format_to(std::back_inserter(out), " \u00b7 dropped {}", frame.dropped);
}

// The result may be a view into status.text, so the status must outlive it; callers here copy it
// into a string. A refusal without text gives an empty result, whereas an unavailable host falls
// back to a fixed text even when its own text is present but empty.
std::string_view status_text(const SignalsStatus& status) {
    switch (status.kind) {
        case ObservationStatus::Stopped: return kStoppedText;
        case ObservationStatus::Off: return "Observation is off.";
        case ObservationStatus::AwaitingDesign: return "Waiting for the design to be accepted by the audio engine.";
        case ObservationStatus::AwaitingBlock: return kAwaitingBlockText;
        case ObservationStatus::Refused: return status.text ? std::string_view(*status.text) : std::string_view();
        case ObservationStatus::HostUnavailable:
            return status.text && !status.text->empty() ? std::string_view(*status.text) : kHostUnavailableText;
        case ObservationStatus::AwaitingHostStop: return "Waiting for the host to stop observations.";
        case ObservationStatus::FrameReady: break;
    }
    return {};
}

namespace {

std::string stopped_text(bool in_host) { return std::string(in_host ? kHostStoppedText : kStoppedText); }

}  // namespace

// The result holds either a pointer to the observation to draw or a message. The pointer leads to
// the live or the frozen observation passed in, so that one must outlive the result. Missing slots
// and an unavailable host are settled first and win even over a frozen observation.
SignalsDisplay live_signals_display(const DisplayInputs& in) {
    const SignalsObservation& live = in.observation;
    // A host still stopping what the window no longer asks for says so.
    if (!in.slots && live.status.kind == ObservationStatus::AwaitingHostStop)
        return {nullptr, std::string(status_text(live.status))};
    if (!in.slots) return {nullptr, std::string(kNoSlotsText)};
    if (live.status.kind == ObservationStatus::HostUnavailable) return {nullptr, std::string(status_text(live.status))};
    // An observation counts only if it was made for the slots and catalog wanted now; otherwise
    // values of an earlier selection would appear under the new one. A stopped observation is let
    // through regardless, so that its stopped text or a frozen frame can still be shown.
    const bool belongs = live.slots == in.slots && live.catalog == in.catalog;
    if (belongs || live.status.kind == ObservationStatus::Stopped) {
        const SignalsObservation& used = in.frozen ? *in.frozen : live;
        const ObservationStatus kind = used.status.kind;
        if (used.catalog) {
            if (kind == ObservationStatus::FrameReady && used.frame) return {&used, {}};
            // A ready state without a frame is treated as still waiting, so a returned pointer
            // always comes with a frame.
            if (kind == ObservationStatus::FrameReady) return {nullptr, std::string(kAwaitingBlockText)};
            if (kind == ObservationStatus::Stopped) return {nullptr, stopped_text(in.in_host)};
            return {nullptr, std::string(status_text(used.status))};
        }
        // Without a catalog only the stopped and refused states keep their own texts; the others
        // give the completed or waiting text, depending on saved_complete.
        if (kind == ObservationStatus::Stopped) return {nullptr, stopped_text(in.in_host)};
        if (kind == ObservationStatus::Refused) return {nullptr, std::string(status_text(used.status))};
        return {nullptr, std::string(in.saved_complete ? kSourceCompleteText : kAwaitingBlockText)};
    }
    return {nullptr, std::string(in.saved_complete ? kSourceCompleteText : kAwaitingSelectionText)};
}

}  // namespace orrin::vale::views
