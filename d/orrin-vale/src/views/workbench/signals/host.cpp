/*
 * Runs the live signals window for one frame. The session's newest packet goes into the history,
 * then signals_observation rebuilds the view data from the observation and that history, and the
 * panel draws it against the current design. The slots the panel returns go back as actions: as
 * the observation target in live use, or as the selection reported for the observation during a
 * replay. Probe values are read together with the design they were taken under, since that design
 * settles their precision.
 */
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "orrin/service/playback/observation/precise.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/frame.hpp"
#include "orrin/vale/views/panels/signals/observed.hpp"
#include "orrin/vale/views/panels/sound/sound_view.hpp"
#include "orrin/vale/views/workbench/signals/live_signals.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
using views::ObservationStatus;

// The identity is the address of the compiled patch: handles to the same patch agree, but the
// number means something just while that patch lives, as a later one may get the same address.
std::uint64_t program_identity(const synth::compile::CompiledPatchHandle& program) noexcept {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&program.get()));
}

// The opposite of probe_slots, which rebuilds the slots from the probe and the track and does not
// read the kind.
service::ObservationSelection observation_selection(const views::ProbeSlots& slots) {
    service::ObservationSelection selection;
    selection.kind = static_cast<std::uint8_t>(slots.voice.kind);
    selection.track = slots.track;
    selection.probe = slots.request();
    return selection;
}

views::ProbeSlots probe_slots(const service::ObservationSelection& selection) {
    return views::observed_slots(selection.probe, selection.track);
}

// Gives nothing for a record that holds no probe answer. The record's own generation wins over the
// argument: a record marked 4 stays 4 while the session plays 5.
std::optional<views::SignalFrame> signal_frame(const synth::ObservationRecord& record, std::uint64_t generation,
                                               const synth::Patch* design) {
    const auto* answer = std::get_if<synth::ProbeObservation>(&record.content);
    if (!answer) return std::nullopt;
    views::SignalFrame frame{
        .position = record.position,
        .sample_rate = record.sample_rate,
        .oversampling = views::observed_oversampling(answer->quality),
        .generation = record.generation.value_or(generation),
        .slot = answer->slot,
        .note = answer->key,
        .note_id = answer->identified ? std::optional<std::uint64_t>(answer->note) : std::nullopt,
        .activation = answer->activation,
        .releasing = answer->releasing,
    };
    for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
        const synth::ProbeValueRow<double>& row = answer->rows[i];
        // An empty row is skipped and not closed up, so index i means the same row in the request,
        // the answer and the frame.
        if (row.kind == synth::ProbeRow::Kind::Empty) continue;
        std::optional<std::pair<double, double>> base_target;
        if (row.kind == synth::ProbeRow::Kind::Parameter) base_target = {row.base, row.effective};
        // Without a design the values count as binary64 and have no processor snapshot.
        bool binary64 = true;
        std::optional<std::uint32_t> processor_snapshot;
        if (design) {
            const service::PreciseProbeValue precise =
                service::precise_probe_value(record.selection.probe.rows[i], row, design);
            binary64 = precise.precision == service::ValuePrecision::Binary64;
            processor_snapshot = precise.processor_snapshot;
        }
        frame.values[i] = views::observed_value(row.value, base_target, binary64, processor_snapshot);
    }
    return frame;
}

