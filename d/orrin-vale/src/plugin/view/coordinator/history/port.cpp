/*
 * Draws one editor view from the shared coordinator and carries the page's requests back to it.
 * The port reaches the coordinator through `with`, which locks the weak controller reference and
 * runs a callable on the coordinator the editor owner holds. `ui` clears gesture state of an older
 * generation, fills the page's sources, draws, and applies the collected actions only after its
 * callable has returned, since applying them takes the coordinator again. Edits, history steps and
 * gestures go through `apply`, which records a refusal as the status text; imports, reloads and
 * watch requests take their own paths and set the status themselves.
 */
#include "orrin/plugin/view/coordinator/port.hpp"

#include <algorithm>
#include <bit>

#include "orrin/base/siphash.hpp"
#include "orrin/plugin/controller/host_gestures.hpp"
#include "orrin/plugin/controller/signals.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/plugin/import_actions/import_actions.hpp"
#include "orrin/plugin/view/coordinator/import/actions.hpp"
#include "orrin/plugin/view/coordinator/watch.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::plugin::coordinator {

namespace {

// The refusal given when the weak controller reference no longer locks.
inline constexpr std::string_view kNoController = "controller is not initialized";

view::panels::ImportSummary import_summary_of(const import::ImportState& state) {
    // The counts exist only together with a prepared candidate; until then the summary keeps its
    // default values.
    if (!state.candidate) return {};
    const import::ExposureCounts& counts = state.candidate->counts;
    return {
        .exposed = counts.exposed, .hidden = counts.hidden, .retired = counts.retired, .unused_ids = counts.unused_ids};
}

namespace wb = vale::workbench;

// A panel's control value as the host target it sets and its value at the
// width the panel keeps it in; none for a kind without a target.
struct PanelValue {
    synth_host::HostTarget target;
    actions::EditValue value;
    // Carries the bit pattern of the same value, so a commit of staged values involves no text
    // form and no further rounding.
    ed::ControlWire wire;
};
// Live drags use the target and value of the result, staged commits use its wire form; building
// both here keeps the two routes in agreement on the number for each kind.
std::optional<PanelValue> panel_value(const wb::ControlValue& v) {
    switch (v.kind) {
        case wb::ControlValue::kMacroSingle: {
            // Narrowed once, and both the value and the wire bits come from the narrowed number. A
            // panel value of 0.1 is sent as the float bits 0x3DCCCCCD here, while the double kind
            // below keeps 0x3FB999999999999A.
            const auto narrow = static_cast<float>(v.value);
            return PanelValue{synth_host::HostTarget::macro(v.index),
                              narrow,
                              {ed::ControlWire::Macro{v.index, std::bit_cast<std::uint32_t>(narrow)}}};
        }
        case wb::ControlValue::kMacroDouble:
            return PanelValue{synth_host::HostTarget::macro(v.index),
                              v.value,
                              {ed::ControlWire::Macro64{v.index, std::bit_cast<std::uint64_t>(v.value)}}};
        case wb::ControlValue::kEffectParameter: {
            const synth::EffectParameterKey key{v.index, static_cast<synth::EffectParameter>(v.parameter_key)};
            return PanelValue{synth_host::HostTarget::output_effect(key),
                              v.value,
                              {ed::ControlWire::OutputEffect{key, std::bit_cast<std::uint64_t>(v.value)}}};
        }
        // Callers treat an empty result as nothing to do: a staged value of such a kind is left
        // out of the commit and a live value is not sent.
        default: return std::nullopt;
    }
}

// Staged values commit as explicit physical control values under the
// transaction they were staged in.
HistoryCommand staged_command(wb::panel_actions::StagedValues staged, std::uint64_t session_number) {
    command::PhysicalValues values{.transaction = std::move(staged.transaction),
                                   .session_number = session_number,
                                   .label = std::move(staged.label),
                                   .values = {}};
    // The order of the staged values is kept, but the list may come out shorter: three staged
    // values of which one has no target give two wire entries.
    for (const wb::ControlValue& v : staged.values)
        if (auto converted = panel_value(v)) values.values.push_back(converted->wire);
    return values;
}

// The revision the page saw is split into owner and number, so the command names the document it
// was asked for. Only an apply step passes targets and a policy; undo and redo leave both at their
// defaults.
HistoryCommand automation_command(command::AutomationStep step, synth_host::SessionRevision revision,
                                  std::vector<synth_host::HostTarget> targets = {},
                                  std::optional<synth_host::NewTargetPolicy> policy = std::nullopt) {
    return command::Automation{
        .step = step, .document = {revision.owner, revision.number}, .targets = std::move(targets), .policy = policy};
}

// What the pane's live-signal window shows: a refusal of its own request
// first, else the pane's live-signal state.
void pane_observation(const watch::PaneView& pane, const std::optional<std::string>& refusal, std::uint64_t catalog,
                      vale::views::SignalsObservation& shown) {
    // Fills the whole observation first. The refusal is written afterwards because it has to
    // replace the status set here; in the other order the pane's own state could cover it.
    watch::pane_signals(pane, catalog, shown);
    // The window shows a host text whatever its own selection is.
    if (refusal) shown.status = {vale::views::ObservationStatus::HostUnavailable, *refusal};
}

// The registry's selection as the live-signal window's host selection: its
// parameter taps as watched parameters, else its first output tap's module
// with that module's tapped ports. None while no pane watches a source.
std::optional<vale::views::HostSelection> host_selection_of(const view::panels::WatchRegistry& registry,
                                                            const synth::Patch& patch) {
    using view::panels::WatchTap;
    if (!registry.active || !registry.selection.source) return std::nullopt;
    vale::views::HostSelection host;
    // One above the registry's revision, so revision 0 gives marker 1, and a changed revision
    // gives a changed marker.
    host.marker = registry.revision + 1;
    const auto& taps = registry.selection.taps;
    const bool parameters =
        std::ranges::any_of(taps, [](const WatchTap& t) { return t.kind == WatchTap::Kind::Parameter; });
    // A single parameter tap is enough to choose this mode, and output taps are then ignored. With
    // an output tap on node 5 and a parameter tap on node 7, only node 7's parameter is watched.
    if (parameters) {
        host.mode = wb::SignalSelection::kWatchedParameters;
        for (const WatchTap& tap : taps) {
            if (tap.kind != WatchTap::Kind::Parameter) continue;
            // A tap names its parameter by position, while the window wants the parameter's id, so
            // the node is looked up in the current patch. A tap whose node is gone, or whose
            // position is past the end (position 4 of 4 parameters), is skipped, and the watched
            // list may end up empty.
            const auto node =
                std::ranges::find_if(patch.nodes, [&](const synth::NodeSpec& n) { return n.id.value == tap.node; });
            if (node != patch.nodes.end() && tap.first < node->parameters.size())
                host.watched.push_back({tap.node, node->parameters.id_at(tap.first)});
        }
        return host;
    }
    const auto first = std::ranges::find_if(taps, [](const WatchTap& t) { return t.kind == WatchTap::Kind::Output; });
    // With neither parameter nor output taps the selection carries just its marker, which still
    // differs from having no selection at all.
    if (first == taps.end()) return host;
    host.module = first->node;
    // Ports are gathered for the first tap's module only. Output taps 5:0, 6:1 and 5:2 give module
    // 5 with ports 0 and 2.
    for (const WatchTap& tap : taps)
        if (tap.kind == WatchTap::Kind::Output && tap.node == host.module) host.outputs.push_back(tap.first);
    return host;
}

}  // namespace

