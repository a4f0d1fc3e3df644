/*
 * Checks that the observation records can be compared, written as text and fingerprinted without
 * losing any listed field. World fills the records with fixed values, and field_changes lists
 * small edits that are each applied to a fresh World, so that a difference can come only from that
 * edit. One test runs the list against equality and canonical text, another against the view
 * fingerprint. The remaining tests cover status messages, the snapshot shown when the request
 * differs from what is observed, and the design text that is made once and then shared between
 * callers and threads.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "orrin/base/siphash.hpp"
#include "orrin/plugin/observation/canonical.hpp"
#include "orrin/plugin/observation/records.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/sound_design/library/current/startup.hpp"
#include "orrin/synth/modular/compile/compile.hpp"

namespace orrin::plugin::observation {
namespace {

using synth::ProbeError;
using synth::ProbeRow;
using synth_host::Bits32;
using synth_host::Bits64;
using synth_host::PreciseProbeValue;
using synth_host::ProbeSnapshot;
using Kind = LiveSignalStatus::Kind;

// Builds a design with one entry in each of the three banks. The digest byte and the sample data
// vary independently, so a test can change the bank content while the document digest stays the
// same. Two calls with equal arguments give equal content in separate objects.
SharedPreparedPatch design_of(std::uint8_t digest_byte, std::vector<float> pcm = {0.25f, -0.5f}) {
    Digest digest{};
    digest.fill(digest_byte);
    ResourceBanks banks;
    synth::SampleSpec sample;
    sample.id = 3;
    sample.pcm = std::move(pcm);
    banks.samples.emplace_back(std::nullopt, std::move(sample));
    synth::WavetableSpec table;
    table.id = 1;
    table.frames = {{0.0f, 1.0f}};
    banks.wavetables.emplace_back(std::nullopt, std::move(table));
    synth::SpectrumSpec spectrum;
    spectrum.id = 2;
    spectrum.frames = {{synth::SpectralPartial{1.0f, 0.5f, 0.0f}}};
    banks.spectra.emplace_back(std::nullopt, std::move(spectrum));
    return std::make_shared<const PreparedPatch>(digest, std::move(banks));
}

// Fills two rows of different kinds for the same node, an output row and a parameter row, and
// leaves the other rows at their defaults. The row edits in field_changes rely on this order:
// rows[0] for kind, node and port, rows[1] for the parameter key.
Probe probe_of(std::uint32_t node) {
    Probe probe;
    probe.rows[0] = ProbeRow{ProbeRow::Kind::NodeOutput, synth::NodeId{node}, 1, {}};
    probe.rows[1] = ProbeRow{ProbeRow::Kind::Parameter, {}, 0, synth::ParameterKey{synth::NodeId{node}, {}}};
    return probe;
}

// Packets from here differ only in their frame. The result holds a ProbeSnapshot rather than an
// error, which the std::get<ProbeSnapshot> calls in field_changes need; on an error they would
// throw std::bad_variant_access.
ObservationPacket packet_of(std::uint64_t frame) {
    ObservationPacket packet;
    packet.tag = synth_host::ObservationTag{{7, 3}, 2};
    packet.token = 11;
    packet.selection = {0, 4, probe_of(5)};
    packet.frame = frame;
    packet.sample_rate_hz = 48000;
    ProbeSnapshot sample;
    sample.voice = {1, 60, 99, false};
    sample.activation = 8;
    // The base is a 32-bit 1. The "value.base width" edit puts a 64-bit 1 in its place, so the
    // number stays equal and only the width tells the two apart. Only values[0] is filled, and the
    // value edits dereference it without a check.
    sample.values[0] = PreciseProbeValue{0x3f800000u, Bits32{1}, Bits64{2}, 0x3ff0000000000000ull,
                                         synth_host::ProbePrecision::Binary64};
    packet.result = sample;
    return packet;
}

// The sizes matter to the edits that index into these lists: two tracks, two MIDI inputs and one
// graph work meter. The first MIDI input is absent and the second present, so one edit can make an
// input appear while others change fields of an existing one.
EngineTelemetry telemetry() {
    EngineTelemetry t;
    t.musical_time = {1, 2, true};
    t.latency_samples = 64.5f;
    t.effect_latency_frames = 3;
    t.note_action_tracks = {true, false};
    t.global_expression_tracks = {false, true};
    t.midi_inputs = {std::nullopt, InputTelemetry{{1, 2, 3, 4, 5}, 1, 2, 3, 4, 5, false}};
    t.graph_work_tracks = {GraphWorkMeter{true, {}}};
    t.track_generations = {1, 2};
    t.graph_work = {true, {}};
    t.graph_budget_rejections = 1;
    t.position_frames = 1024;
    t.playing = true;
    t.active_voices = 2;
    t.blocks_rendered = 9;
    t.skipped_note_ons = 1;
    t.last_block_micros = 120;
    t.block_budget_micros = 1333;
    t.overrun_blocks = 1;
    t.source_faults = 1;
    // A new resource object on each call, so two Worlds hold separate resources with the same
    // value 5 and must still compare equal.
    t.midi_resource = std::make_shared<const MidiInputResource>(MidiInputResource{5});
    return t;
}

// Every record with each optional part present.
struct World {
    LiveSignalViewSnapshot live;
    SessionStatus status{{7, 3}, {7, 3}, SessionRevision{7, 2}};
    RenderDiagnosticHealth health{4, true, 1, false};
    // Both channels start at zero. The "scope.right" edit stores -0.0f, which compares equal to
    // 0.0f under ordinary float comparison, so both equality and text must look at the sign bit to
    // notice it.
    OutputScopeSnapshot scope{true, 2, ScopeFrame{{}, {}, 1, 2, 64, 48000, 1}};

    World() {
        live.stream = 1;
        live.token = 11;
        // The track, probe and token agree with those in packet_of, so the World describes one
        // consistent observation: the query, the latest packet and the observer all name track 0
        // and node 5.
        live.query = Query{0, probe_of(5)};
        live.design = design_of(0xab);
        live.status = Kind::Live;
        live.dropped = 0;
        live.latest = packet_of(128);
        // The last point equals latest, but the list holds its own copies. An edit of latest
        // therefore leaves points alone, and the other way round.
        live.points = std::make_shared<const PacketList>(PacketList{packet_of(64), packet_of(128)});
        ReplayCatalog catalog;
        // One track with one graph, whose design has another digest byte than live.design. The
        // graph edits reach it as tracks[0][0].
        catalog.tracks = {{ReplayGraph{design_of(0xcd), 4}}};
        live.replay = ReplayContext{std::make_shared<const ReplayCatalog>(std::move(catalog)),
                                    std::make_shared<const EngineTelemetry>(telemetry()),
                                    100,
                                    90,
                                    1000,
                                    false,
                                    0};
        live.hosted = HostedSource{1, {7, 1}, {SessionRevision{7, 3}, 2}, 0x473b8000u, 0x40e7700000000000ull};
        // The "detail quoting" edit puts a double quote and the look of a following observer field
        // inside this string, so the writer has to keep free text distinct from the fields around
        // it.
        live.detail = "track 1";
        live.observer = ObserverView{Query{0, probe_of(5)}, 1, true, 6};
    }

    // Appends the four records to one string in a fixed order, so a change in any one of them
    // shows up in a single comparison.
    std::string text() const {
        std::string out;
        append_canonical_text(out, live);
        append_canonical_text(out, status);
        append_canonical_text(out, health);
        append_canonical_text(out, scope);
        return out;
    }
    friend bool operator==(const World&, const World&) = default;
};

// Shared parts are const, so an edit works on a copy and returns a new object that the caller
// stores in place of the old one. Other holders of the old object see no change. The pointer must
// not be null, since it is dereferenced at once.
template <class T, class F>
std::shared_ptr<const T> edited(const std::shared_ptr<const T>& shared, F&& change) {
    T copy = *shared;
    change(copy);
    return std::make_shared<const T>(std::move(copy));
}

// Needs replay to be present and its engine pointer set, as World's constructor leaves them. The
// edit replaces the engine pointer in this World only.
void edit_engine(World& w, const std::function<void(EngineTelemetry&)>& change) {
    w.live.replay->engine = edited(w.live.replay->engine, change);
}
// Changes the first point, the packet for frame 64, and rebuilds the list around it. The list must
// not be empty.
void edit_point(World& w, const std::function<void(ObservationPacket&)>& change) {
    w.live.points = edited(w.live.points, [&](PacketList& points) { change(points[0]); });
}

// The name is printed when a check fails, which is the only way to tell which edit of the loop was
// at fault.
struct FieldChange {
    const char* name;
    std::function<void(World&)> change;
};

// One change of each field of each record (nested records once per field).
const std::vector<FieldChange>& field_changes() {
    // Built once, on the first call, and shared by the tests that loop over it. The lambdas
    // capture nothing, so an edit depends only on the World it is given. A new entry must give a
    // text unlike that of the base and of the other entries, or the first loop fails.
    static const std::vector<FieldChange> changes = {
        {"stream", [](World& w) { w.live.stream = 2; }},
        {"token", [](World& w) { w.live.token = 12; }},
        {"query absent", [](World& w) { w.live.query.reset(); }},
        {"query.track", [](World& w) { w.live.query->track = 1; }},
        {"probe.voice", [](World& w) { w.live.query->probe.voice = Probe::Voice::Slot; }},
        {"probe.slot", [](World& w) { w.live.query->probe.slot = 2; }},
        {"probe.note", [](World& w) { w.live.query->probe.note = 40; }},
        {"row.kind", [](World& w) { w.live.query->probe.rows[0].kind = ProbeRow::Kind::Empty; }},
        {"row.node", [](World& w) { w.live.query->probe.rows[0].node = synth::NodeId{6}; }},
        {"row.port", [](World& w) { w.live.query->probe.rows[0].port = 0; }},
        {"row.parameter.node", [](World& w) { w.live.query->probe.rows[1].parameter.node = synth::NodeId{9}; }},
        {"row.parameter.id",
         [](World& w) {
             // Row 1 is the parameter row. Its key starts with a default parameter id, and this
             // gives it an explicit one while the node stays 5.
             w.live.query->probe.rows[1].parameter.parameter = synth::ParameterId(synth::ParameterCode{1});
         }},
        {"design absent", [](World& w) { w.live.design.reset(); }},
        {"design document", [](World& w) { w.live.design = design_of(0xac); }},
        {"design bank content",
         [](World& w) {
             // Same document digest, but the second sample goes from -0.5 to -0.75. A text or
             // comparison that relied on the document digest alone would miss it.
             w.live.design = design_of(0xab, {0.25f, -0.75f});
         }},
        {"status", [](World& w) { w.live.status = Kind::Stopping; }},
        {"status issue", [](World& w) { w.live.status = LiveSignalStatus::issue(ObservationError::graph_changed(4)); }},
        {"status issue detail",
         [](World& w) { w.live.status = LiveSignalStatus::issue(ObservationError::graph_changed(5)); }},
        {"dropped", [](World& w) { w.live.dropped = 1; }},
        {"latest absent", [](World& w) { w.live.latest.reset(); }},
        {"latest.tag absent", [](World& w) { w.live.latest->tag.reset(); }},
        {"latest.tag.session", [](World& w) { w.live.latest->tag->session.number = 4; }},
        {"latest.tag.reset_epoch", [](World& w) { w.live.latest->tag->reset_epoch = 3; }},
        {"latest.token", [](World& w) { w.live.latest->token = 12; }},
        {"latest.selection.track", [](World& w) { w.live.latest->selection.track = 1; }},
        {"latest.selection.generation", [](World& w) { w.live.latest->selection.generation = 5; }},
        {"latest.selection.probe", [](World& w) { w.live.latest->selection.probe.slot = 1; }},
        {"latest.frame", [](World& w) { w.live.latest->frame = 129; }},
        {"latest.sample_rate_hz", [](World& w) { w.live.latest->sample_rate_hz = 44100; }},
        {"latest.result failure",
         [](World& w) { w.live.latest->result = ObservationError::probe(ProbeError::unknown_tap(2)); }},
        {"sample.quality",
         [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).quality = synth::RenderQuality::X2; }},
        {"sample.voice.slot", [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).voice.slot = 2; }},
        {"sample.voice.pitch", [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).voice.pitch = 61; }},
        {"sample.voice.note_id",
         [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).voice.note_id.reset(); }},
        {"sample.voice.releasing",
         [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).voice.releasing = true; }},
        {"sample.activation", [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).activation = 9; }},
        {"value absent", [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).values[0].reset(); }},
        {"value.processor_snapshot",
         [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).values[0]->processor_snapshot.reset(); }},
        {"value.base width",
         [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).values[0]->base = Bits64{1}; }},
        {"value.target",
         [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).values[0]->target = Bits64{3}; }},
        {"value.current", [](World& w) { std::get<ProbeSnapshot>(w.live.latest->result).values[0]->current = 1; }},
        {"value.precision",
         [](World& w) {
             // Only the precision mark changes; the stored bits stay as they were, so the mark
             // itself has to be compared and written.
             std::get<ProbeSnapshot>(w.live.latest->result).values[0]->precision = synth_host::ProbePrecision::Binary32;
         }},
        {"points shorter",
         [](World& w) { w.live.points = edited(w.live.points, [](PacketList& p) { p.pop_back(); }); }},
        {"points element", [](World& w) { edit_point(w, [](ObservationPacket& p) { p.frame = 65; }); }},
        {"replay absent", [](World& w) { w.live.replay.reset(); }},
        {"catalog track",
         [](World& w) {
             // Adds a second track with no graphs in it. An empty track still has to count in the
             // text and in the comparison.
             w.live.replay->catalog = edited(w.live.replay->catalog, [](ReplayCatalog& c) { c.tracks.emplace_back(); });
         }},
        {"graph patch",
         [](World& w) {
             w.live.replay->catalog =
                 edited(w.live.replay->catalog, [](ReplayCatalog& c) { c.tracks[0][0].patch = design_of(0xce); });
         }},
        {"graph voices",
         [](World& w) {
             w.live.replay->catalog =
                 edited(w.live.replay->catalog, [](ReplayCatalog& c) { c.tracks[0][0].voices = 5; });
         }},
        {"clock.quarter",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.musical_time.quarter_bits = 9; }); }},
        {"clock.tempo", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.musical_time.tempo_bits = 9; }); }},
        {"clock.playing", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.musical_time.playing = false; }); }},
        {"latency_samples", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.latency_samples = 64.25f; }); }},
        {"effect_latency_frames",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.effect_latency_frames = 4; }); }},
        {"note_action_tracks",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.note_action_tracks[1] = true; }); }},
        {"global_expression_tracks",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.global_expression_tracks[0] = true; }); }},
        {"midi_inputs presence",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.midi_inputs[0] = InputTelemetry{}; }); }},
        {"input.spec", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.midi_inputs[1]->spec[4] = 6; }); }},
        {"input.zones", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.midi_inputs[1]->zones = 9; }); }},
        {"input.ranges", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.midi_inputs[1]->ranges = 9; }); }},
        {"input.keys", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.midi_inputs[1]->keys = 9; }); }},
        {"input.rejected",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.midi_inputs[1]->rejected = 9; }); }},
        {"input.unmatched",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.midi_inputs[1]->unmatched = 9; }); }},
        {"input.exhausted",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.midi_inputs[1]->exhausted = true; }); }},
        {"graph_work_tracks known",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.graph_work_tracks[0].known = false; }); }},
        {"graph_work_tracks value",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.graph_work_tracks[0].values[18] = 1; }); }},
        {"track_generations", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.track_generations[1] = 3; }); }},
        {"graph_work value", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.graph_work.values[0] = 1; }); }},
        {"graph_budget_rejections",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.graph_budget_rejections = 2; }); }},
        {"position_frames", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.position_frames = 1; }); }},
        {"engine playing", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.playing = false; }); }},
        {"active_voices", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.active_voices = 3; }); }},
        {"blocks_rendered", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.blocks_rendered = 10; }); }},
        {"skipped_note_ons", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.skipped_note_ons = 2; }); }},
        {"last_block_micros", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.last_block_micros = 1; }); }},
        {"block_budget_micros",
         [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.block_budget_micros = 1; }); }},
        {"overrun_blocks", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.overrun_blocks = 2; }); }},
        {"source_faults", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.source_faults = 2; }); }},
        {"midi_resource absent", [](World& w) { edit_engine(w, [](EngineTelemetry& t) { t.midi_resource.reset(); }); }},
        {"midi_resource identity",
         [](World& w) {
             // Swaps in a resource made from 6 instead of 5. The neighbouring edit removes the
             // resource, so presence and value are checked separately.
             edit_engine(w,
                         [](EngineTelemetry& t) { t.midi_resource = std::make_shared<const MidiInputResource>(6u); });
         }},
        {"replay.source_frame", [](World& w) { w.live.replay->source_frame = 101; }},
        {"replay.submitted_frame", [](World& w) { w.live.replay->submitted_frame = 91; }},
        {"replay.duration", [](World& w) { w.live.replay->duration = 1001; }},
        {"replay.source_finished", [](World& w) { w.live.replay->source_finished = true; }},
        {"replay.output_missing_frames", [](World& w) { w.live.replay->output_missing_frames = 1; }},
        {"hosted absent", [](World& w) { w.live.hosted.reset(); }},
        {"hosted.connection", [](World& w) { w.live.hosted->connection = 2; }},
        {"hosted.stream", [](World& w) { w.live.hosted->stream.owner = 8; }},
        {"hosted.tag.session", [](World& w) { w.live.hosted->tag.session.reset(); }},
        {"hosted.tag.reset_epoch", [](World& w) { w.live.hosted->tag.reset_epoch = 3; }},
        {"hosted.source_rate_bits32", [](World& w) { w.live.hosted->source_rate_bits32 = 1; }},
        {"hosted.host_rate_bits64", [](World& w) { w.live.hosted->host_rate_bits64.reset(); }},
        {"detail", [](World& w) { w.live.detail = "track 2"; }},
        {"detail quoting", [](World& w) { w.live.detail = "track 1\", observer: None"; }},
        {"observer absent", [](World& w) { w.live.observer.reset(); }},
        {"observer.query", [](World& w) { w.live.observer->query.reset(); }},
        {"observer.subscribers", [](World& w) { w.live.observer->subscribers = 2; }},
        {"observer.registered", [](World& w) { w.live.observer->registered = false; }},
        {"observer.revision", [](World& w) { w.live.observer->revision = 7; }},
        {"status.latest_admitted", [](World& w) { w.status.latest_admitted.number = 4; }},
        {"status.installed", [](World& w) { w.status.installed.owner = 8; }},
        {"status.last_rendered", [](World& w) { w.status.last_rendered.reset(); }},
        {"health.ordinal", [](World& w) { w.health.ordinal = 5; }},
        {"health.active", [](World& w) { w.health.active = false; }},
        {"health.dropped", [](World& w) { w.health.dropped = 2; }},
        {"health.exhausted", [](World& w) { w.health.exhausted = true; }},
        {"scope.connected", [](World& w) { w.scope.connected = false; }},
        {"scope.dropped", [](World& w) { w.scope.dropped = 3; }},
        {"scope.frame absent", [](World& w) { w.scope.frame.reset(); }},
        {"scope.generation", [](World& w) { w.scope.frame->generation = 2; }},
        {"scope.sequence", [](World& w) { w.scope.frame->sequence = 3; }},
        {"scope.sample_rate_hz", [](World& w) { w.scope.frame->sample_rate = 44100; }},
        {"scope.stride", [](World& w) { w.scope.frame->stride = 2; }},
        {"scope.first_frame", [](World& w) { w.scope.frame->first_frame = 65; }},
        {"scope.left", [](World& w) { w.scope.frame->left[255] = 0.5f; }},
        {"scope.right", [](World& w) { w.scope.frame->right[0] = -0.0f; }},
    };
    return changes;
}

TEST(ObservationRecords, EachFieldChangeGivesItsOwnTextAndInequality) {
    const World base;
    std::set<std::string> seen{base.text()};
    for (const FieldChange& change : field_changes()) {
        // A fresh World for each edit keeps changes from piling up, and gives edits that
        // dereference optional parts the full record they expect, even after an earlier edit
        // removed such a part.
        World changed;
        change.change(changed);
        EXPECT_NE(changed, base) << change.name;
        // insert reports false when the text is already in the set, so each text must differ from
        // the base and from those of all earlier edits, not just from the base. The two
        // graph_changed edits, with generations 4 and 5, would collide if the text named only the
        // kind of issue.
        EXPECT_TRUE(seen.insert(changed.text()).second) << change.name;
    }
}

// Shared parts compare and write by content, so a copy rebuilt from equal
// values is the same snapshot with the same text.
TEST(ObservationRecords, SharedPartsCountByContentNotIdentity) {
    const World a;
    const World b;
    // Comparing two shared_ptr values compares addresses. This shows that the Worlds own separate
    // designs; if they shared one, the equality below would prove nothing about content.
    ASSERT_NE(a.live.design, b.live.design);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.text(), b.text());

    // Two snapshots that differ only in their dropped count.
    World c;
    c.live.dropped = 1;
    EXPECT_NE(canonical_text(a.live), canonical_text(c.live));
}

TEST(ObservationRecords, CanonicalTextLayout) {
    EXPECT_EQ(canonical_text(SessionStatus{{7, 3}, {7, 2}, std::nullopt}),
              "SessionStatus { latest_admitted: SessionRevision { owner: 7, number: 3 }, installed: SessionRevision { "
              "owner: 7, number: 2 }, last_rendered: None }");
    // The largest 64-bit value, 2^64 - 1, would come out as -1 if the ordinal passed through a
    // signed type.
    EXPECT_EQ(canonical_text(RenderDiagnosticHealth{std::numeric_limits<std::uint64_t>::max(), true, 0, false}),
              "RenderDiagnosticHealth { ordinal: 18446744073709551615, active: true, dropped: 0, exhausted: false }");
    EXPECT_EQ(canonical_text(OutputScopeSnapshot{}),
              "OutputScopeSnapshot { connected: false, dropped: 0, frame: None }");
}

// Non-finite latencies have a text too, NaNs by their payload.
TEST(ObservationRecords, NonFiniteLatencyIsWrittenByItsBits) {
    // Starts from a fresh World on each call, so the returned texts can differ only through the
    // latency.
    const auto text_with = [](float latency) {
        World w;
        edit_engine(w, [&](EngineTelemetry& t) { t.latency_samples = latency; });
        return canonical_text(w.live);
    };
    const float nan_a = std::bit_cast<float>(0x7fc00000u);
    const float nan_b = std::bit_cast<float>(0x7fc00001u);
    // The number in brackets is the float's bit pattern in decimal: 0x7fc00000 is 2143289344. The
    // second NaN is one higher, so the two texts differ.
    EXPECT_NE(text_with(nan_a).find("latency_samples: NaN(2143289344)"), std::string::npos);
    EXPECT_EQ(text_with(nan_a), text_with(nan_a));
    EXPECT_NE(text_with(nan_a), text_with(nan_b));
    EXPECT_NE(text_with(std::numeric_limits<float>::infinity()).find("latency_samples: inf,"), std::string::npos);
    // The comma in the searched text fixes where the number ends: 0.1f must be written as 0.1, not
    // with the further digits of its exact binary value, such as 0.100000001.
    EXPECT_NE(text_with(0.1f).find("latency_samples: 0.1,"), std::string::npos);

    World a, b;
    edit_engine(a, [&](EngineTelemetry& t) { t.latency_samples = nan_a; });
    edit_engine(b, [&](EngineTelemetry& t) { t.latency_samples = nan_a; });
    // A NaN is not equal to itself under float comparison, so this holds only if the latency is
    // compared by its bits. Otherwise a snapshot with a NaN would look changed each time it was
    // compared.
    EXPECT_EQ(a, b);
}

TEST(LiveSignalStatus, MessagesOfEachVariant) {
    // The plain kinds convert to a status on their own, while an issue carries an error and is
    // made through issue(). Live has an empty message, as there is nothing to tell the user.
    const std::pair<LiveSignalStatus, std::string> cases[] = {
        {Kind::Stopped, "Audio is stopped. Start audio and play a note to observe it."},
        {Kind::Off, "Observation is off."},
        {Kind::ApplyingDesign, "Waiting for the design to be accepted by the audio engine."},
        {Kind::WaitingForSamples, "Waiting for a completed source block."},
        {Kind::Live, ""},
        {LiveSignalStatus::issue(ObservationError::graph_changed(4)), "audio graph changed to generation 4"},
        {Kind::Unavailable, "Live signals are unavailable from this host."},
        {Kind::Stopping, "Waiting for the host to stop observations."},
    };
    for (const auto& [status, message] : cases) EXPECT_EQ(status.message(), message);
    // An issue passes on its error's message unchanged, whatever kind of error it holds here.
    EXPECT_EQ(
        LiveSignalStatus::issue(ObservationError::probe(ProbeError::of(ProbeError::Kind::VoiceUnavailable))).message(),
        ObservationError::probe(ProbeError::of(ProbeError::Kind::VoiceUnavailable)).message());
    EXPECT_EQ(LiveSignalStatus{}.kind(), Kind::Off);
}

TEST(LiveSignalSnapshot, ClearedRequestWaitsForTheHostToStop) {
    const World observing;
    // A reference into observing, so the calls below all start from the same stored snapshot.
    const LiveSignalViewSnapshot& stored = observing.live;

    // Asked for what is observed: the stored snapshot.
    EXPECT_EQ(build_live_signal_snapshot(stored, stored.query), stored);

    // Cleared while observing: Stopping, not Off, until the processor confirms.
    const LiveSignalViewSnapshot stopping = build_live_signal_snapshot(stored, std::nullopt);
    EXPECT_EQ(stopping.status.kind(), Kind::Stopping);
    EXPECT_FALSE(stopping.query);
    EXPECT_FALSE(stopping.latest);
    EXPECT_FALSE(stopping.hosted);
    // This compares pointers: the result must hold the shared empty list that empty_packets()
    // returns, not merely some list without entries.
    EXPECT_EQ(stopping.points, empty_packets());
    // The design is kept, as the same shared object, while the packets and the hosted source are
    // dropped. Clearing the request ends the observation but does not change which design is in
    // use.
    EXPECT_EQ(stopping.design, stored.design);

    // Another probe: waits for samples of it.
    const Query other{1, probe_of(8)};
    const LiveSignalViewSnapshot waiting = build_live_signal_snapshot(stored, other);
    EXPECT_EQ(waiting.status.kind(), Kind::WaitingForSamples);
    EXPECT_EQ(waiting.query, other);
    EXPECT_EQ(waiting.points, empty_packets());

    // The processor confirmed: its snapshot stands.
    LiveSignalViewSnapshot confirmed;
    // Here no query is stored and none is asked for, so the request agrees with the snapshot and
    // its Off status passes through instead of becoming Stopping.
    confirmed.status = Kind::Off;
    EXPECT_EQ(build_live_signal_snapshot(confirmed, std::nullopt).status.kind(), Kind::Off);
}

// The design's digests are computed once per shared object: the second call
// hands back the text already made, without reading the 32 MiB bank again.
TEST(PreparedPatchText, LargeBankIsDigestedOnceAndByContent) {
    // 8 << 20 is 8,388,608 floats, which at 4 bytes each make the 32 MiB.
    std::vector<float> pcm(8u << 20, 0.125f);
    const SharedPreparedPatch large = design_of(1, pcm);
    // The view points into text owned by the design, so large has to stay alive while first and
    // second are used.
    const std::string_view first = large->canonical_text();
    const std::string_view second = large->canonical_text();
    EXPECT_EQ(first.data(), second.data());
    // The other design holds only two sample values, yet its text is just as long: the bank's
    // content enters the text at a fixed width and not as a list of values.
    EXPECT_EQ(first.size(), design_of(1)->canonical_text().size());
    EXPECT_TRUE(first.starts_with("PreparedPatch { document: 0101"));

    // A separately built design with equal content has to work out its digest anew, and still
    // arrives at the same text.
    EXPECT_EQ(first, design_of(1, pcm)->canonical_text());
    // Only the last of the 8,388,608 values changes, so a digest that stopped before the end of
    // the bank would miss it.
    pcm.back() = 0.0f;
    EXPECT_NE(first, design_of(1, pcm)->canonical_text());
}

// A prepared sound's design: the sound's digest and the banks its program
// holds, shared with it.
TEST(PreparedPatchText, OfASoundTakesItsDigestAndItsProgramsBanks) {
    auto patch = sound_design::prepare_startup_document(
        sound_design::current_factory_document(sound_design::FactorySound::Init, std::nullopt));
    synth::SampleSpec sample;
    sample.id = 4;
    sample.pcm = {0.5f, -0.5f, 0.25f};
    // Added before compiling, so that the compiled program carries the sample and the sound's
    // design can pick it up from there.
    patch.samples.push_back(sample);
    auto sound = sound_design::document_digest_of(synth::compile::compile_patch(patch, nullptr, nullptr).value());
    ASSERT_TRUE(sound) << sound.error().message();
    const SharedPreparedPatch design = PreparedPatch::of(*sound);
    EXPECT_EQ(design->document_digest(), sound->digest());
    ASSERT_EQ(design->banks().samples.size(), 1u);
    // Checks for the same memory, not equal values; a copy of the three floats would fail here.
    EXPECT_TRUE(design->banks().samples[0].same_block(sound->patch()->assets.samples[0]));
    // The pointers are dereferenced, so this compares the content of two designs made from one
    // sound.
    EXPECT_EQ(*design, *PreparedPatch::of(*sound));
}

// Readers on several threads share one text, made once.
TEST(PreparedPatchConcurrent, ReadersShareOneText) {
    const SharedPreparedPatch design = design_of(2, std::vector<float>(1u << 16, 0.5f));
    // Sized before the threads start, so each reader writes its own element and the vector does
    // not move. The threads need no lock for it, and the joins make the writes visible to the loop
    // below.
    std::vector<const char*> seen(4);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop variable goes on changing while the
        // thread runs.
        readers.emplace_back([&, i] { seen[i] = design->canonical_text().data(); });
    }
    for (std::thread& reader : readers) reader.join();
    // Equal addresses show that the threads were given the same text; separate texts with equal
    // characters would fail.
    for (const char* text : seen) EXPECT_EQ(text, design->canonical_text().data());
}

// The fingerprint's hash fed in pieces gives SipHash-1-3's zero-keyed reference values.
TEST(ViewFingerprint, SipHashReferenceValues) {
    const auto zero13 = [](std::string_view text) {
        orrin::SipHasher13 h;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        // "abc" is split into 1 and 2 bytes, so the hasher must carry an unfinished 8-byte word
        // from one write to the next. The 16-byte text splits into 8 and 8, exactly on a word
        // boundary.
        h.write({bytes, text.size() / 2});
        h.write({bytes + text.size() / 2, text.size() - text.size() / 2});
        return h.finish();
    };
    EXPECT_EQ(zero13("abc"), 0xc03bc3a0042630f2ull);
    EXPECT_EQ(zero13("hello world, sip"), 0x7fc0b9d0d55312c4ull);
}

TEST(ViewFingerprint, FollowsEveryRecord) {
    std::string scratch;
    const World base;
    const auto print = [&](const World& w) { return view_fingerprint({w.live, w.status, w.health, w.scope}, scratch); };
    // Both calls use the same scratch string, so one of them runs with what the other left in it.
    // Equal results show that leftovers do not enter the fingerprint, and that separately built
    // shared parts count by content.
    EXPECT_EQ(print(base), print(World{}));
    for (const FieldChange& change : field_changes()) {
        World changed;
        change.change(changed);
        // Each edit is compared with the base only, not with the other edits as in the text test.
        EXPECT_NE(print(changed), print(base)) << change.name;
    }
}

}  // namespace
}  // namespace orrin::plugin::observation