namespace {

// An error outranks the state code and brings its message along; the other states have an empty
// text. A code outside the enum ends up as Off.
views::SignalsStatus status_of(const service::ObservationState& state) {
    using Kind = service::ObservationState::Kind;
    if (state.error()) return {ObservationStatus::Refused, state.error()->message()};
    switch (static_cast<Kind>(state.code())) {
        case Kind::Stopped: return {ObservationStatus::Stopped, {}};
        case Kind::Off: return {ObservationStatus::Off, {}};
        case Kind::AwaitingDesign: return {ObservationStatus::AwaitingDesign, {}};
        case Kind::AwaitingBlock: return {ObservationStatus::AwaitingBlock, {}};
        // Reported is never set by the session; it reads as observing.
        case Kind::Observing:
        case Kind::Reported: return {ObservationStatus::FrameReady, {}};
    }
    return {ObservationStatus::Off, {}};
}

views::SignalCatalog program_catalog(const synth::compile::CompiledPatchHandle& program) {
    return views::design_catalog(program->document, program_identity(program));
}

// The current program's catalog, kept while the program's modules stay the
// same, so that a settled frame lists none anew.
const views::SignalCatalog& current_program_catalog(const synth::compile::CompiledPatchHandle& program) {
    // One per thread. The returned reference stays valid, but what it refers to is replaced when a
    // different program is passed.
    thread_local views::SignalCatalog kept;
    const std::vector<synth::NodeSpec>& nodes = program->document.nodes;
    // The address alone could belong to a newer program, so module ids and kinds are compared too,
    // in order; an added or removed module makes the lists unequal.
    const bool same =
        kept.identity == program_identity(program) &&
        std::ranges::equal(kept.modules, nodes, [](const views::SignalModule& m, const synth::NodeSpec& n) {
            return m.id == n.id.value && m.kind == n.kind;
        });
    if (!same) kept = program_catalog(program);
    return kept;
}

std::uint32_t program_voices(const synth::compile::CompiledPatchHandle& program) {
    return program->document.play_mode.is_polyphonic() ? 8 : 1;
}

}  // namespace

// The output object is reused from frame to frame, so the optional parts are reset and the history
// is cleared before they are filled; otherwise a finished replay would leave its saved tracks
// behind.
void signals_observation(const service::SessionObservation& observation, const service::SignalHistory& history,
                         views::SignalsObservation& out) {
    out.status = status_of(observation.state);
    // A session that observes but has delivered no packet has no frame to show, so it is presented
    // as waiting for a block.
    if (out.status.kind == ObservationStatus::FrameReady && !observation.packet) {
        out.status = {ObservationStatus::AwaitingBlock, {}};
    }
    out.slots.reset();
    if (observation.selection && observation.selection->kind != service::ObservationSelection::kNothing) {
        out.slots = probe_slots(*observation.selection);
    }
    out.source = observation.observation_id;
    out.catalog.reset();
    out.saved.reset();
    out.frame.reset();
    if (observation.replay_source) {
        const service::ReplaySource& source = *observation.replay_source;
        views::SavedSource& saved = out.saved.emplace();
        // A replay source without a scene gives an empty track list.
        const std::size_t tracks = source.scene ? source.scene->size() : 0;
        for (std::size_t t = 0; t < tracks; ++t) {
            // The catalog of the generation that plays now, so it is the one the
            // observation's catalog names; a track without that generation keeps its scene's.
            auto program = source.patch(static_cast<std::uint8_t>(t), observation.generation);
            if (!program) program = source.patch(static_cast<std::uint8_t>(t), 0);
            // A track without a program still gets an empty entry, so the position in saved.tracks
            // stays the track number.
            saved.tracks.push_back(program ? views::SavedTrack{program_voices(*program), program_catalog(*program)}
                                           : views::SavedTrack{});
        }
        // The total is passed twice because it is the end mark for both counts, the source frames
        // and the output frames.
        if (const auto& info = observation.replay_info) {
            saved.progress =
                views::ReplayProgress{info->source_frames, info->total_frames,          info->output_frames,
                                      info->total_frames,  info->missing_output_frames, info->source_complete};
        }
        if (out.slots) {
            // Unlike the track catalogs above, this does not fall back to generation 0: without
            // the playing generation the catalog identity stays empty.
            if (const auto program = source.patch(out.slots->track, observation.generation)) {
                out.catalog = program_identity(*program);
            }
        }
    } else if (observation.compiled) {
        out.catalog = program_identity(*observation.compiled);
    }
    // The design the values were taken under: the replay's track, else the compiled one.
    std::optional<synth::compile::CompiledPatchHandle> program;
    // During a replay the live compiled design is never used as a substitute. Without slots the
    // track is unknown, so the values are read with no design.
    if (observation.replay_source && out.slots) {
        program = observation.replay_source->patch(out.slots->track, observation.generation);
    } else if (!observation.replay_source && observation.compiled) {
        program = *observation.compiled;
    }
    // Points into the patch held by the local handle, which outlives the uses below.
    const synth::Patch* design = program ? &(*program)->document : nullptr;
    if (observation.packet) out.frame = signal_frame(observation.packet->record, observation.generation, design);
    if (out.frame) out.frame->dropped = 0;
    out.history.clear();
    // Past records are read under the same design as the newest one; records without a probe
    // answer are left out, so this list can be shorter than the history.
    for (const synth::ObservationRecord& record : history.records) {
        if (auto frame = signal_frame(record, observation.generation, design)) out.history.push_back(*frame);
    }
}

