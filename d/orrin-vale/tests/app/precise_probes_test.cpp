/*
 * Tests the acceptance helpers that judge whether a watched parameter's binary64 value gets from
 * the synth engine to the screen without losing a bit. The first test feeds hand-built packets to
 * the checker; the next two take real packets from an ObservationCollector, first with the
 * observation target set directly and then through the UI's widgets. In those two the order is
 * fixed: choose what to observe, submit a note, render until a packet arrives, then judge it. The
 * last two cover the Signals view during a replay and the reading of painted text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/acceptance/observation_collector.hpp"
#include "orrin/vale/acceptance/precise_fixture.hpp"
#include "orrin/vale/acceptance/precise_probes.hpp"

namespace orrin::vale::app {
namespace {

using service::PrecisePacket;
using service::PreciseProbeValue;
using service::PreciseSample;
using service::ValueBits;
using service::ValuePrecision;

// Fills just the first tap and the first sample slot, which pair up by index: taps[0] names the
// parameter and values[0] holds its value. The case index picks the parameter while the value
// comes in separately, so a test can join one case's parameter to another's value.
PrecisePacket probe_case_packet(std::uint8_t case_index, const PreciseProbeValue& value) {
    PrecisePacket packet;
    packet.taps[0].kind = synth::ProbeRow::Kind::Parameter;
    packet.taps[0].parameter = {synth::NodeId{1},
                                *synth::ParameterId::from_canonical(precise_parameter_name(case_index), false, 0)};
    PreciseSample sample;
    sample.values[0] = value;
    packet.content = sample;
    return packet;
}

// The field order is current, base, target, precision, snapshot. Only current needs 64 bits: for
// case 0 it is 0x3ff0000000800000, or 1 + 2^-29, which binary32 would round to 1.0, while base and
// target hold the 32-bit pattern of 1.0f.
PreciseProbeValue probe_exact_value(std::uint8_t case_index) {
    PreciseProbeValue value{precise_expected_value(case_index), ValueBits::of32(1.0f), ValueBits::of32(1.0f),
                            ValuePrecision::Binary64, std::nullopt};
    // Case 3 is the adapter case. Its snapshot is kept as a raw bit pattern, here 0x3f800000, and
    // not as a float.
    if (case_index == 3) value.processor_snapshot = std::bit_cast<std::uint32_t>(1.0f);
    return value;
}

TEST(PreciseProbes, SampleGapHoldsTheValueToTheBit) {
    for (std::uint8_t c = 0; c < kPreciseCases; ++c) {
        // On a match the checker returns the value it read from the packet, and this must equal
        // the one put in.
        const auto checked = describe_precise_sample_gap(c, probe_case_packet(c, probe_exact_value(c)));
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ(*checked, probe_exact_value(c));
    }

    // From here each value or packet departs from an accepted one in a single respect. This one
    // holds what 1 + 2^-29 becomes after a trip through binary32, exactly 1.0.
    PreciseProbeValue rounded = probe_exact_value(0);
    rounded.current = 1.0;
    // The bits of current stay exact and only the precision tag changes, so a check of current
    // alone would let this through.
    PreciseProbeValue narrow_law = probe_exact_value(2);
    narrow_law.precision = ValuePrecision::Binary32;
    PreciseProbeValue no_snapshot = probe_exact_value(3);
    no_snapshot.processor_snapshot.reset();
    // Base keeps its numeric value, 1.0, but changes width: Bits64(0x3ff0000000000000) must not
    // pass for Bits32(0x3f800000).
    PreciseProbeValue wide_base = probe_exact_value(1);
    wide_base.base = ValueBits::of64(1.0);
    // Case 3 watches ratio and case 0 watches gain. The value is right for case 0, so it is the
    // parameter's identity that gets this packet refused.
    PrecisePacket other_parameter = probe_case_packet(3, probe_exact_value(0));
    // The content is either a sample or an error. An error's own message has to come through
    // unchanged, with no case name in front.
    PrecisePacket refused = probe_case_packet(0, probe_exact_value(0));
    refused.content = service::ObservationError::of(service::ObservationError::Kind::TrackUnavailable);
    PrecisePacket empty_value = probe_case_packet(0, probe_exact_value(0));
    // The sample is present but its value slot is empty, which is reported apart from a wrong
    // value.
    std::get<PreciseSample>(empty_value.content).values[0].reset();

    struct Case {
        std::uint8_t index;
        PrecisePacket packet;
        std::string text;
    };
    const std::vector<Case> cases{
        {0, probe_case_packet(0, rounded),
         "positive precise parameter oracle differs: current: Bits64(0x3ff0000000000000), base: "
         "Bits32(0x3f800000), target: Bits32(0x3f800000), precision: binary64, processor_snapshot: None"},
        {2, probe_case_packet(2, narrow_law),
         "ulp precise parameter oracle differs: current: Bits64(0x3ff0000000000001), base: Bits32(0x3f800000), "
         "target: Bits32(0x3f800000), precision: binary32, processor_snapshot: None"},
        {3, probe_case_packet(3, no_snapshot),
         "adapter precise parameter oracle differs: current: Bits64(0x3ff0000000800000), base: Bits32(0x3f800000), "
         "target: Bits32(0x3f800000), precision: binary64, processor_snapshot: None"},
        {1, probe_case_packet(1, wide_base),
         "negative precise parameter oracle differs: current: Bits64(0x3fefffffff000000), base: "
         "Bits64(0x3ff0000000000000), target: Bits32(0x3f800000), precision: binary64, processor_snapshot: None"},
        {0, other_parameter, "positive observed a different parameter"},
        {0, refused, service::ObservationError::of(service::ObservationError::Kind::TrackUnavailable).message()},
        {0, empty_value, "Missing precise parameter sample"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe_precise_sample_gap(c.index, c.packet).error(), c.text);

    // The wrapper puts the case name in front of an error, index 2 giving ulp, and passes a
    // success through untouched, as the 7 shows.
    EXPECT_EQ(freeze_collection_error(Result<int, std::string>(fail(std::string("late"))), 2).error(),
              "Replay precise Freeze collection for ulp: late");
    EXPECT_EQ(*freeze_collection_error(Result<int, std::string>(7), 2), 7);
}

// The engine's packet for each case, watched as the Watch would set it,
// passes the case's bit check: the probe carries binary64 exactly.
TEST(PreciseProbes, EveryCaseObservesItsExpectedBitsThroughTheCollector) {
    for (std::uint8_t c = 0; c < kPreciseCases; ++c) {
        auto made = ObservationCollector::create(precise_fixture_design(c), 48000);
        ASSERT_TRUE(made) << made.error();
        // The binding is a reference, so ui and collector live inside made and must not be used
        // beyond its scope.
        auto& [ui, collector] = *made;
        ASSERT_TRUE(collector.render(0));
        service::ObservationSelection selection;
        selection.kind = 0;
        selection.probe.rows[0].kind = synth::ProbeRow::Kind::Parameter;
        selection.probe.rows[0].parameter = {synth::NodeId{1},
                                             *synth::ParameterId::from_canonical(precise_parameter_name(c), false, 0)};
        // The target is set before the note is submitted. It takes the patch now under edit along
        // with the selection, which names node 1 and the case's parameter.
        collector.session().set_observation_target(selection, ui.state().edit.current().patch());
        const synth::NoteStart start{1, kPreciseKey, 0.0f, 0.8f, {}};
        ASSERT_TRUE(collector.submit_commands(std::vector<synth::EngineCommand>{
            synth::command::Note{0, synth::NoteCommand{synth::IdentifiedEvent{synth::identified::On{start}}}}}));
        // Stops at the first packet or after 8 blocks of 511 frames, which is 4088 frames or about
        // 85 ms at 48000 Hz. The assertion after the loop catches a run that ended with nothing.
        for (int i = 0; i < 8 && collector.packets().empty(); ++i) ASSERT_TRUE(collector.render(511));
        ASSERT_FALSE(collector.packets().empty());
        const auto checked = describe_precise_sample_gap(c, collector.packets().back());
        // The cast makes the case print as a number; a std::uint8_t would go to the stream as a
        // character.
        EXPECT_TRUE(checked) << static_cast<int>(c) << ": " << checked.error();
        const auto identity = observed_note_identity(collector.packets().back());
        ASSERT_TRUE(identity) << identity.error();
        EXPECT_EQ(identity->note_id, 1u);
        // The rest compares against texts that belong to case 0, such as gain in the query, so the
        // other cases stop here.
        if (c != 0) continue;

        // The phase record of the observation the application reads.
        const service::SessionObservation observation = collector.session().observation();
        ASSERT_TRUE(observation.history);
        const auto record = precise_phase_record("initial", observation, {});
        ASSERT_TRUE(record) << record.error();
        const auto& members = std::get<EvidenceJson::Object>(record->value);
        // The expected digest is recomputed from the fixture's JSON, so the record must describe
        // the design the collector was created with, down to the bytes of its text.
        const auto design_text = synth::validated_patch_to_json(precise_fixture_design(0));
        ASSERT_TRUE(design_text);
        EXPECT_EQ(members.at("design_sha256"), EvidenceJson(evidence_digest(*design_text)));
        EXPECT_EQ(members.at("status"), EvidenceJson("Live"));
        EXPECT_EQ(members.at("query"), EvidenceJson("track 0 \u00b7 Newest \u00b7 parameter(1, gain)"));
        EXPECT_EQ(members.at("stream"), EvidenceJson(std::uint64_t{1}));
        EXPECT_EQ(members.at("token"), EvidenceJson(observation.request_id));
        EXPECT_EQ(std::get<EvidenceJson::Array>(members.at("history").value).size(), observation.history->size());
        // Latest repeats the end of the history and is not a separate reading.
        EXPECT_EQ(members.at("latest"), std::get<EvidenceJson::Array>(members.at("history").value).back());
    }
}

// The acceptance path through the real widgets: the inspector's "…" and its
// Watch open the Signals view on the case parameter, whose exact effective
// value, adapter input, voice line and full-bit hover are painted in view.
TEST(PreciseProbes, TheWatchPaintsTheExactValueItsBitsAndTheVoiceLine) {
    for (std::uint8_t c = 0; c < kPreciseCases; ++c) {
        SCOPED_TRACE(precise_case_name(c));
        auto made = ObservationCollector::create(precise_fixture_design(c), 48000);
        ASSERT_TRUE(made) << made.error();
        auto& [ui, collector] = *made;
        // The screen size is fixed before the Watch is opened because later checks ask whether
        // text is fully visible on it.
        ui.set_screen({1000.0f, 650.0f});
        ASSERT_TRUE(collector.render(0));
        const auto opened = open_precise_watch(c, ui);
        ASSERT_TRUE(opened) << opened.error();
        ui.settle();
        const auto& signals = ui.state().panels.live_signals;
        EXPECT_TRUE(signals.open);
        const auto parameter = *synth::ParameterId::from_canonical(precise_parameter_name(c), false, 0);
        // The whole list is compared, so the Watch must add this parameter once and nothing else.
        EXPECT_EQ(signals.live.watched, (std::vector<workbench::WatchedParameter>{{kPreciseNode, parameter}}));

        const synth::NoteStart start{1, kPreciseKey, 0.0f, 0.8f, {}};
        ASSERT_TRUE(collector.submit_commands(std::vector<synth::EngineCommand>{
            synth::command::Note{0, synth::NoteCommand{synth::IdentifiedEvent{synth::identified::On{start}}}}}));
        for (int i = 0; i < 8 && collector.packets().empty(); ++i) ASSERT_TRUE(collector.render(511));
        ASSERT_FALSE(collector.packets().empty());
        // The packet arrived through render, so the UI has to settle again before the painted text
        // is read.
        ui.settle();

        const auto painted = describe_precise_observation(c, ui);
        ASSERT_TRUE(painted) << painted.error();
        const auto identity = observed_note_identity(collector.packets().back());
        ASSERT_TRUE(identity) << identity.error();
        const std::string label = precise_source_label(identity->slot, identity->note_id, identity->activation);
        // The word Effective rules out the value line, so a match has to be the separate voice
        // line, wholly in view, that starts with the slot, note id and activation read from the
        // packet.
        EXPECT_TRUE(std::ranges::any_of(*painted, [&](const PaintedGalley& g) {
            return g.fully_visible && g.text.starts_with(label) && g.text.find("Effective") == std::string::npos;
        })) << label;
        const auto hovered = check_full_precision_hover(c, ui, *painted);
        EXPECT_TRUE(hovered) << hovered.error();
    }
}

// The Signals view's own Watch path: during a replay it chooses module 1 and
// watches the case parameter in the saved-source list; live, where the module
// is the workbench's, it stops at the module drop-down.
TEST(PreciseProbes, TheSignalsViewWatchesTheCaseParameterOfASavedSource) {
    // The two cases cover both parameter names, gain for positive and ratio for adapter. The
    // enumerator's number is the case index the fixture takes.
    for (const PreciseCaseKind kind : {PreciseCaseKind::Positive, PreciseCaseKind::Adapter}) {
        const std::uint8_t c = static_cast<std::uint8_t>(kind);
        SCOPED_TRACE(precise_case_name(c));
        auto made = ObservationCollector::create(precise_fixture_design(c), 48000);
        ASSERT_TRUE(made) << made.error();
        auto& [ui, collector] = *made;
        ui.set_screen({1000.0f, 650.0f});
        ui.state().windows.signals_open = true;
        ui.settle();
        const auto live = signals_watch_parameter_step(ui, kind);
        ASSERT_FALSE(live);
        EXPECT_NE(live.error().find("signals-module"), std::string::npos) << live.error();

        service::PlaybackSession& session = collector.session();
        service::PlaybackSnapshot snapshot = session.snapshot();
        // Snapshot and observation are each read, altered and published back, so fields the test
        // does not touch keep the session's own values. The replay source lists one patch, the
        // design under edit.
        snapshot.performance_replay = true;
        session.publish_snapshot(snapshot);
        service::SessionObservation observation = session.observe();
        observation.observation_id = 7;
        observation.replay_source =
            service::ReplaySource{std::make_shared<const service::ReplaySource::PatchList>(
                                      service::ReplaySource::PatchList{ui.state().edit.current().patch()}),
                                  {},
                                  0,
                                  0};
        session.publish_observation(observation);
        ui.settle();
        const auto watched = signals_watch_parameter_step(ui, kind);
        ASSERT_TRUE(watched) << watched.error();
        // A replay has its own selection, saved, apart from the live one that the previous test
        // reads.
        const workbench::SignalSelection& saved = ui.state().panels.live_signals.saved;
        const auto parameter = *synth::ParameterId::from_canonical(precise_parameter_name(c), false, 0);
        EXPECT_EQ(saved.watched, (std::vector<workbench::WatchedParameter>{{kPreciseNode, parameter}}));
        EXPECT_EQ(saved.filter, precise_parameter_name(c));
        // The id carries the parameter, signals-remove:1:gain for the positive case, so finding it
        // shows that the watched row is in the UI as well as in the state.
        EXPECT_TRUE(ui.find_element(std::string("signals-remove:1:").append(precise_parameter_name(c))));
    }
}

TEST(PreciseProbes, PaintedGalleysAreReadFromTheFrameAgainstTheVirtualScreen) {
    auto made = ObservationCollector::create(precise_fixture_design(0), 48000);
    ASSERT_TRUE(made) << made.error();
    auto& [ui, collector] = *made;
    ui.set_screen({1000.0f, 650.0f});
    ui.settle();
    const std::vector<PaintedGalley> galleys = collect_painted_galleys(ui);
    ASSERT_FALSE(galleys.empty());
    const ulvar::gui::Rect screen{{0.0f, 0.0f}, {1000.0f, 650.0f}};
    // Each flag must equal what the galley's own rectangle and clip give on the 1000 by 650
    // screen. The any_of below keeps the test from passing on a frame in which nothing is visible.
    for (const PaintedGalley& g : galleys) EXPECT_EQ(g.fully_visible, painted_fully_visible(g.rect, g.clip, screen));
    EXPECT_TRUE(std::ranges::any_of(galleys, [](const PaintedGalley& g) { return g.fully_visible; }));

    // Nothing watched yet: the refusals name what was not painted.
    EXPECT_EQ(describe_precise_observation(0, ui).error(),
              "positive exact effective value is not fully painted: Effective 1.0000000018626451");
    EXPECT_EQ(check_full_precision_hover(0, ui, galleys).error(), "No visible effective galley to hover");
}

}  // namespace
}  // namespace orrin::vale::app
