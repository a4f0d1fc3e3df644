/*
 * Keeps the controller and the processor in step with what the watch panes want to observe, and
 * turns the answers into what each pane shows. Toggles and ticks change the registry in c.watch
 * and publish it as an intent; live_signal_step reads that intent back, sends one request at a
 * time and stores the answer in c.live_signals and c.live_snapshot. watch_pane_view and
 * pane_signals then read those two without changing them. Because the intent is compared by value,
 * a changed selection throws away the stream gathered for the former one.
 */
#include "orrin/plugin/view/coordinator/watch.hpp"

#include <algorithm>
#include <bit>
#include <memory>

#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/vale/views/panels/signals/observed.hpp"

namespace orrin::plugin::coordinator::watch {

namespace {

using view::panels::WatchTap;

// The pointer leads into patch.nodes, so it holds only while the patch is alive and its nodes stay
// put; null means no node has this number.
const synth::NodeSpec* node_of(const synth::Patch& patch, std::uint32_t node) {
    const auto found = std::find_if(patch.nodes.begin(), patch.nodes.end(),
                                    [&](const synth::NodeSpec& spec) { return spec.id.value == node; });
    return found == patch.nodes.end() ? nullptr : &*found;
}

// The index is a position in the node's parameter list, not a parameter identifier; with three
// parameters 0 to 2 pass and 3 fails.
bool has_parameter(const synth::Patch& patch, std::uint32_t node, std::uint8_t index) {
    const synth::NodeSpec* spec = node_of(patch, node);
    return spec != nullptr && index < spec->parameters.size();
}

bool has_output(const synth::Patch& patch, std::uint32_t node, std::uint8_t port) {
    const synth::NodeSpec* spec = node_of(patch, node);
    return spec != nullptr && port < spec->kind.outputs().size();
}

// A tap whose node, parameter or output is not in the patch yields a default row instead of an
// error, so the other taps keep their row numbers.
synth::ProbeRow probe_row(const WatchTap& tap, const synth::Patch& patch) {
    synth::ProbeRow row;
    if (tap.kind == WatchTap::Kind::Parameter && has_parameter(patch, tap.node, tap.first)) {
        row.kind = synth::ProbeRow::Kind::Parameter;
        row.parameter = {synth::NodeId{tap.node}, node_of(patch, tap.node)->parameters.id_at(tap.first)};
    } else if (tap.kind == WatchTap::Kind::Output && has_output(patch, tap.node, tap.first)) {
        row.kind = synth::ProbeRow::Kind::NodeOutput;
        row.node = synth::NodeId{tap.node};
        row.port = tap.first;
    }
    return row;
}

// The controller drops its outstanding request whenever it is told a pane
// count, so it is told only a changed one.
Status<Error> report_clients(controller::ControllerShared& shared, std::size_t count) {
    // Stays empty when the lock yields nothing; the count is then sent, since there is no earlier
    // one to compare with.
    std::optional<std::uint32_t> told;
    if (auto s = shared.observation.lock()) told = (*s)->watch_clients;
    if (told && *told == count) return {};
    // Checked before the cast below, so the narrowed count is one within the limit.
    if (count > controller::kWatchClientLimit) return fail(std::string(controller::kTooManyWatchClients));
    return controller::set_watch_clients(shared, static_cast<std::uint32_t>(count));
}

// True only when the session and the observation both exist and agree on sound and document;
// watch_tick_step publishes nothing until then.
bool one_sound(const ViewCoordinator& c) {
    return c.session && c.observation && c.observation->sound == c.session_sound && c.observation->doc == c.session_doc;
}

// Dereferences c.session and c.observation unchecked, so both must be set on entry.
// watch_tick_step makes sure through one_sound, while toggle_watch hands the same facts to
// watch_toggle as its context.
Status<Error> make_intent(ViewCoordinator& c, controller::ControllerShared& shared) {
    const synth::Patch& patch = c.session->document().state().patch;
    ORRIN_TRY(controller::set_intent(shared, c.observation->document.session, watch_intent(c.watch.selection, patch)));
    return {};
}

// Idle in the live-signal sense: nothing of the document is on its way and
// the session is not watching an admitted revision install.
bool live_idle(const ViewCoordinator& c) {
    return c.session && !c.pending && !c.uncertain && !c.needs_snapshot && !c.reload_requested &&
           c.pending_values.empty() && !c.batch && !c.unbound.gesture && !c.session->awaiting_installation();
}

// made_for stays as it is. A non-empty reason therefore also halts further requests, until a
// different intent makes live_signal_step replace the whole struct.
void reset_live(ViewCoordinator::LiveSignals& live, std::string_view reason) {
    live.ticket.reset();
    live.snapshot.reset();
    live.history.reset();
    live.refusal.reset();
    live.text = reason;
}

// The snapshot's new packets join the kept stream; a refused one empties it.
void keep_packets(ViewCoordinator::LiveSignals& live, const synth_host::HostedObservationSnapshot& snapshot) {
    if (!live.history) live.history = std::make_unique<service::editor::ObservationHistory>();
    // The reported count is capped by the size of the packet array, so the loop cannot index past
    // its end.
    const std::size_t count = std::min<std::size_t>(snapshot.count, snapshot.packets.size());
    for (std::size_t i = 0; i < count; ++i) {
        // The refusal reflects the last packet pushed: a refused one followed by an accepted one
        // leaves none behind.
        auto pushed = live.history->push(snapshot.packets[i]);
        if (pushed) {
            live.refusal.reset();
        } else {
            live.refusal = pushed.error();
        }
    }
}

// The processor's answer as the stored live-signal snapshot: what it
// observes (none once it stopped) in which design, its stream, and the
// packets kept of it.
void store_answer(ViewCoordinator& c, const synth_host::HostedObservationSnapshot& answer, std::uint64_t connection) {
    using Kind = observation::LiveSignalStatus::Kind;
    observation::LiveSignalViewSnapshot& live = c.live_snapshot;
    const ViewCoordinator::LiveSignals& kept = c.live_signals;
    live.stream = answer.stream.number;
    live.token = answer.ticket;
    live.query.reset();
    if (answer.selection) live.query = observation::Query{0, *answer.selection};
    // The hosted sound's prepared design, made again only for another sound:
    // its canonical text digests its banks once per object.
    const sound_design::SoundDocument* sound = c.session ? &c.session->edits().current() : nullptr;
    if (sound == nullptr || !live.query) {
        // Without a sound or a query there is nothing to draw a design for, so the kept one is
        // released; otherwise it is rebuilt only when the digest differs.
        live.design.reset();
    } else if (!live.design || live.design->document_digest() != sound->digest()) {
        live.design = observation::PreparedPatch::of(*sound);
    }
    live.dropped = answer.dropped;
    live.latest.reset();
    live.points = observation::empty_packets();
    if (kept.history && kept.history->size() != 0) {
        live.latest = kept.history->at(kept.history->size() - 1);
        live.points = std::make_shared<const observation::PacketList>(kept.history->packets());
    }
    // Epoch 0 is the starting tag of the answer's stream; a tag on the newest kept packet takes
    // its place.
    observation::HostObservationTag tag{answer.stream, 0};
    if (live.latest && live.latest->tag) tag = {live.latest->tag->session, live.latest->tag->reset_epoch};
    live.hosted = observation::HostedSource{connection, answer.stream, tag,
                                            std::bit_cast<std::uint32_t>(static_cast<float>(answer.source_rate)),
                                            answer.host_rate_bits64};
    // The order of the tests decides which status wins: an answer without a selection is Off even
    // if it is also closed, and a closed one is Stopped even if a packet was refused.
    if (!answer.selection) {
        live.status = Kind::Off;
    } else if (answer.closed) {
        live.status = Kind::Stopped;
    } else if (kept.refusal) {
        live.status = observation::LiveSignalStatus::issue(*kept.refusal);
    } else {
        live.status = live.latest ? Kind::Live : Kind::WaitingForSamples;
    }
    live.detail = kept.text;
}

// What the panes ask the processor to observe: the registry's selection as
// the hosted track's probe, none while no pane watches a source.
std::optional<observation::Query> requested_query(const ViewCoordinator& c) {
    if (!c.watch.active || !c.watch.selection.source || !c.session) return std::nullopt;
    return observation::Query{0, watch_intent(c.watch.selection, c.session->document().state().patch).probe};
}

// A 32-bit value is read as a float and then widened, which is exact; reading its bits straight as
// a double would give another number.
double stored_value(const synth_host::PreciseBits& bits) {
    if (const auto* wide = std::get_if<synth_host::Bits64>(&bits)) return std::bit_cast<double>(wide->bits);
    return std::bit_cast<float>(std::get<synth_host::Bits32>(bits).bits);
}

}  // namespace

// Tap k becomes row k, so the pane and the probe number their rows alike. make_intent and
// requested_query both go through here, which lets the requested probe be compared with the one
// observed.
controller::WatchSelection watch_intent(const view::panels::WatchSelection& selection, const synth::Patch& patch) {
    if (!selection.source) return controller::WatchSelection::none();
    synth::ProbeRequest probe;
    probe.voice = synth::ProbeRequest::Voice::Sounding;
    for (std::size_t k = 0; k < selection.taps.size(); ++k) probe.rows[k] = probe_row(selection.taps[k], patch);
    return controller::WatchSelection::source(probe);
}

view::panels::WatchRequest watch_request_of(const std::optional<vale::workbench::ProbeSlots>& probe, bool open,
                                            bool changed, const synth::Patch& patch) {
    view::panels::WatchRequest request;
    request.want = open;
    request.force = changed;
    // With no probe the selection keeps no source, and watch_intent later turns that into none().
    if (!probe) return request;
    request.selection.source = kHostedWatchSource;
    request.other_track = probe->track != 0;
    for (std::size_t k = 0; k < probe->slots.size() && k < request.selection.taps.size(); ++k) {
        const synth::ProbeRow& row = probe->slots[k];
        WatchTap& tap = request.selection.taps[k];
        if (row.kind == synth::ProbeRow::Kind::NodeOutput) {
            tap = {WatchTap::Kind::Output, row.node.value, row.port, 0};
        } else if (row.kind == synth::ProbeRow::Kind::Parameter) {
            // The tap names the parameter by its place in identifier order.
            const synth::NodeSpec* spec = node_of(patch, row.parameter.node.value);
            // A parameter row of an unknown node leaves its tap at the default, and the loop goes
            // on to the next slot.
            if (spec == nullptr) continue;
            // The tap keeps the position in eight bits, so the search ends at index 255. For
            // identifiers 3, 7 and 9, a row naming 7 gives position 1, which probe_row maps back
            // to 7.
            const std::size_t count = std::min<std::size_t>(spec->parameters.size(), 256);
            for (std::size_t i = 0; i < count; ++i) {
                if (spec->parameters.id_at(i) != row.parameter.parameter) continue;
                tap = {WatchTap::Kind::Parameter, row.parameter.node.value, static_cast<std::uint8_t>(i), 0};
                break;
            }
        }
    }
    return request;
}

// Uses the same two tests as probe_row, so pruning and probing agree on which taps exist. The
// output test ignores its third argument.
Result<bool, Error> prune_taps(view::panels::WatchRegistry& registry, const synth::Patch& patch) {
    const auto parameter = [&](std::uint32_t node, std::uint8_t index) { return has_parameter(patch, node, index); };
    const auto output = [&](std::uint32_t node, std::uint8_t port, std::uint8_t) {
        return has_output(patch, node, port);
    };
    return view::panels::prune_watch_taps(registry, {parameter, output});
}

Result<view::panels::WatchRefresh, Error> refresh_watch(ViewCoordinator& c, controller::ControllerShared& shared) {
    // Cleared before the work starts, so a refresh asked for while this runs leaves the flag set
    // for the next pass.
    shared.views.watch_refresh_pending.store(false);
    // An unfinished private gesture of a view that is gone would hold every later edit.
    if (const auto& gesture = c.unbound.gesture) {
        const std::vector<std::uint64_t> attached = controller::attached_views(shared);
        if (std::find(attached.begin(), attached.end(), gesture->session) == attached.end())
            c.drop_pending_gesture(gesture->session, false);
    }
    const std::vector<std::uint64_t> watching = controller::live_views(shared);
    ORRIN_ASSIGN_OR_RETURN(const view::panels::WatchRefresh refresh,
                           view::panels::refresh_watch_clients(c.watch, watching));
    ORRIN_TRY(report_clients(shared, c.watch.clients.size()));
    // The reset needs both conditions: a pass that changed nothing, or that left some pane
    // watching, keeps the running observation.
    if (refresh.changed && refresh.none_watching) controller::observation_reset_step(shared);
    return refresh;
}

Status<Error> toggle_watch(ViewCoordinator& c, controller::ControllerShared& shared, std::uint64_t pane,
                           const view::panels::WatchRequest& request) {
    // Refreshing first brings the client list up to date with the live views before the toggle is
    // judged against it.
    ORRIN_TRY(refresh_watch(c, shared));
    const std::vector<std::uint64_t> watching = controller::live_views(shared);
    const view::panels::WatchContext context{
        .watching = watching,
        .observation = c.session.has_value() && c.observation.has_value(),
        .source_current = one_sound(c),
    };
    ORRIN_TRY(view::panels::watch_toggle(c.watch, pane, request, context));
    // A closing pane, or one that did not end up among the clients, publishes no intent here; the
    // next refresh_watch reports the count.
    if (!request.want || std::find(c.watch.clients.begin(), c.watch.clients.end(), pane) == c.watch.clients.end())
        return {};
    ORRIN_TRY(report_clients(shared, c.watch.clients.size()));
    return make_intent(c, shared);
}

Status<Error> watch_tick_step(ViewCoordinator& c, controller::ControllerShared& shared) {
    if (!one_sound(c)) return {};
    ORRIN_ASSIGN_OR_RETURN(const bool pruned, prune_taps(c.watch, c.session->document().state().patch));
    // A pruned tap is published even with no clients left, because the selection it belonged to
    // has changed.
    if (c.watch.clients.empty() && !pruned) return {};
    return make_intent(c, shared);
}

// Advances the exchange by one step per call: it drops an outdated request, takes or waits for an
// outstanding answer, or sends a new request. A call that takes an answer returns without sending,
// so the following request comes from a later call.
Status<Error> live_signal_step(ViewCoordinator& c, controller::ControllerShared& shared, Instant now) {
    ORRIN_ASSIGN_OR_RETURN(const controller::ObservationIntent intent, controller::intent(shared));
    // The first call has no made_for and counts as moved, which sets up the state below.
    const bool moved = !c.live_signals.made_for || !controller::same_intent(*c.live_signals.made_for, intent);
    if (c.live_signals.ticket && (!live_idle(c) || moved)) {
        (void)controller::abandon_editor_request(shared, *c.live_signals.ticket);
        c.live_signals.ticket.reset();
        // With a live request outstanding, a new intent also gives up the editor request in
        // flight, except for the two kinds excluded here. in_flight is cleared only if the
        // controller reports the request abandoned.
        if (moved && c.in_flight && c.in_flight->kind != RequestKind::Transfer &&
            c.in_flight->kind != RequestKind::PrivateDelivery) {
            if (controller::abandon_editor_request(shared, c.in_flight->ticket)) c.in_flight.reset();
        }
    }
    if (moved) {
        // Clears the ticket, stream and blocking text together. An outstanding ticket has to be
        // abandoned before this point, since its number is lost here.
        c.live_signals = {};
        c.live_signals.made_for = intent;
    }
    // The same intent observes the same rows, whatever the registry pruned.
    c.live_signals.selection = c.watch.selection;
    // Nothing watched (the resting or the empty selection) asks for no probe.
    const bool watching = intent.selection.kind < controller::WatchSelection::kResting;
    if (c.live_signals.ticket) {
        // Three outcomes follow: an error ends the exchange with its message, an empty result
        // means no answer yet, and a value is the answer itself.
        auto taken = controller::take_observation_answer(shared, *c.live_signals.ticket);
        if (!taken) {
            reset_live(c.live_signals, taken.error().message());
            return {};
        }
        if (!*taken) {
            // A request that timed out confirms nothing: the next one asks again.
            if (now - c.live_signals.sent_at < controller::kObservationTimeout) return {};
            (void)controller::abandon_editor_request(shared, *c.live_signals.ticket);
            // The text stays empty, so the next call is free to send the same request again.
            c.live_signals.ticket.reset();
            return {};
        }
        c.live_signals.ticket.reset();
        const auto* snapshot = std::get_if<synth_host::HostedObservationSnapshot>(&**taken);
        // With nothing watched this is empty, so an answer without a selection matches it; that is
        // how a stop is confirmed.
        const std::optional<synth::ProbeRequest> asked =
            watching ? std::optional<synth::ProbeRequest>(intent.selection.probe) : std::nullopt;
        if (snapshot == nullptr) {
            // An answer that is no snapshot has to hold an EditorFailure, as std::get throws for
            // anything else.
            reset_live(c.live_signals, std::get<ed::EditorFailure>(**taken).text);
            return {};
        }
        if (snapshot->closed) {
            reset_live(c.live_signals, view::panels::kSourceStopped);
        } else if (snapshot->selection != asked) {
            reset_live(c.live_signals, view::panels::kSourceMismatch);
        } else {
            c.live_signals.snapshot = *snapshot;
            // The packets a stopped observation still delivered are not kept.
            if (watching) keep_packets(c.live_signals, *snapshot);
            c.live_signals.text.clear();
        }
        // Has to come after the branches above, because it copies the history, refusal and text
        // they have just set or cleared.
        store_answer(c, *snapshot, connection_number(shared));
        return {};
    }
    // The panes' source is asked for again once the last answer is in and
    // nothing else is in flight (one request at a time on the transport);
    // after a reset only a new intent asks again. With nothing watched while
    // the processor still observes, it is asked to stop until it confirms.
    const bool stop = !watching && c.live_snapshot.query.has_value();
    // A stop passes without clients or a watched source, but it too waits for an idle session, an
    // empty text and no request in flight.
    if ((!stop && (c.watch.clients.empty() || !watching)) || !live_idle(c) || !c.live_signals.text.empty() ||
        c.in_flight)
        return {};
    auto sent =
        controller::send_observation_request(shared, stop ? controller::WatchSelection::none() : intent.selection);
    if (!sent) {
        // Keeping the message as text prevents a failing send from being repeated on every call; a
        // new intent clears it.
        reset_live(c.live_signals, sent.error().message());
        return {};
    }
    c.live_signals.ticket = *sent;
    c.live_signals.sent_at = now;
    return {};
}

// The result points into c.live_signals, so it must be used before the next live_signal_step,
// which may replace or reset what it refers to.
PaneView watch_pane_view(const ViewCoordinator& c, std::uint64_t pane) {
    PaneView shown;
    const std::optional<view::panels::WatchSelection> made_for =
        c.live_signals.made_for ? std::optional<view::panels::WatchSelection>(c.live_signals.selection) : std::nullopt;
    shown.view = view::panels::watch_view(c.watch, pane, made_for);
    shown.text = c.live_signals.text;
    shown.live = observation::build_live_signal_snapshot(c.live_snapshot, requested_query(c));
    // For other statuses the pointers stay null, and pane_signals goes no further than
    // AwaitingBlock.
    if (shown.view.status == view::panels::WatchViewStatus::Current && c.live_signals.snapshot) {
        shown.snapshot = &*c.live_signals.snapshot;
        shown.history = c.live_signals.history.get();
        if (c.live_signals.refusal) shown.refusal = &*c.live_signals.refusal;
    }
    return shown;
}

// Gives nothing for a packet whose result is not a probe snapshot, and pane_signals skips those.
std::optional<vale::views::SignalFrame> packet_frame(const synth_host::ObservationPacket& packet) {
    const auto* sample = std::get_if<synth_host::ProbeSnapshot>(&packet.result);
    if (sample == nullptr) return std::nullopt;
    vale::views::SignalFrame frame{
        .position = packet.frame,
        .sample_rate = packet.sample_rate_hz,
        .oversampling = vale::views::observed_oversampling(static_cast<std::uint8_t>(sample->quality)),
        .generation = packet.selection.generation,
        .slot = sample->voice.slot,
        .note = sample->voice.pitch,
        .note_id = sample->voice.note_id,
        .activation = sample->activation,
        .releasing = sample->voice.releasing,
    };
    for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
        const std::optional<synth_host::PreciseProbeValue>& value = sample->values[i];
        if (!value) continue;
        std::optional<std::pair<double, double>> base_target;
        // The pair is formed only when both halves exist; a lone base or target is passed on as no
        // pair.
        if (value->base && value->target) base_target = {stored_value(*value->base), stored_value(*value->target)};
        frame.values[i] = vale::views::observed_value(std::bit_cast<double>(value->current), base_target,
                                                      value->precision == synth_host::ProbePrecision::Binary64,
                                                      value->processor_snapshot);
    }
    return frame;
}