// The controller is held weakly, so an open view does not keep it alive; each use has to lock it
// again and handle the case where it is gone.
CoordinatorPort::CoordinatorPort(std::weak_ptr<controller::ControllerShared> controller, std::uint64_t view_number,
                                 Now now)
    : controller_(std::move(controller)), view_number_(view_number), now_(std::move(now)) {}

// The callable's own result type is also the type of the refusal, so it must be constructible from
// an unexpected `Error`. That is why callables with nothing to report still return a `Status`. The
// strong reference is held until the callable has finished, so the controller cannot be destroyed
// under it.
template <class F>
auto CoordinatorPort::with(F&& f)
    -> decltype(f(std::declval<coordinator::ViewCoordinator&>(), std::declval<controller::ControllerShared&>())) {
    using R = decltype(f(std::declval<coordinator::ViewCoordinator&>(), std::declval<controller::ControllerShared&>()));
    auto shared = controller_.lock();
    if (!shared) return R(std::unexpected(Error(kNoController)));
    return editor_owner(*shared)->with(*shared, [&](coordinator::ViewCoordinator& c) { return f(c, *shared); });
}

// The number passed in is not used. Clearing the flag lets the next frame name this view as the
// owner in the page's context; without a controller the call does nothing.
void CoordinatorPort::attach_notification(std::uint64_t) {
    (void)with([](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        c.detached = false;
        return {};
    });
}

