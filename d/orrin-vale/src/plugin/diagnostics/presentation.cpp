/*
 * Turns collected render diagnostics into words and widgets. The section function decides whether
 * there is anything to show, the body reports the health state, and the event list shows the held
 * events with a button that copies their details. The text has its own path: fault_text asks
 * source_error_of, which rebuilds a synth error from the stored fault, going through
 * moment_error_of for phase faults, and takes that error's message. An event must carry a fault
 * before it gets here, since fault_of checks for one.
 */
#include "orrin/plugin/diagnostics/presentation.hpp"

#include <bit>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::plugin::diagnostics {
namespace {

namespace gui = ulvar::gui;
using synth_host::FaultCause;
using synth_host::PhaseFault;

constexpr gui::Color32 kStoppedColor{255, 128, 128, 255};
constexpr std::string_view kHealthHover =
    "Source health from the last host poll. Accepted sound edits remain committed; this is not an edit rejection.";
constexpr std::string_view kUnavailable = "Host render diagnostics unavailable";

// The render work's counters in declaration order: the source frames, the 29
// phase counters before the moment reader's, then the moment reader's three.
constexpr std::string_view kWorkNames[] = {"source_frames",
                                           "candidate_panels",
                                           "stable_panels",
                                           "boundary_panels",
                                           "component_attempts",
                                           "taylor_preparation_failures",
                                           "taylor_preflight_refinements",
                                           "taylor_completion_attempts",
                                           "taylor_completion_failures",
                                           "reader_hull_calls",
                                           "boundary_admitted_panels",
                                           "zero_components",
                                           "affine_attempts",
                                           "affine_component_attempts",
                                           "affine_admitted_intervals",
                                           "affine_harmonics",
                                           "affine_series_terms",
                                           "reader_affine_attempts",
                                           "reader_cell_pieces",
                                           "reader_cell_boundaries",
                                           "reader_affine_admitted_intervals",
                                           "reader_polynomial_attempts",
                                           "reader_polynomial_component_evaluations",
                                           "reader_polynomial_radius_evaluations",
                                           "reader_polynomial_admitted_panels",
                                           "reader_polynomial_fallbacks",
                                           "derivative_anchor_builds",
                                           "derivative_anchor_shifts",
                                           "derivative_anchor_completion_attempts",
                                           "derivative_anchor_fallbacks",
                                           "reader_moment_blocks",
                                           "reader_moment_cells",
                                           "reader_moment_fallbacks"};
// Catches a missing or extra name but not two swapped ones: render_work_debug pairs names with
// counters by index alone.
static_assert(std::size(kWorkNames) == synth_host::RenderWork::kCounters);
// Index 0 is the source frames and 1 to 29 are the phase counters, so the moment reader's three
// are 30, 31 and 32.
constexpr std::size_t kFirstMomentCounter = 30;
// This index and the next one read work.counters directly and have to match the positions in
// kWorkNames; a counter inserted at the front would shift both.
constexpr std::size_t kCandidatePanels = 1;
constexpr std::size_t kComponentAttempts = 4;

// The returned reference points into the event, so it must not outlive it.
const synth_host::RenderFault& fault_of(const RenderFaultEvent& event) {
    check(event.fault.has_value(), "validated source receipt");
    return *event.fault;
}

// Recognizes the latest event by its address, so both must come from the same snapshot; a copy
// with equal contents would be called history. The current flag matters for the latest event
// alone: an older event of the current sound is history too.
std::string_view event_label(const RenderFaultEvent& event, const RenderFaultEvent* latest, bool current) {
    if (&event != latest) return "history";
    return current ? "current sound" : "previous sound, latest failure";
}

// The cast carries the stage's number over unchanged, so both enumerations have to number their
// stages alike.
synth::PhaseReturnFailure return_failure_of(const synth_host::ReturnPoint& point) {
    return {static_cast<synth::PhaseReturnStage>(point.stage), point.lane};
}

// Rebuilds the synth error from the flat fault record. Which fields of the record are read depends
// on its kind.
synth::MomentSourceError moment_error_of(const PhaseFault& phase) {
    switch (phase.kind) {
        case PhaseFault::Kind::UnsupportedArithmetic: return synth::MomentSourceError::unsupported_arithmetic();
        case PhaseFault::Kind::LookupRateMismatch:
            // The rates are held as bit patterns. bit_cast restores the exact double, where a
            // numeric conversion would turn the pattern 0x3FF0000000000000 into about 4.6e18
            // instead of 1.0.
            return synth::MomentSourceError::lookup_rate_mismatch(std::bit_cast<double>(phase.expected_bits),
                                                                  std::bit_cast<double>(phase.actual_bits));
        case PhaseFault::Kind::Integration:
            return synth::MomentSourceError::integration_failed({phase.failure, phase.interval,
                                                                 std::bit_cast<double>(phase.begin_bits),
                                                                 std::bit_cast<double>(phase.end_bits), phase.work});
        case PhaseFault::Kind::Prefilter: return synth::MomentSourceError::prefilter(phase.interval, phase.work);
        case PhaseFault::Kind::Return:
            return synth::MomentSourceError::phase_return(return_failure_of(phase.returned), phase.work);
        case PhaseFault::Kind::Bounds: {
            // A bounds failure carries a return point of its own, so this reads
            // phase.bound.returned and not phase.returned.
            const synth::MomentBoundFailure bound{static_cast<synth::MomentBoundFailure::Kind>(phase.bound.kind),
                                                  phase.bound.interval, return_failure_of(phase.bound.returned)};
            return synth::MomentSourceError::bounds(bound, phase.work);
        }
    }
    // Reached only by a kind that matches no case above.
    return synth::MomentSourceError::unsupported_arithmetic();
}

}  // namespace

