/*
 * Checks the signal acceptance sets from their arithmetic up to whole folders on disk, nearly
 * always by exact bits, text or bytes rather than tolerances. The first tests fix the LFO oracle,
 * the packet JSON, the replay fixture and the progress texts on hand-made values. The folder tests
 * then build a set in a temporary directory, replay it through both replay functions, and damage
 * one file at a time to see which error comes back. One hand-made packet serves the writer tests
 * and the stored folders alike. The last test runs the two create functions end to end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "orrin/base/files/read.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/synth/engine/command_debug.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/observation/probe_error.hpp"
#include "orrin/vale/acceptance/acceptance_signal_sets.hpp"
#include "orrin/vale/acceptance/acceptance_signals.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;
using synth::ProbeRow;
using synth::RenderQuality;

// Comparing bit patterns makes the oracle checks exact: a result one rounding step away fails, and
// so does -0.0 where 0.0 is expected, which a float comparison would let through.
std::uint32_t lfo_bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// ---- LFO oracle ----

TEST(LfoOracle, PhaseStepIsTwoOverTheOversampledRateInBinary32) {
    struct Row {
        std::uint32_t rate;
        RenderQuality quality;
        float step;
    };
    // The last two rows reach the 8000 Hz floor. 3000 at X2 gives 6000, which is raised to 8000,
    // so the floor applies after oversampling; raising 3000 first would give 16000 and a step half
    // as large.
    const Row rows[] = {
        {48000, RenderQuality::X1, 2.0f / 48000.0f},  {48000, RenderQuality::X2, 2.0f / 96000.0f},
        {48000, RenderQuality::X4, 2.0f / 192000.0f}, {44100, RenderQuality::X4, 2.0f / 176400.0f},
        {1000, RenderQuality::X1, 2.0f / 8000.0f},    {3000, RenderQuality::X2, 2.0f / 8000.0f},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(lfo_bits(lfo_oracle_phase_step(row.rate, row.quality)), lfo_bits(row.step))
            << row.rate << " " << static_cast<int>(row.quality);
    }
}

TEST(LfoOracle, TheValueIsTheSineOfThePhaseBeforeTheLastStep) {
    // One step per frame at X1: frame 0 reads phase 0, frame 1 one step.
    const float x1 = lfo_oracle_phase_step(48000, RenderQuality::X1);
    // At X1 frame f has taken f steps. At X4 it has taken 4f + 3, so frame 1 below stands at seven
    // steps.
    EXPECT_EQ(lfo_bits(lfo_oracle_phase(0, 48000, RenderQuality::X1)), lfo_bits(0.0f));
    EXPECT_EQ(lfo_bits(lfo_oracle_phase(1, 48000, RenderQuality::X1)), lfo_bits(x1));
    EXPECT_EQ(lfo_bits(lfo_oracle_value(0, 48000, RenderQuality::X1)), lfo_bits(0.0f));
    // Four steps per frame at X4: frame 0 has taken three of them.
    const float x4 = lfo_oracle_phase_step(48000, RenderQuality::X4);
    // The expected phase is written as repeated additions, not as 3 * x4, because each binary32
    // addition rounds. The oracle has to accumulate in the same way to match bit for bit.
    EXPECT_EQ(lfo_bits(lfo_oracle_phase(0, 48000, RenderQuality::X4)), lfo_bits(x4 + x4 + x4));
    EXPECT_EQ(lfo_bits(lfo_oracle_phase(1, 48000, RenderQuality::X4)), lfo_bits(x4 + x4 + x4 + x4 + x4 + x4 + x4));
    const float p = lfo_oracle_phase(1000, 48000, RenderQuality::X1);
    // The constant is two pi in binary32, and with a float argument std::sin stays in single
    // precision. Doing either part in double could change the last bit. At frame 1000 the phase is
    // about 1000 / 24000 = 0.0417, so the sine is well away from zero.
    EXPECT_EQ(lfo_bits(lfo_oracle_value(1000, 48000, RenderQuality::X1)), lfo_bits(std::sin(p * 6.2831855f)));
}

TEST(LfoOracle, PhaseWrapsBelowOne) {
    // At the 8000 Hz floor a cycle is 4000 steps: the phase falls back once.
    float previous = 0.0f;
    int wraps = 0;
    // 4100 frames run about 100 steps past the one expected wrap and stay far from a second one
    // near step 8000, so small rounding drift in the accumulated phase cannot change the count.
    for (std::uint64_t f = 0; f < 4100; ++f) {
        const float phase = lfo_oracle_phase(f, 8000, RenderQuality::X1);
        ASSERT_LT(phase, 1.0f);
        ASSERT_GE(phase, 0.0f);
        if (phase < previous) ++wraps;
        previous = phase;
    }
    EXPECT_EQ(wraps, 1);
}

TEST(SignalSets, RenderFramesAndQualities) {
    EXPECT_EQ(signal_render_frames(48000), (SignalRenderFrames{1504, 991, 2432}));
    EXPECT_EQ(signal_set_quality("X4"), RenderQuality::X4);
    // Names are matched exactly: case matters and a trailing blank is not trimmed.
    for (const char* bad : {"X3", "x1", "X1 ", "", "X"}) EXPECT_FALSE(signal_set_quality(bad)) << bad;
    // The three qualities form a ring, so stepping on from X4 comes back to X1.
    EXPECT_EQ(next_render_quality(RenderQuality::X1), RenderQuality::X2);
    EXPECT_EQ(next_render_quality(RenderQuality::X2), RenderQuality::X4);
    EXPECT_EQ(next_render_quality(RenderQuality::X4), RenderQuality::X1);
}

TEST(SignalSets, FixturePatchHoldsTheOracleNodesAndTheMacro) {
    const synth::Patch patch = signals_fixture_patch(RenderQuality::X4);
    EXPECT_EQ(patch.quality, RenderQuality::X4);
    // An ASSERT, because the next lines index the first macro, and later its first route, and must
    // not run on an empty list.
    ASSERT_EQ(patch.macros.size(), 1u);
    EXPECT_EQ(patch.macros[0].name, "Fine offset");
    ASSERT_EQ(patch.macros[0].routes.size(), 1u);
    EXPECT_EQ(patch.macros[0].routes[0].target.node, synth::NodeId{1});
    EXPECT_EQ(patch.macros[0].routes[0].depth, synth::MappingValue::binary32(1000.0f));
    // Looks a node up by id rather than by position, so the test does not depend on the order of
    // the patch's nodes. It returns null when the id is absent, hence the ASSERT_NE before each
    // use.
    const auto node = [&](std::uint32_t id) -> const synth::NodeSpec* {
        for (const synth::NodeSpec& n : patch.nodes) {
            if (n.id.value == id) return &n;
        }
        return nullptr;
    };
    ASSERT_NE(node(9), nullptr);
    EXPECT_EQ(node(9)->kind.lfo_shape(), synth::LfoShape::Sine);
    ASSERT_NE(node(10), nullptr);
    EXPECT_EQ(node(10)->kind, synth::NodeKind(synth::NodeKindCode::Performance));
    // Holding the right nodes is not enough: the patch must also pass the compiler, here without
    // either of the two optional pointers.
    EXPECT_TRUE(synth::compile::compile_patch(patch, nullptr, nullptr).has_value());
}

// ---- Packet writer ----

service::PrecisePacket sampled_packet() {
    // A packet with two of its taps filled: the Fine parameter of node 1, and output 0 of node 9.
    // Tests change their own copy to reach other forms, so changing a value here also changes the
    // literal JSON expected below.
    service::PrecisePacket packet;
    packet.token = 7;
    packet.frame = 1024;
    packet.rate = 48000;
    packet.track = 2;
    packet.generation = 1;
    packet.taps[0] =
        ProbeRow{ProbeRow::Kind::Parameter, {}, 0, {synth::NodeId{1}, synth::ParameterId(synth::ParameterCode::Fine)}};
    packet.taps[1] = ProbeRow{ProbeRow::Kind::NodeOutput, synth::NodeId{9}, 0, {}};
    service::PreciseSample sample;
    sample.note_id = 3;
    sample.releasing = true;
    sample.slot = 4;
    sample.pitch = 69;
    sample.activation = 12;
    // Held as an index, not as a factor: 1 is written as "X2".
    sample.quality = 1;
    // The value comes first, then its base and its target. 17.25f has the bits 1099563008 and
    // 517.25f has 1140936704, the numbers the JSON test expects under base_bits and target_bits.
    sample.values[0] =
        service::PreciseProbeValue{517.25, service::ValueBits::of32(17.25f), service::ValueBits::of32(517.25f),
                                   service::ValuePrecision::Binary32, std::nullopt};
    // An output has no base or target, so both are left empty and become null in the JSON, while
    // current_bits still carries 0.5f as 1056964608.
    sample.values[1] = service::PreciseProbeValue{0.5, {}, {}, service::ValuePrecision::Binary32, std::nullopt};
    packet.content = sample;
    return packet;
}

// Returns the compact JSON, or the writer's error between angle brackets. A packet's JSON starts
// with a brace, so the two cannot be confused, and one string comparison covers both success and
// refusal.
std::string packet_compact(const service::PrecisePacket& packet, bool releasing) {
    json::Writer w(json::Layout::Compact);
    const auto written = signal_packet_to_json(w, packet, releasing);
    if (!written) return "<" + written.error() + ">";
    return *std::move(w).finish();
}

TEST(SignalPacket, SampleIsWrittenWithKeysInByteOrderAndEightValues) {
    // The selection is written as one string, not as nested JSON. It lists all eight tap places,
    // with None for those not filled, so its length does not depend on trimming the unused ones.
    const std::string selection =
        "ProbeRequest { voice: Newest, taps: [Some(Parameter(ParameterKey { node: NodeId(1), parameter: Fine })), "
        "Some(Output { node: NodeId(9), port: 0 }), None, None, None, None, None, None] }";
    // The values array likewise keeps eight places, so entry i belongs to tap i; unfilled ones are
    // null.
    const std::string values =
        R"([{"base_bits":1099563008,"current_bits":1140936704,"target_bits":1140936704},)"
        R"({"base_bits":null,"current_bits":1056964608,"target_bits":null},null,null,null,null,null,null])";
    EXPECT_EQ(packet_compact(sampled_packet(), true),
              R"({"error":null,"frame":1024,"generation":1,"rate":48000,"selection":")" + selection +
                  R"(","snapshot":{"activation":12,"note_id":3,"pitch":69,"quality":"X2","releasing":true,"slot":4,)"
                  R"("values":)" +
                  values + R"(},"token":7,"track":2})");
    // Without `releasing` the key is left out, nothing else changes.
    const std::string without = packet_compact(sampled_packet(), false);
    EXPECT_EQ(without.find("releasing"), std::string::npos);
    // With the key gone, quality and slot must be direct neighbours, which also shows that no
    // stray comma is left behind.
    EXPECT_NE(without.find(R"("quality":"X2","slot":4)"), std::string::npos);
}

TEST(SignalPacket, ErrorNoteAndVoiceForms) {
    service::PrecisePacket packet = sampled_packet();
    // The content holds either a sample or an error. With an error the snapshot is null and the
    // message stands under "error", but the selection is still written, so a reader can tell what
    // was asked for.
    packet.content = synth::ObservationError::probe(synth::ProbeError::of(synth::ProbeError::Kind::VoiceUnavailable));
    packet.voice = synth::ProbeRequest::Voice::Slot;
    packet.voice_slot = 7;
    const std::string text = packet_compact(packet, true);
    EXPECT_NE(text.find(R"("error":"selected voice is not audible")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("snapshot":null)"), std::string::npos);
    EXPECT_NE(text.find("voice: Slot(7)"), std::string::npos);

    packet = sampled_packet();
    packet.voice = synth::ProbeRequest::Voice::Note;
    packet.voice_note = 3;
    // The requested note and the sampled note are separate fields: the selection still says
    // Identified(3) although the sample names no note and writes null.
    std::get<service::PreciseSample>(packet.content).note_id.reset();
    const std::string identified = packet_compact(packet, false);
    EXPECT_NE(identified.find("voice: Identified(3)"), std::string::npos);
    EXPECT_NE(identified.find(R"("note_id":null)"), std::string::npos);
}

TEST(SignalPacket, AWideBaseIsRefusedForTheLog) {
    service::PrecisePacket packet = sampled_packet();
    // The base is 1.0, which binary32 holds exactly, and the packet is refused all the same. The
    // refusal therefore follows the stored width, not whether the number would survive narrowing.
    std::get<service::PreciseSample>(packet.content).values[2] =
        service::PreciseProbeValue{1.0, service::ValueBits::of64(1.0), service::ValueBits::of32(1.0f),
                                   service::ValuePrecision::Binary64, std::nullopt};
    EXPECT_EQ(packet_compact(packet, true), "<" + std::string(kWideValueNeedsReceipt) + ">");
    // The first packet can be written and the second cannot. The whole log must then fail, rather
    // than come back shortened to the packets that worked.
    const std::vector<service::PrecisePacket> log{sampled_packet(), packet};
    const auto text = signal_packets_text(log, false);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), kWideValueNeedsReceipt);
    // The log is a pretty array, two blanks per level.
    const auto one = signal_packets_text(std::span(log).first(1), false);
    ASSERT_TRUE(one);
    // Seventeen characters cover the opening bracket, the brace at two blanks and the first key at
    // four, which is enough to fix the indentation.
    EXPECT_EQ(one->substr(0, 17), "[\n  {\n    \"error\"");
}

// ---- Replay fixture ----

TEST(ReplayFixture, FramesAreTakenIn64Bits) {
    // At 48000 the take ends at 48000 / 2 + 16384 = 40384, and the post-boundary target is 12000 +
    // 960 + 10240 = 23200.
    const ReplayFixtureFrames at48 = replay_fixture_frames(48000);
    EXPECT_EQ(at48.second_chord, 20192u);
    EXPECT_EQ(at48.take_end, 40384u);
    EXPECT_EQ(at48.post_boundary_target, 23200u);
    EXPECT_EQ(at48.standard_advance, 992u);
    const std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(replay_fixture_frames(top).take_end, std::uint64_t{top} / 2 + 16384);
    // Each quotient is rounded down on its own before the sum: 1073741823 + 85899345 + 10240 =
    // 1159651408. Adding the fractions first would give one frame more.
    EXPECT_EQ(replay_fixture_frames(top).post_boundary_target,
              std::uint64_t{top} / 4 + std::uint64_t{top} / 50 + 10240);
}

TEST(ReplayFixture, ProjectHoldsTheSevenCommandsAndOneReplacement) {
    const auto project = build_replay_fixture_project(48000, RenderQuality::X1);
    ASSERT_TRUE(project) << project.error();
    const synth::Take& take = project->take();
    EXPECT_EQ(take.metadata().end_frame, 40384u);
    ASSERT_EQ(take.commands().size(), 7u);
    // Three commands share frame 0 and three share 20192, the second chord's frame. The frame
    // alone cannot order them, so the sequence number must run on from 0 to 6 across the whole
    // take.
    const std::uint64_t frames[] = {0, 0, 0, 4096, 20192, 20192, 20192};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(take.commands()[i].frame, frames[i]) << i;
        EXPECT_EQ(take.commands()[i].sequence, i);
    }
    EXPECT_NE(synth::debug_text(take.commands()[3].command).find("31.5"), std::string::npos)
        << synth::debug_text(take.commands()[3].command);
    ASSERT_TRUE(project->replacements());
    ASSERT_EQ(project->replacements()->entries.size(), 1u);
    // The graph replacement falls on the same frame as the second chord's commands, so playback
    // meets both at one boundary.
    EXPECT_EQ(project->replacements()->entries[0].frame, 20192u);
    // Its bytes decode to a project that encodes to the same bytes.
    const auto bytes = project->encode();
    ASSERT_TRUE(bytes);
    const auto decoded = synth::PerformanceProject::decode(*bytes);
    ASSERT_TRUE(decoded) << decoded.error().debug();
    // Comparing the encoded bytes also catches a field that decodes to something different but
    // would be missed by a check of selected members.
    EXPECT_EQ(*decoded->encode(), *bytes);
    // Every quality the creates accept builds (an oversampled scene reserves its latency).
    for (const RenderQuality q : {RenderQuality::X2, RenderQuality::X4}) {
        const auto oversampled = build_replay_fixture_project(44100, q);
        EXPECT_TRUE(oversampled) << oversampled.error();
    }
}

TEST(ReplayFixture, FixturePatchCarriesItsQualityAndFine) {
    for (const RenderQuality q : {RenderQuality::X1, RenderQuality::X4}) {
        const synth::compile::CompiledPatchHandle patch = compile_fixture_patch(q, 123.0f);
        // Positions matter here: the node holding Fine must be first and node 9 last. These are
        // the same two nodes the sampled packet taps.
        EXPECT_EQ(patch->document.quality, q);
        EXPECT_EQ(patch->document.nodes.back().id, synth::NodeId{9});
        EXPECT_EQ(patch->document.nodes.front().parameters.get(synth::ParameterId(synth::ParameterCode::Fine)),
                  synth::MappingValue::binary32(123.0f));
    }
}

// ---- Saved progress ----

TEST(SavedProgress, DescriptionAndStepsAreExact) {
    SavedProgressState state;
    state.previous_packet_frame = 992;
    state.latest_packet_frame = 1504;
    state.source_frame = 2048;
    state.submitted_frame = 1536;
    state.source_finished = false;
    state.window_end = 4096;
    state.output_steps = 3;
    state.start_submitted = 1024;
    state.selection_token = 5;
    state.previous_token = 4;
    // An optional frame is printed as Some(...) or None, and the token pair is the selection's
    // followed by the previous packet's, so 5/4 means that the two differ.
    EXPECT_EQ(describe_saved_progress(state),
              "previous_packet_frame=992 latest_packet_frame=Some(1504) source_frame=2048 submitted_frame=1536 "
              "source_finished=false window_end=4096 output_steps=3 start_submitted=1024 token=5/4");
    state.latest_packet_frame.reset();
    state.source_finished = true;
    // This message repeats the description's fields up to output_steps but leaves out
    // start_submitted and the tokens, so the two texts cannot be built by simply adding a prefix.
    EXPECT_EQ(saved_progress_did_not_advance(state),
              "Saved observation did not advance inside its bounded source window: previous_packet_frame=992 "
              "latest_packet_frame=None source_frame=2048 submitted_frame=1536 source_finished=true window_end=4096 "
              "output_steps=3");
    // The figures fit one step for each started 512 frames between the second argument and the
    // first, plus one: 1024 gives 2 + 1 and 1025 gives 3 + 1. A target already passed counts as
    // distance 0 and gives 1, with no unsigned wrap from 100 - 4000.
    EXPECT_EQ(saved_progress_steps(1, 0), 2u);
    EXPECT_EQ(saved_progress_steps(1024, 0), 3u);
    EXPECT_EQ(saved_progress_steps(1025, 0), 4u);
    EXPECT_EQ(saved_progress_steps(100, 4000), 1u);
}

// ---- Stored folders ----

// The offline renders start threads.
class SignalFolderConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // string holds the real directory name only after the call.
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-signals-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // A folder as the replay-signals create leaves it, its PCM the offline
    // render of the fixture project.
    fs::path make_folder() {
        // The checks in this function are EXPECTs because gtest's ASSERT macros return without a
        // value and so cannot stand in a function that returns a path.
        const fs::path dir = root_ / "set";
        fs::create_directory(dir);
        auto project = build_replay_fixture_project(48000, RenderQuality::X1);
        EXPECT_TRUE(project);
        EXPECT_TRUE(service::write_artifact_project(dir / "performance.bnproj", *project));
        auto pcm = service::replay_preview(*project);
        EXPECT_TRUE(pcm);
        pcm_ = pcm->samples;
        const std::vector<service::PrecisePacket> packets{sampled_packet()};
        // The same samples go in as both the performance and the reference, so the two PCM files
        // start out equal. The packet is the hand-made one and was never observed in this render.
        const auto written =
            write_replay_signals_folder(dir, *project, ReplaySignalsRun{48000, "X1", pcm_, pcm_, packets});
        EXPECT_TRUE(written) << (written ? "" : written.error().message());
        return dir;
    }

    // Dereferences the result unchecked, so callers must name a file that exists and is no larger
    // than 1 GiB.
    static std::string read(const fs::path& path) { return *files::read_limited(path, std::size_t{1} << 30); }
    static void write(const fs::path& path, const std::string& bytes) {
        // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
        // statement, so the data has reached the file before a replay opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path root_;
    std::vector<float> pcm_;
};

TEST_F(SignalFolderConcurrent, UntouchedFolderReplaysExactlyInBothSets) {
    const fs::path dir = make_folder();
    const auto created = CreateRecord::read(dir);
    ASSERT_TRUE(created);
    // std::get throws if the record holds another type, so these lines check the stored type as
    // well as the number.
    EXPECT_EQ(std::get<std::uint64_t>(created->value("commands")), 7u);
    EXPECT_EQ(std::get<std::uint64_t>(created->value("graph_changes")), 1u);
    // The samples are interleaved stereo, two floats to a frame, hence the halving.
    EXPECT_EQ(std::get<std::uint64_t>(created->value("frames")), pcm_.size() / 2);
    EXPECT_EQ(read(dir / "performance.f32le"), read(dir / "reference.f32le"));

    const auto replayed = replay_signals_acceptance_replay(dir.string());
    ASSERT_TRUE(replayed) << replayed.error().message();
    const std::string replay = read(dir / "replay.json");
    EXPECT_NE(replay.find("\"exact_pcm\": true"), std::string::npos);
    EXPECT_NE(replay.find("\"frames\": " + std::to_string(pcm_.size() / 2)), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "replayed.wav"));

    // The signals set's replay reads the same four digests, and truncates
    // the replay record it finds.
    const auto signals = signals_acceptance_replay(dir.string());
    ASSERT_TRUE(signals) << signals.error().message();
    const std::string again = read(dir / "replay.json");
    EXPECT_NE(again.find("\"exact_project_bytes\": true"), std::string::npos);
    EXPECT_NE(again.find("\"packet_payload_sha256\""), std::string::npos);
}

TEST_F(SignalFolderConcurrent, AnyTamperedFileFailsBeforeAnyRender) {
    const fs::path dir = make_folder();
    struct Row {
        const char* file;
        std::size_t at;
    };
    // One bit is flipped in each file while its length stays the same, so a size check could not
    // notice the change. Each offset must lie inside its file.
    for (const Row row : {Row{"packets.json", 10}, Row{"performance.f32le", 4000}, Row{"reference.f32le", 0},
                          Row{"performance.bnproj", 100}}) {
        const std::string original = read(dir / row.file);
        std::string changed = original;
        changed[row.at] = static_cast<char>(changed[row.at] ^ 1);
        write(dir / row.file, changed);
        // Removed first, so that finding it absent below proves this round wrote none. Removing a
        // file that is not there is no error.
        fs::remove(dir / "replayed.wav");
        const auto replay = replay_signals_acceptance_replay(dir.string());
        ASSERT_FALSE(replay) << row.file;
        EXPECT_EQ(replay.error().message(), kSavedSignalHashesDiffer) << row.file;
        const auto signals = signals_acceptance_replay(dir.string());
        ASSERT_FALSE(signals) << row.file;
        EXPECT_EQ(signals.error().message(), kSignalEvidenceDiffers) << row.file;
        EXPECT_FALSE(fs::exists(dir / "replayed.wav")) << row.file;
        // Restored before the next row, so each failure comes from that row's file alone.
        write(dir / row.file, original);
    }
    // A digest edited in "create.json" is a changed artifact too.
    const std::string create = read(dir / "create.json");
    std::string edited = create;
    // The text searched for is 15 characters long, so adding 16 lands on the second digit of the
    // digest. The swap below always changes that digit and leaves a valid hex character, so the
    // record still parses and only the comparison can fail.
    const std::size_t at = edited.find("\"pcm_sha256\": \"") + 16;
    edited[at] = edited[at] == '0' ? '1' : '0';
    write(dir / "create.json", edited);
    EXPECT_EQ(replay_signals_acceptance_replay(dir.string()).error().message(), kSavedSignalHashesDiffer);
    // An empty array is valid JSON without any digests and counts as differing evidence. The lone
    // brace further down is not JSON at all and must give a different error.
    write(dir / "create.json", "[]");
    EXPECT_EQ(signals_acceptance_replay(dir.string()).error().message(), kSignalEvidenceDiffers);
    write(dir / "create.json", "{");
    EXPECT_NE(signals_acceptance_replay(dir.string()).error().message(), kSignalEvidenceDiffers);
}

// Past its cap a record is refused with the cap and its path.
TEST_F(SignalFolderConcurrent, OversizedRecordsAreRefusedAtTheirRead) {
    const fs::path dir = make_folder();
    const auto oversized = [&](const fs::path& path) {
        return "Larger than its " + std::to_string(kSignalRecordCap) + "-byte limit at path \"" + path.string() + "\"";
    };
    // One byte past the cap is enough. The blanks would also fail the digest comparison, so
    // getting the size message shows that the limit is applied before any digest is compared.
    write(dir / "packets.json", std::string(kSignalRecordCap + 1, ' '));
    EXPECT_EQ(replay_signals_acceptance_replay(dir.string()).error().message(), oversized(dir / "packets.json"));
    write(dir / "create.json", std::string(kSignalRecordCap + 1, ' '));
    // Both records are too large by now, and the error names create.json, so this replay reads
    // that one before packets.json.
    EXPECT_EQ(signals_acceptance_replay(dir.string()).error().message(), oversized(dir / "create.json"));
    // A missing file is the system's error, not the digest text.
    fs::remove(dir / "create.json");
    const auto missing = signals_acceptance_replay(dir.string());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("No such file"), std::string::npos) << missing.error().message();
}

// The creates run the real application: a refused quality makes nothing; a
// run either passes with its record or fails leaving no signals folder (the
// replay set keeps only the project it saved first).
TEST_F(SignalFolderConcurrent, CreatesRefuseBadQualitiesAndAFailedSignalsCreateLeavesNothing) {
    const fs::path signals = root_ / "signals";
    const auto bad = signals_acceptance_create(signals.string(), 48000, "X3");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), kInvalidQuality);
    // The quality is checked before the folder is made, so the valid create below can use the same
    // path afresh.
    EXPECT_FALSE(fs::exists(signals));
    const fs::path saved = root_ / "saved";
    EXPECT_EQ(replay_signals_acceptance_create(saved.string(), 48000, "X1 ").error().message(), kInvalidQuality);
    EXPECT_FALSE(fs::exists(saved));

    const auto created = signals_acceptance_create(signals.string(), 48000, "X1");
    ASSERT_TRUE(created) << created.error().message();
    const auto record = CreateRecord::read(signals);
    ASSERT_TRUE(record);
    EXPECT_EQ(std::get<std::uint64_t>(record->value("graph_changes")), 1u);
    EXPECT_EQ(record->text("timestamp"), "source block end before voice gain/decimation/effects");
    EXPECT_EQ(std::get<bool>(record->value("physical_device")), false);
    // Here both files come from a real run rather than from one shared buffer, so their equality
    // is a result of the create and not of the test's setup.
    EXPECT_EQ(read(signals / "performance.f32le"), read(signals / "reference.f32le"));
    // The replay-signals create runs through every step on the observer's 1000 x 650 screen.
    const auto replayed = replay_signals_acceptance_create(saved.string(), 48000, "X1");
    ASSERT_TRUE(replayed) << replayed.error().message();
    const auto saved_record = CreateRecord::read(saved);
    ASSERT_TRUE(saved_record);
    EXPECT_EQ(std::get<std::uint64_t>(saved_record->value("commands")), 7u);
    EXPECT_EQ(std::get<std::uint64_t>(saved_record->value("graph_changes")), 1u);
    EXPECT_EQ(read(saved / "performance.f32le"), read(saved / "reference.f32le"));
}

}  // namespace
}  // namespace orrin::vale::app