Status<std::string> CoordinatorPort::tick() {
    // Read before the coordinator is taken, so the tick carries the time of the call and not the
    // time at which the owner became available.
    const Instant now = now_();
    return with(
        [&](coordinator::ViewCoordinator& c, controller::ControllerShared& shared) { return c.tick(shared, now); });
}

void CoordinatorPort::frame_checks() {
    auto shared = controller_.lock();
    if (!shared) return;
    // Pairs the gesture generation with the connection number, so a new connection counts as a
    // change even when the gesture generation is the same.
    const GestureGeneration now{controller::gesture_generation(*shared), connection_number(*shared)};
    if (seen_generation_ == now) return;
    // Stored before the cleanup, so the cleanup runs once per change and not on every frame.
    seen_generation_ = now;
    // The attached flag is fixed to true here, unlike in `apply`, so ending old gestures does not
    // depend on what the attached callback answers.
    actions::ViewActions lent{*shared, *editor_owner(*shared), view_number_, gestures_, true};
    actions::end_host_gestures(lent);
    (void)with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        c.drop_pending_gesture(view_number_, false);
        return {};
    });
    // Only the state of controls being dragged is cleared. Left in place, a control would go on
    // sending values for a gesture that was just ended. The rest of the workbench state stays,
    // whereas a new document in `ui` resets all of it.
    panels::frame::WorkbenchState& w = page_.workbench;
    w.macros = {};
    w.output_effects = {};
    w.mseg = {};
    w.mseg_drawn = false;
    w.sequencer = {};
    w.sequencer_drawn = false;
    w.active_gesture.reset();
    w.gesture_follows_pointer = false;
}

void CoordinatorPort::ui(view::gui::Context& ctx) {
    frame_checks();
    // Declared outside the callable so the requested actions outlive it.
    std::vector<view::PageAction> asked;
    (void)with([&](coordinator::ViewCoordinator& c, controller::ControllerShared& shared) -> Status<Error> {
        // A new document generation starts the page's panels over; their
        // open transactions belong to the old document.
        if (seen_document_ != c.session_number) {
            // Also the session number under which `apply_panel_action` later commits staged
            // values, so it has to be current before the panels are drawn.
            seen_document_ = c.session_number;
            page_.workbench = {};
            watch_refusal_.reset();
        }
        // Must run before the sources are built, because they take pointers into the sound that
        // this call may replace.
        refresh_shown(c, shared);
        const watch::PaneView pane = watch::watch_pane_view(c, view_number_);
        status_values_ = {
            .sample_rate = c.observation ? c.observation->sample_rate : std::nullopt,
            .output_scope = c.diagnostics ? c.diagnostics->output_scope : std::nullopt,
            .watch = pane.view,
            .watch_text = std::string(pane.text),
            .live = pane.live.status,
        };
        // The window's catalog is named by the design revision it draws.
        pane_observation(pane, watch_refusal_, c.session ? c.session->edits().revision() : 0, watch_shown_);
        // Kept in a member because the sources below hold a pointer to it while the page is drawn.
        watch_selection_ = c.session ? host_selection_of(c.watch, c.session->document().state().patch) : std::nullopt;
        // Starts from the values for a page without a session; a session then supplies its own
        // revision and authoring counter.
        view::UnboundContext context = c.unbound_context({}, connection_number(shared));
        if (c.session) {
            context.session_revision = c.session->document().session;
            context.authoring_counter = c.session->edits().revision();
        }
        // A detached coordinator leaves the owner as the unbound context set it, so this view does
        // not present itself as the owner until it is attached again.
        if (!c.detached) context.owner = view_number_;
        const view::HostPageCoordinator coordinator{
            .background_task = c.import_state.preparation.running,
            .not_idle = c.pending.has_value() || c.reload_requested,
            .blocked = false,
            .unfinished_admission = c.uncertain.has_value(),
            .import_preview_open = c.import_state.open,
            .unbound = c.unbound,
            .context = context,
        };
        const view::HostEditorState editor{.has_session = c.session.has_value(),
                                           .sample_rate = status_values_.sample_rate,
                                           .editable = true,
                                           .selection = {}};
        // Holds raw pointers into the coordinator and into this port's members. They are valid
        // only while the callable runs, which is why drawing happens inside it and nothing may
        // keep the sources afterwards.
        const view::HostPageSources sources{
            .edits = c.session ? &c.session->edits() : nullptr,
            .status = c.status,
            .can_undo = c.history_available(false),
            .can_redo = c.history_available(true),
            .exposure = exposure_of(c),
            .import_stamp = c.import_state.generation,
            .import_candidate = page_candidate(c),
            .import_preparing = c.import_state.preparation.running,
            .import_message = c.import_state.message,
            .import_summary = import_summary_of(c.import_state),
            .shown_patch = shown_ ? &shown_->patch : nullptr,
            .shown_effects = shown_ ? &shown_->effects : nullptr,
            .watch = &watch_shown_,
            .watch_selection = watch_selection_ ? &*watch_selection_ : nullptr,
            .diagnostics = c.diagnostics ? &*c.diagnostics : nullptr,
            .session_revision = context.session_revision,
            .diagnostics_unavailable = c.diagnostics_unavailable,
            .output_scope = c.diagnostics && c.diagnostics->output_scope ? &*c.diagnostics->output_scope : nullptr,
        };
        view::FrameActions<view::PageAction> frame;
        view::gui::CentralPanel().show(ctx, [&](view::gui::Ui& ui) {
            view::WorkbenchPageParts parts(ui, page_, sources);
            view::host_workbench_page(parts, coordinator, panels_, editor, frame);
        });
        // Moved out and left unapplied here, since applying an action can change the very state
        // the sources point into.
        asked = std::move(frame.actions);
        return {};
    });
    // After the frame, with the coordinator back in its slot.
    for (view::PageAction& action : asked) apply_page_action(std::move(action));
}