// The event's scope has to equal three revisions: the caller's current one, the installed one and
// the one admitted last. If the scope, current and installed are all number 7 but latest_admitted
// is already 8, the answer is false. It is also false when the caller has no current revision.
bool belongs_to_current_sound(const RenderFaultEvent& event, const CollectedRenderDiagnostics& snapshot,
                              std::optional<SessionRevision> current) noexcept {
    return current && event.scope == *current && event.scope == snapshot.status.installed &&
           event.scope == snapshot.status.latest_admitted;
}

// Node 3 with 128 of 512 frames completed reads "Node 3 · 128/512 frames"; a fault without a node
// starts with "Source" instead.
std::string fault_summary(const RenderFaultEvent& event) {
    const synth_host::RenderFault& fault = fault_of(event);
    std::string place = fault.node ? "Node " + std::to_string(*fault.node) : std::string("Source");
    return place + " \u00b7 " + std::to_string(event.completed) + "/" + std::to_string(event.requested) + " frames";
}

// Sorts causes into a few short phrases for the health line, while fault_text gives the full
// message. The views point at string literals, so they stay valid after the event is gone.
std::string_view cause_words(const RenderFaultEvent& event) {
    const FaultCause& cause = fault_of(event).cause;
    switch (cause.kind) {
        case FaultCause::Kind::Phase:
            if (cause.phase.kind == PhaseFault::Kind::UnsupportedArithmetic) return "unsupported arithmetic mode";
            if (cause.phase.kind == PhaseFault::Kind::Integration) {
                switch (cause.phase.failure) {
                    // The three budget failures share one phrase, as do the three below;
                    // fault_text is where the exact failure is passed on.
                    case synth_host::EnclosureFailure::WorkBudgetExceeded:
                    case synth_host::EnclosureFailure::ComponentBudgetExceeded:
                    case synth_host::EnclosureFailure::BoundaryBudgetExceeded: return "numerical work limit";
                    case synth_host::EnclosureFailure::DepthLimit:
                    case synth_host::EnclosureFailure::PrecisionFloor:
                    case synth_host::EnclosureFailure::AccuracyNotMet: return "requested precision unavailable";
                    // Leaves the inner switch only. Control then reaches the general phrase after
                    // the two ifs, not the next outer case.
                    default: break;
                }
            }
            return "numerical source failure";
        case FaultCause::Kind::WavetablePreparation: return "source preparation failed";
        case FaultCause::Kind::NonfiniteSample: return "nonfinite source output";
        case FaultCause::Kind::WorkOverflow: return "work counter overflow";
        case FaultCause::Kind::SourceRejected:
        case FaultCause::Kind::SourceProgram: return "numerical source failure";
    }
    return "numerical source failure";
}