// Empties the fields first, then sets the status in stages, each early return leaving the last one
// reached. A host text comes before everything, then a missing selection or query, then a missing
// snapshot, then a refusal; FrameReady needs at least one usable packet.
void pane_signals(const PaneView& pane, std::uint64_t catalog, vale::views::SignalsObservation& out) {
    using Kind = vale::views::ObservationStatus;
    out.slots.reset();
    out.catalog.reset();
    out.source = 0;
    out.frame.reset();
    out.history.clear();
    out.saved.reset();
    // The window shows a host text whatever its own selection is.
    if (!pane.text.empty()) {
        out.status = {Kind::HostUnavailable, std::string(pane.text)};
        return;
    }
    if (pane.view.status == view::panels::WatchViewStatus::NothingSelected || !pane.live.query) {
        const bool stopping = pane.live.status.kind() == observation::LiveSignalStatus::Kind::Stopping;
        out.status = {stopping ? Kind::AwaitingHostStop : Kind::Off, std::nullopt};
        return;
    }
    out.status = {Kind::AwaitingBlock, std::nullopt};
    if (pane.snapshot == nullptr || !pane.snapshot->selection) return;
    // The hosted track's observation of the snapshot's stream, under the
    // design the window draws.
    out.slots = vale::views::observed_slots(*pane.snapshot->selection, 0);
    out.catalog = catalog;
    out.source = pane.snapshot->stream.number;
    if (pane.refusal != nullptr) {
        out.status = {Kind::Refused, pane.refusal->message()};
        return;
    }
    if (pane.history == nullptr) return;
    for (std::size_t i = 0; i < pane.history->size(); ++i)
        if (auto frame = packet_frame(pane.history->at(i))) out.history.push_back(*frame);
    // Tests the converted frames, not the packets: a history of three packets without probe data
    // still leaves the pane at AwaitingBlock.
    if (out.history.empty()) return;
    out.frame = out.history.back();
    // Set on the copy in out.frame, so the matching entry in out.history does not receive the
    // count.
    out.frame->dropped = pane.snapshot->dropped;
    out.status = {Kind::FrameReady, std::nullopt};
}

}  // namespace orrin::plugin::coordinator::watch