std::optional<panels::frame::HostExposureView> CoordinatorPort::exposure_of(const coordinator::ViewCoordinator& c) {
    // Only while the editor's document is the one the processor admitted
    // and no edit of it is on its way.
    if (!c.session || !c.observation || c.pending || c.uncertain || c.reload_requested ||
        c.session->has_prepared_edit()) {
        // The held view is dropped as well as hidden, so the first frame after the edit has
        // settled builds a new one.
        exposure_.reset();
        return std::nullopt;
    }
    const ed::HostDocument& document = c.session->document();
    // The slot counts the coordinator keeps with the observation, while
    // the session, the observation and they are of one document.
    const std::optional<coordinator::HostSlotSummary> slots = c.host_slot_summary();
    if (!slots || !document.same_document(c.observation->document)) return std::nullopt;
    const bool can_undo = slots->can_undo_automation;
    const bool can_redo = slots->can_redo_automation;
    // The held view is reused until the session revision, the authoring value or either history
    // flag differs. If only `can_undo` goes from false to true, the view is still rebuilt, because
    // the flags are part of what it shows.
    if (!exposure_ || !(exposure_->revision == document.session) || !(exposure_->authoring == document.authoring) ||
        exposure_->can_undo != can_undo || exposure_->can_redo != can_redo) {
        auto made = panels::host_automation::host_exposure_view(document.state(), slots->counts, document.session,
                                                                can_undo, can_redo);
        if (!made) {
            // Nothing stays held after a failure, so the next frame tries again and does not show
            // an older document's exposure.
            exposure_.reset();
            return std::nullopt;
        }
        exposure_ = HeldExposure{document.session, document.authoring, can_undo, can_redo, std::move(*made)};
    }
    return exposure_->view;
}

// The returned pointer refers to the copy held in this port and is good until the next call, which
// may replace or drop it. Holding the copy avoids converting every row again on each frame.
const panels::sound_import::ImportCandidate* CoordinatorPort::page_candidate(const coordinator::ViewCoordinator& c) {
    const import::ImportState& state = c.import_state;
    if (!state.open || !state.candidate) {
        candidate_.reset();
        return nullptr;
    }
    // Each start makes a new generation, so one generation has one candidate.
    if (!candidate_ || candidate_->identity != state.generation)
        candidate_ = import::import_candidate_of(*state.candidate, state.generation);
    return &*candidate_;
}