// Phase faults go down to moment_error_of, and the other causes map straight to a synth error. A
// kind without a case is reported as SourceRejected.
synth::InstrumentSourceError source_error_of(const FaultCause& cause) {
    using Error = synth::InstrumentSourceError;
    switch (cause.kind) {
        case FaultCause::Kind::Phase: return Error::phase(moment_error_of(cause.phase));
        case FaultCause::Kind::WavetablePreparation:
            return Error::wavetable_preparation(static_cast<synth::WavetablePreparationFault>(cause.wavetable));
        case FaultCause::Kind::SourceProgram:
            return Error::source_program(static_cast<synth::SourceCallbackError>(cause.program));
        case FaultCause::Kind::NonfiniteSample: return Error::of(Error::Kind::NonfiniteSample);
        case FaultCause::Kind::WorkOverflow: return Error::of(Error::Kind::WorkOverflow);
        case FaultCause::Kind::SourceRejected: return Error::of(Error::Kind::SourceRejected);
    }
    return Error::of(Error::Kind::SourceRejected);
}

// Voice, node and lane are added in that order, each only when known. Track 1, generation 2,
// offset 64 and node 5 give "track 1 generation 2 at host offset 64: instrument render failed at
// node 5: " followed by the source error's message.
std::string fault_text(const synth_host::RenderFault& fault) {
    std::string text = "track " + std::to_string(fault.track) + " generation " + std::to_string(fault.generation) +
                       " at host offset " + std::to_string(fault.offset) + ": instrument render failed";
    if (fault.voice) text += " at voice " + std::to_string(*fault.voice);
    if (fault.node) text += " at node " + std::to_string(*fault.node);
    if (fault.lane) text += " at lane " + std::to_string(*fault.lane);
    return text + ": " + source_error_of(fault.cause).message();
}

std::string session_revision_debug(SessionRevision revision) {
    return "SessionRevision { owner: " + std::to_string(revision.owner) +
           ", number: " + std::to_string(revision.number) + " }";
}

std::string render_work_debug(const synth_host::RenderWork& work) {
    std::string text = "RenderWork { ";
    const auto field = [&](std::string_view name, const std::string& value) {
        // 13 is the length of "RenderWork { ", so the first field gets no comma before it. A
        // different opening text needs a different number here.
        if (text.size() > 13) text += ", ";
        text.append(name);
        text += ": " + value;
    };
    for (std::size_t i = 0; i < kFirstMomentCounter; ++i) field(kWorkNames[i], std::to_string(work.counters[i]));
    // The flag sits between counters 29 and 30, which is why the counters are written in two
    // loops.
    field("overflowed", work.overflowed ? "true" : "false");
    for (std::size_t i = kFirstMomentCounter; i < work.counters.size(); ++i) {
        field(kWorkNames[i], std::to_string(work.counters[i]));
    }
    return text + " }";
}

// This is the text the copy button puts on the clipboard. It holds the full set of work counters,
// of which the event list shows three.
std::string event_details(const RenderFaultEvent& event) {
    const synth_host::RenderFault& fault = fault_of(event);
    return "Render event " + std::to_string(event.ordinal) + "\nSession: " + session_revision_debug(event.scope) +
           "\nAccepted/requested: " + std::to_string(event.completed) + "/" + std::to_string(event.requested) + "\n" +
           fault_text(fault) + "\nAttempted work: " + render_work_debug(event.work);
}

// Without a snapshot there is at most one label, and that only when unavailable is set. The
// element list is optional; null means that no positions are recorded.
void render_diagnostics_section(gui::Ui& ui, const CollectedRenderDiagnostics* snapshot,
                                std::optional<SessionRevision> current, bool unavailable,
                                vale::workbench::NamedElementList* elements) {
    if (snapshot == nullptr) {
        if (unavailable) gui::label(ui, kUnavailable);
        return;
    }
    const auto& health = snapshot->health;
    // One sign is enough to draw the section, so dropped or evicted events count even when none is
    // retained. If all of these are zero or false, nothing is drawn.
    const bool report = health.ordinal != 0 || health.active || snapshot->retained != 0 || health.dropped != 0 ||
                        health.exhausted || unavailable || snapshot->evicted != 0;
    if (!report) return;
    // The id comes from the parent's id and a fixed name, so it stays the same while the
    // snapshot's contents change.
    gui::Ui group(
        ui, gui::UiBuilder{.layout = gui::Layout::top_down(), .id = gui::child_id(ui.id(), kRenderDiagnosticsElement)});
    render_diagnostics_body(group, *snapshot, current, unavailable, elements);
    ui.end_child(group);
    // The rectangle is read after the body is drawn, because it grows as widgets are added.
    if (elements) elements->record_rect(kRenderDiagnosticsElement, group.id(), group.min_rect());
}