void run_live_signals_panel(gui::Context& ctx, const FrameView& view, AppState& state, std::vector<AppAction>& actions,
                            gui::Rect area) {
    PanelStates& panels = state.panels;
    // The View menu's "Live signals" asks once; the window keeps its own open flag.
    if (std::exchange(state.windows.signals_open, false)) panels.live_signals.open = true;
    const service::SessionObservation& observation = view.observation;
    // Comes before signals_observation, so that the history it copies already contains this
    // frame's packet.
    if (observation.packet) {
        // A refusal empties the history; the window shows the state's text.
        static_cast<void>(service::record_observation(panels.signal_history, observation.packet->record));
    }
    signals_observation(observation, panels.signal_history, panels.signals_view);

    const bool replaying = view.snapshot.performance_replay;
    const bool midi_routed = view.midi.routing[0] != 0;
    // Outside a replay and with no MIDI routed, the track choice goes back to 0 in each frame in
    // which the panel runs.
    if (!replaying && !midi_routed) panels.live_signals.live.track = 0;

    const synth::compile::CompiledPatchHandle& program = state.edit.current().patch();
    // The workbench's selection is the graph canvas's; checked against the design as the content pass does.
    if (const auto& picked = state.panels.sound_view.graph.canvas.selected_module) state.selected_module = picked;
    // Done in each frame, also when the canvas has no selection of its own, because an edit may
    // have removed the module chosen earlier.
    state.selected_module = revalidated_selected_module(program->document, state.selected_module);
    const views::SignalCatalog& catalog = current_program_catalog(program);
    // In a replay the design is identified by the observation and not by the edited program, whose
    // address has no bearing on the saved values.
    const views::LiveSignalsContext context{
        .observation = panels.signals_view,
        .design = program->document,
        .catalog = catalog,
        .selected_module = state.selected_module,
        .area = area,
        .design_identity = replaying ? observation.observation_id : program_identity(program),
        .saved_source = replaying && observation.replay_source.has_value(),
        .in_host = false,
        .mpe_tracks = view.midi.routing[0] == 2,
        .host_selection = nullptr,
    };
    const std::optional<views::ProbeSlots> slots =
        views::live_signals_panel(ctx, context, panels.live_signals, state.elements);
    std::optional<service::ObservationSelection> selection;
    if (slots) selection = observation_selection(*slots);
    // The target is queued even when it is empty, so a panel that returns no slots clears the
    // previous one.
    if (!replaying) {
        actions.emplace_back(actions::SetObservationTarget{selection});
        return;
    }
    // A replay needs no live target, so that is cleared, and the selection travels with the id of
    // the observation it was made for.
    actions.emplace_back(actions::SetObservationTarget{std::nullopt});
    actions.emplace_back(actions::UpdateObservedStatus{observation.observation_id, selection});
}

}  // namespace orrin::vale::app