void CoordinatorPort::apply_page_action(view::PageAction action) {
    namespace rq = panels::frame::requests;
    if (auto* import_action = std::get_if<panels::sound_import::ImportAction>(&action)) {
        auto shared = controller_.lock();
        // With no controller there is no coordinator to import into and none to hold a status, so
        // the action is dropped silently.
        if (!shared) return;
        import::CoordinatorImportPort port(*shared, editor_owner(*shared));
        // The import helper takes a list, so the one action is wrapped. If it reports several
        // failures, each replaces the status before it and the last one stays visible.
        std::vector<panels::sound_import::ImportAction> one{std::move(*import_action)};
        for (std::string& failure : carry_out_import_actions(one, page_.import_dialog, port))
            set_status(std::move(failure));
        return;
    }
    if (std::holds_alternative<view::ReloadFromHost>(action)) {
        if (auto reloaded = reload(); !reloaded) set_status(reloaded.error());
        return;
    }
    // Import actions and reloads have returned by now. `std::get` throws if the variant holds
    // anything other than a workbench request, so a new kind of page action needs its own branch
    // above this line.
    auto& request = std::get<panels::frame::WorkbenchRequest>(action);
    if (std::holds_alternative<rq::UndoDesignEdit>(request)) {
        (void)apply(HistoryCommand(command::Undo{}));
    } else if (std::holds_alternative<rq::RedoDesignEdit>(request)) {
        (void)apply(HistoryCommand(command::Redo{}));
    } else if (auto* edit = std::get_if<rq::DesignEdit>(&request)) {
        (void)apply(HistoryCommand(command::SoundEdits{std::move(edit->label), {std::move(edit->edit)}}));
    } else if (const auto* end = std::get_if<rq::EndGesture>(&request)) {
        (void)apply(actions::GestureEnd{end->target});
    } else if (std::holds_alternative<rq::OpenSoundImport>(request)) {
        // Opening does not pass through `apply`, so its refusal has to be put into the status
        // here.
        auto opened = with([](coordinator::ViewCoordinator& c, controller::ControllerShared&) {
            return import::open_import_action(c);
        });
        if (!opened) set_status(opened.error());
    } else if (const auto* live = std::get_if<rq::LiveSignals>(&request)) {
        watch_request(*live);
    } else if (auto* parameter = std::get_if<rq::ParameterEdit>(&request)) {
        // A drag of a host-bound parameter is a host gesture; the rest, and a
        // drag the host cannot take, a document edit.
        if (parameter->gesture && host_gesture_value(*parameter->gesture, parameter->edit.edit)) return;
        (void)apply(
            HistoryCommand(command::SoundEdits{std::move(parameter->edit.label), {std::move(parameter->edit.edit)}}));
    } else if (auto* design = std::get_if<rq::ModuleDesignEdit>(&request)) {
        (void)apply(
            HistoryCommand(command::SoundEdits{std::move(design->request.label), std::move(design->request.edits)}));
    } else if (auto* exposure = std::get_if<rq::ApplyExposure>(&request)) {
        (void)apply(automation_command(command::AutomationStep::Apply, exposure->revision, std::move(exposure->targets),
                                       exposure->policy));
    } else if (const auto* undo = std::get_if<rq::UndoExposure>(&request)) {
        (void)apply(automation_command(command::AutomationStep::Undo, undo->revision));
    } else if (const auto* redo = std::get_if<rq::RedoExposure>(&request)) {
        (void)apply(automation_command(command::AutomationStep::Redo, redo->revision));
    } else if (auto* panel = std::get_if<rq::Panel>(&request)) {
        apply_panel_action(std::move(panel->action));
    }
}