void render_diagnostics_body(gui::Ui& ui, const CollectedRenderDiagnostics& snapshot,
                             std::optional<SessionRevision> current, bool unavailable,
                             vale::workbench::NamedElementList* elements) {
    if (unavailable) gui::label(ui, "Host render diagnostics unavailable; showing the last observation.");
    const auto& health = snapshot.health;
    if (health.active) {
        // This wording stays when health is active but no matching event is found in the snapshot;
        // otherwise the event's own summary and cause replace it.
        std::string line = "Rendering stopped \u00b7 current receipt unavailable";
        if (const RenderFaultEvent* latest = service::editor::active_render_event(snapshot)) {
            // Chooses only the opening words, so that a failure of an earlier sound is not
            // presented as one of the current sound.
            const bool here = belongs_to_current_sound(*latest, snapshot, current);
            line = std::string(here ? "Rendering stopped" : "Previous sound stopped") + ": " + fault_summary(*latest) +
                   " \u00b7 " + std::string(cause_words(*latest));
        }
        gui::Response response = gui::label(ui, line, gui::LabelOptions{.color = kStoppedColor});
        gui::on_hover_text(ui, response, kHealthHover);
        if (elements) elements->record("host-render-diagnostics:health", response);
    } else if (health.ordinal != 0) {
        // A nonzero ordinal without an active fault means that something was reported earlier.
        // With ordinal 0 there is no health line at all.
        gui::label(ui, "Source rendering recovered");
    }
    const std::string heading = "Render events (" + std::to_string(snapshot.retained) + ")";
    const auto list = [&](gui::Ui& inner) { render_event_list(inner, snapshot, current, elements); };
    if (gui::menu::inside_menu(ui)) {
        gui::menu::submenu_button(ui, heading, list);
    } else {
        // The id is fixed because the heading contains the event count. An id taken from that text
        // would change with each new event, and the header would lose its open or closed state.
        gui::CollapsingHeader(heading).id(gui::child_id(ui.id(), "render-events")).default_open(true).show(ui, list);
    }
}

void render_event_list(gui::Ui& ui, const CollectedRenderDiagnostics& snapshot, std::optional<SessionRevision> current,
                       vale::workbench::NamedElementList* elements) {
    const RenderFaultEvent* latest = service::editor::active_render_event(snapshot);
    // The cap keeps the index within the event slots even if the snapshot reports more.
    const std::uint64_t retained = std::min<std::uint64_t>(snapshot.retained, service::editor::kRenderEventSlots);
    // Counts down from the highest slot in use. The counter is unsigned, so the loop tests slot >
    // 0 and reads slot - 1: retained 3 visits 2, 1 and 0, and retained 0 visits nothing.
    for (std::uint64_t slot = retained; slot > 0; --slot) {
        // Has to stay a reference: event_label compares the event's address with latest, and a
        // copy would never match.
        const auto& held = snapshot.events[slot - 1];
        if (!held) continue;
        const RenderFaultEvent& event = *held;
        // The ordinal keeps the widget ids of different events apart, since their copy buttons all
        // carry the same text.
        ui.push_id(event.ordinal, [&](gui::Ui& group) {
            const bool here = belongs_to_current_sound(event, snapshot, current);
            gui::label(group,
                       "#" + std::to_string(event.ordinal) + ", session " + std::to_string(event.scope.number) + " (" +
                           std::string(event_label(event, latest, here)) + ") \u00b7 " + fault_summary(event),
                       gui::LabelOptions{.text_style = gui::TextStyle::Heading});
            gui::label(group, fault_text(fault_of(event)));
            gui::label(group, "Attempted source frames: " + std::to_string(event.work.counters[0]) +
                                  " \u00b7 candidates: " + std::to_string(event.work.counters[kCandidatePanels]) +
                                  " \u00b7 components: " + std::to_string(event.work.counters[kComponentAttempts]));
            // A node number refers to the sound of its own session and may name another node, or
            // none, in the present one.
            if (!here) {
                gui::label(group, "This event belongs to a different sound session; its node address is historical.");
            }
            const gui::Response copy = gui::button(group, "Copy event details");
            // The details are put together only when the button is clicked, not on each redraw.
            if (copy.clicked()) group.ctx().copy_text(event_details(event));
            if (elements) elements->record("host-render-event:" + std::to_string(event.ordinal) + ":copy", copy);
        });
    }
}

// The wording comes from the catalog the caller passes, unlike the English constants used for the
// diagnostics.
gui::Response preparing_notice(gui::Ui& ui, const ulvar::kit::Catalog& catalog) {
    return gui::label(ui, catalog.lookup(kPreparingNoticeKey));
}

}  // namespace orrin::plugin::diagnostics