// Turns panel actions into the same commands the page requests use. Finished changes become
// history commands, while begin, live value and end become host gesture actions.
void CoordinatorPort::apply_panel_action(wb::PanelAction action) {
    namespace pa = wb::panel_actions;
    // The three edit shapes differ only in how many edits they hold and what they belong to; each
    // becomes one labelled command, so a list of four edits is submitted as a whole.
    if (auto* edit = std::get_if<pa::LabelledEdit>(&action)) {
        (void)apply(HistoryCommand(command::SoundEdits{std::move(edit->label), {std::move(edit->edit)}}));
    } else if (auto* list = std::get_if<pa::EditList>(&action)) {
        (void)apply(HistoryCommand(command::SoundEdits{std::move(list->label), std::move(list->edits)}));
    } else if (auto* one = std::get_if<pa::TransactionEdit>(&action)) {
        (void)apply(HistoryCommand(command::SoundEdits{std::move(one->label), {std::move(one->edit)}}));
    } else if (auto* staged = std::get_if<pa::StagedValues>(&action)) {
        (void)apply(staged_command(std::move(*staged), seen_document_.value_or(0)));
    } else if (const auto* begin = std::get_if<pa::BeginGesture>(&action)) {
        // A control without a host target starts no gesture. The end branch makes the same test,
        // so such a control sends neither half.
        if (auto target = panels::frame::host_target_of(begin->target)) (void)apply(actions::GestureBegin{*target});
    } else if (const auto* value = std::get_if<pa::LiveValue>(&action)) {
        if (auto converted = panel_value(value->value))
            (void)apply(actions::ParameterEdit{converted->target, converted->value});
    } else if (const auto* end = std::get_if<pa::EndGesture>(&action)) {
        if (auto target = panels::frame::host_target_of(end->target)) (void)apply(actions::GestureEnd{*target});
    } else if (std::holds_alternative<pa::Undo>(action)) {
        (void)apply(HistoryCommand(command::Undo{}));
    } else if (std::holds_alternative<pa::Redo>(action)) {
        (void)apply(HistoryCommand(command::Redo{}));
    }
}

// Returns true when the host gesture has taken the value and false when the caller should make a
// document edit of it instead, so one movement of a drag does not go both ways.
bool CoordinatorPort::host_gesture_value(const synth_host::HostTarget& target, const sound_design::SoundEdit& edit) {
    const auto value = std::visit(
        [](const auto& e) -> std::optional<actions::EditValue> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, sound_design::edits::SetParameter> ||
                          std::is_same_v<E, sound_design::edits::SetParameter64>) {
                // Only an absolute set gives a value the host can be sent. Other operations and
                // other kinds of edit produce none and fall back to the document edit.
                if (e.operation == sound_design::edits::ParameterOperation::Set) return actions::EditValue(e.value);
            }
            return std::nullopt;
        },
        edit);
    auto shared = controller_.lock();
    // The order matters: the controller pointer is tested before it is dereferenced to ask whether
    // the target is bound.
    if (!value || !shared || !controller::is_target_bound(*shared, target)) return false;
    bool open = false;
    {
        // The inner scope releases the gesture list before `apply` is called, because `apply`
        // lends the same list to the action it runs.
        auto list = gestures_.lock();
        if (!list) return false;
        open = (*list)->find(target) != nullptr;
    }
    // The first value of the drag opens the gesture at the host.
    if (!open && !apply(actions::GestureBegin{target})) return false;
    (void)apply(actions::ParameterEdit{target, *value});
    // A refused value still counts as taken: `apply` has already set the status, and returning
    // false would write the same value into the document as well.
    return true;
}

void CoordinatorPort::watch_request(const panels::frame::requests::LiveSignals& live) {
    // The controller counts this view among the watching ones only while its
    // window is open; a closed window leaves the registry at the refresh.
    if (watching_) watching_(live.open);
    auto toggled = with([&](coordinator::ViewCoordinator& c, controller::ControllerShared& shared) {
        // Static, so the reference below stays valid when there is no session; the probe is then
        // resolved against an empty patch.
        static const synth::Patch kNoPatch;
        const synth::Patch& patch = c.session ? c.session->document().state().patch : kNoPatch;
        return watch::toggle_watch(c, shared, view_number_,
                                   watch::watch_request_of(live.probe, live.open, live.changed, patch));
    });
    if (toggled) {
        // A refusal persists across frames, because `ui` lays it over the live-signal status each
        // time. It goes away on the next accepted request or when a new document arrives.
        watch_refusal_.reset();
        return;
    }
    watch_refusal_ = toggled.error();
    set_status(toggled.error());
}

void CoordinatorPort::refresh_watch_clients() {
    (void)with([](coordinator::ViewCoordinator& c, controller::ControllerShared& shared) -> Status<Error> {
        // A failed refresh ends here without touching the status, since the caller receives no
        // result.
        ORRIN_TRY(watch::refresh_watch(c, shared));
        return {};
    });
}

void CoordinatorPort::refresh_shown(const coordinator::ViewCoordinator& c, controller::ControllerShared& shared) {
    if (!c.session) {
        shown_.reset();
        return;
    }
    const sound_design::SoundDocument& current = c.session->edits().current();
    // Builds the sound with the host's current values laid over the document. This is done on each
    // call, because host values can move while the document stays the same.
    ShownSound now{controller::overlay_host_values(shared, current.patch()->document),
                   controller::overlay_host_values(shared, *current.effects())};
    // An equal result leaves the held sound in place, so its address and the rebuild count change
    // only when something visible did.
    if (shown_ && shown_->patch == now.patch && shown_->effects == now.effects) return;
    shown_ = std::move(now);
    ++shown_rebuilds_;
}

void CoordinatorPort::frame_done() {
    const Instant now = now_();
    (void)with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        c.frame_bookkeeping(now);
        return {};
    });
}

// Condenses what this view depends on into one number, so that equal states give equal
// fingerprints. Zero is returned when the controller is gone.
std::uint64_t CoordinatorPort::fingerprint() {
    auto shared = controller_.lock();
    if (!shared) return 0;
    // The view's own record, read outside the owner lock: whether the
    // controller's pump expired, its gesture generation and its model.
    SipHasher13 hash;
    hash.write_u64(shared->pump && shared->pump->expired() ? 1 : 0);
    const auto generation = controller::gesture_generation(*shared);
    // Presence is hashed before the values, so a missing generation (0) and a generation of 0 and
    // 0 (1, 0, 0) feed the hash differently.
    hash.write_u64(generation ? 1 : 0);
    if (generation) {
        hash.write_u64(generation->first);
        hash.write_u64(generation->second);
    }
    hash.write_u64(controller::model_fingerprint(*shared));
    auto made =
        with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Result<std::uint64_t, Error> {
            return c.fingerprint(view_number_);
        });
    // A coordinator that cannot be read contributes 0 and does not fail the whole fingerprint.
    hash.write_u64(made ? *made : 0);
    return hash.finish();
}

void CoordinatorPort::set_status(std::string text) {
    // The port keeps its own copy, written first because the text is moved into the coordinator
    // next. It is set even when the controller is gone and the second write does nothing.
    status = text;
    (void)with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        c.status = std::move(text);
        return {};
    });
}

Status<std::string> CoordinatorPort::reload() {
    return with([](coordinator::ViewCoordinator& c, controller::ControllerShared& shared) {
        return c.reload_from_host(connection_number(shared));
    });
}

Status<std::string> CoordinatorPort::drop_pending_gesture(std::uint64_t view, bool forced) {
    auto shared = controller_.lock();
    if (!shared) return std::unexpected(Error(kNoController));
    // Host gestures are ended before the coordinator drops its pending one, the same order as in
    // `frame_checks`. The lent actions carry this port's own view number; the `view` argument goes
    // to the coordinator alone.
    actions::ViewActions lent{*shared, *editor_owner(*shared), view_number_, gestures_, true};
    actions::end_host_gestures(lent);
    return with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        c.drop_pending_gesture(view, forced);
        return {};
    });
}

Result<bool, std::string> CoordinatorPort::history_available(bool redo) {
    return with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Result<bool, Error> {
        return c.history_available(redo);
    });
}

// A refusal reaches the caller as the result and is also left in the status by `apply`.
Status<std::string> CoordinatorPort::apply_history(bool redo) {
    HistoryCommand command = redo ? HistoryCommand(command::Redo{}) : HistoryCommand(command::Undo{});
    return apply(std::move(command));
}

// Records a refusal in the status as well as returning it, which is why the dispatchers above can
// discard the result.
Status<Error> CoordinatorPort::apply(actions::EditorAction action) {
    auto shared = controller_.lock();
    if (!shared) return std::unexpected(Error(kNoController));
    // The attached callback is asked anew for each action; a port without one counts as attached.
    actions::ViewActions lent{*shared, *editor_owner(*shared), view_number_, gestures_, attached_ ? attached_() : true};
    auto applied = actions::apply_action(lent, std::move(action));
    if (!applied) set_status(applied.error());
    return applied;
}

}  // namespace orrin::plugin::coordinator
