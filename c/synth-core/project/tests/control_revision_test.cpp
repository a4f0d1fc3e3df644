/*
 * Exercises changing a take's control values while it plays: ControlRevision::prepare compares an
 * edited project with the playing one and keeps the differences as rows, and admit swaps the
 * edited project in at a block boundary. The prepare tests look at refusals and rows, the admit
 * tests at what reaches the instrument, and the endpoint tests send the same work as requests
 * through submit and reclaim. A revision fits only the revision number it was prepared from, and
 * an admission raises that number by one. Where updates matter, the instruments are recorders that
 * render nothing, so results are read from what they were sent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/project/output/buffered/playback_replay.hpp"
#include "orrin/synth/project/replay/controls/control_revision.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using Code = ControlRevisionError::Code;

const ParameterId kRevisionCutoff = ParameterId::parse("cutoff").value();
constexpr std::uint32_t kFilterNode = 4;  // the warm_patch patch's low-pass filter

// Built once on first use and shared, so the compiled scene and the recorder's reported state come
// from the same patch.
const Patch& warm_patch() {
    static const Patch patch = presets::warm_poly();
    return patch;
}

// Keeps every settings update it is given and reports the warm_patch patch's
// global-control state (or none).
class RecordingInstrument final : public Instrument {
public:
    // With projects false the settings stay empty and voice_settings() reports none, which is what
    // makes a changed voice gain impossible to admit.
    explicit RecordingInstrument(bool projects) {
        if (projects) settings = global_controls::project_state(warm_patch());
    }
    void note_on(std::uint8_t, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate& update) override { updates.push_back(update); }
    void render(std::span<float>, std::span<float>) override {}
    void render_offline(std::span<float>, std::span<float>) override {}
    void set_transport(const TransportState&) override {}
    bool is_idle() const override { return true; }
    std::size_t active_voice_count() const override { return 0; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}
    std::optional<GlobalControlState> voice_settings() const override { return settings; }

    // Fixed at construction: apply_update stores an update without folding it in, so this keeps
    // the patch's own state whatever has been applied.
    std::optional<GlobalControlState> settings;
    std::vector<InstrumentUpdate> updates;
};

// The factory works in two steps, first a builder for a spec and then the instrument itself. Both
// ignore their arguments, so any track gets a recorder.
ReplayServices recording_services(bool projects = true) {
    ReplayServices services;
    services.instruments = [projects](const InstrumentSpec&) -> InstrumentBuilder {
        return [projects](const dsp::SynthesisBudget*,
                          float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            auto recorder = std::make_unique<RecordingInstrument>(projects);
            // Room for 64 updates up front, so that storing one does not grow the vector while an
            // AllocationGuard is counting. The tests' clear() keeps this capacity.
            recorder->updates.reserve(64);
            return recorder;
        };
    };
    return services;
}

// Track 0 plays the warm_patch poly patch.
SavedScene warm_scene(std::optional<ReplacementPolicy> policy = std::nullopt) {
    SceneDescription d;
    auto program = compile::compile_patch(warm_patch(), nullptr, nullptr);
    EXPECT_TRUE(program.has_value());
    d.tracks = {SceneTrack{InstrumentSpec{ModularInstrumentSpec{*program}, 8}, std::nullopt, 1.0f}};
    SceneEngineConfig config;
    config.replacement = policy;
    return *SavedScene::capture(48000, std::move(d), std::move(config));
}

// Kept apart from the command below so that a test can compare a recorded update with it directly.
ModularUpdate cutoff_update(float hz) { return modular_update::Parameter{{kFilterNode, kRevisionCutoff}, hz}; }
EngineCommand cutoff(float hz) { return command::Params{0, InstrumentUpdate{cutoff_update(hz)}}; }
// Addresses the gain by its global-control index instead of a node and parameter, so a difference
// here ends up in global_rows() and not in rows().
EngineCommand voice_gain(double value) {
    return command::Params{
        0, InstrumentUpdate{ModularUpdate{modular_update::GlobalControl{index_of(GlobalControl::VoiceGain), value}}}};
}
EngineCommand note(float velocity) { return command::Note{0, note_command::NoteOn{60, 0.0f, velocity}}; }
EngineCommand musical_time() { return command::MusicalTime{MusicalTimeRecord{0.0, 120.0, true}}; }

using replay_test::take_of;
using replay_test::Timed;

// The default end of 4096 is eight blocks of 512, so tests that render whole blocks land exactly
// on the take's end. No replacement binding is given.
PerformanceProject project_of(const SavedScene& scene, const std::vector<Timed>& commands, std::uint64_t end = 4096) {
    auto project = PerformanceProject::create(scene, take_of(end, commands), std::nullopt);
    check(project.has_value(), "test project is valid");
    return std::move(*project);
}

// The window equals the 512-frame blocks the tests render; the other limits keep their defaults.
ControlBudget budget() { return ControlBudget{.window_frames = 512}; }

// The playing take: a musical time and a note at 0, the cutoff at 100 and
// 2000, the voice gain at 300.
std::vector<Timed> base_commands(float late_cutoff = 1000.0f, double gain = 0.5) {
    // Positions matter to the tests: index 1 is the note that the refusal cases alter, and index 4
    // is the late cutoff read back after an admission.
    return {{musical_time(), 0},
            {note(0.8f), 0},
            {cutoff(800.0f), 100},
            {voice_gain(gain), 300},
            {cutoff(late_cutoff), 2000}};
}

// A replay over the base commands together with the scene it was made from. The scene is declared
// before the replay because the replay's initializer reads it, and prepare() reuses it so that
// edited projects keep the same origin.
struct Playing {
    SavedScene scene = warm_scene();
    GraphReplay replay;
    std::vector<float> left = std::vector<float>(512);
    std::vector<float> right = std::vector<float>(512);

    explicit Playing(bool projects = true)
        : replay(*GraphReplay::begin(project_of(scene, base_commands()), 64, recording_services(projects))) {}

    RecordingInstrument& recorder() {
        // The cast holds because recording_services builds nothing but RecordingInstrument.
        return static_cast<RecordingInstrument&>(*replay.engine().tracks()[0].instrument);
    }
    void block() { ASSERT_TRUE(replay.render_block(left, right).has_value()); }
    // The saved source is read at the time of the call, so the result is tied to the revision
    // playing then. A later admission makes it stale.
    Result<std::unique_ptr<ControlRevision>, ControlRevisionError> prepare(const std::vector<Timed>& commands,
                                                                           const ControlBudget& b = budget()) {
        return ControlRevision::prepare(replay.saved_source(), project_of(scene, commands), b);
    }
};

// Gives no value when the revision was prepared, so a test can expect success and refusals through
// one comparison.
std::optional<Code> refusal(const Result<std::unique_ptr<ControlRevision>, ControlRevisionError>& prepared) {
    if (prepared) return std::nullopt;
    return prepared.error().code();
}

// The limits are checked even when nothing differs: the unchanged take is refused for 0 rows or 0
// points. Commands count both takes, 5 + 5, so 10 fits and 9 does not. A changed cutoff has two
// changes in each take, at 100 and at 2000, which is too much for 3 points.
TEST(ControlRevisionPrepare, RefusalsByCode) {
    Playing p;
    // Takes the list by value, so the edit stays in this copy and the other cases are not
    // affected.
    const auto with = [](std::vector<Timed> commands, std::size_t at, Timed replacement) {
        commands[at] = replacement;
        return commands;
    };
    struct Case {
        std::string name;
        std::vector<Timed> commands;
        ControlBudget budget;
        std::optional<Code> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"identical", base_commands(), budget(), std::nullopt},
        {"no rows", base_commands(), {.window_frames = 512, .max_rows = 0}, Code::Budget},
        {"too many rows", base_commands(), {.window_frames = 512, .max_rows = 4097}, Code::Budget},
        {"too many points", base_commands(), {.window_frames = 512, .max_points = 2'008'193}, Code::Budget},
        {"no points", base_commands(), {.window_frames = 512, .max_points = 0}, Code::Budget},
        {"too many commands", base_commands(), {.max_commands = 2'000'001, .window_frames = 512}, Code::Budget},
        {"both takes do not fit", base_commands(), {.max_commands = 9, .window_frames = 512}, Code::Budget},
        {"both takes fit exactly", base_commands(), {.max_commands = 10, .window_frames = 512}, std::nullopt},
        {"no window", base_commands(), {.window_frames = 0}, Code::Budget},
        {"note velocity changed", with(base_commands(), 1, {note(0.7f), 0}), budget(), Code::NonControlEvent},
        {"musical time moved",
         {{note(0.8f), 0}, {musical_time(), 50}, {cutoff(800.0f), 100}, {voice_gain(0.5), 300}, {cutoff(1000.0f), 2000}},
         budget(),
         Code::MusicalTimeRows},
        {"cutoff changed", base_commands(1500.0f), budget(), std::nullopt},
        {"cutoff changed, no points left for it", base_commands(1500.0f), {.window_frames = 512, .max_points = 3},
         Code::Budget},
        {"voice gain changed", base_commands(1000.0f, 0.25), budget(), std::nullopt},
        // The default gain is 0.5: one new change, so the row needs 3 points.
        {"voice gain changed, no points left for it", base_commands(1000.0f, 0.25),
         {.window_frames = 512, .max_points = 2}, Code::Budget},
        {"voice gain changed, points exactly left", base_commands(1000.0f, 0.25),
         {.window_frames = 512, .max_points = 3}, std::nullopt},
        {"cutoff and voice gain changed, one row", base_commands(1500.0f, 0.25),
         {.window_frames = 512, .max_rows = 1}, Code::Budget},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Nothing is admitted here, so all cases are prepared against the same revision 0 and
        // their order does not matter.
        EXPECT_EQ(refusal(p.prepare(c.commands, c.budget)), c.expected) << c.name;
    }
}

TEST(ControlRevisionPrepare, OriginDensityAndNumbering) {
    Playing p;
    // The same content saved again is another scene block.
    const PerformanceProject recaptured = project_of(warm_scene(), base_commands());
    EXPECT_EQ(refusal(ControlRevision::prepare(p.replay.saved_source(), recaptured, budget())), Code::Origin);
    // The budget is looked at before anything else.
    EXPECT_EQ(
        refusal(ControlRevision::prepare(p.replay.saved_source(), recaptured, {.window_frames = 512, .max_rows = 0})),
        Code::Budget);
    // One frame more than the playing take's 4096: a take of another length is another origin,
    // even with equal commands.
    EXPECT_EQ(refusal(ControlRevision::prepare(p.replay.saved_source(), project_of(p.scene, base_commands(), 4097),
                                               budget())),
              Code::Origin);

    std::vector<Timed> dense = base_commands();
    // With a window of one frame, all commands at frame 3000 count together. 16384 of them pass
    // the density check and are then refused as differing events, while one more is refused as too
    // dense.
    for (int i = 0; i < 16384; ++i) dense.push_back({command::Nop{}, 3000});
    std::vector<Timed> densest = dense;
    densest.push_back({command::Nop{}, 3000});
    // Both differ from the playing take, so only the density can refuse first.
    EXPECT_EQ(refusal(p.prepare(dense, {.window_frames = 1})), Code::NonControlEvent);
    EXPECT_EQ(refusal(p.prepare(densest, {.window_frames = 1})), Code::Budget);

    SavedSource exhausted = p.replay.saved_source();
    // The next revision number would be one past the largest value and wrap to 0, so prepare
    // refuses it. Only this copy of the source is altered, not the replay's.
    exhausted.revision = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(refusal(ControlRevision::prepare(exhausted, project_of(p.scene, base_commands()), budget())),
              Code::Budget);
}

// The plain and the bound project share one scene and one list of commands, so the refusal comes
// from the replacement and not from the scene or the notes. The last check shows that the plain
// project itself is accepted.
TEST(ControlRevisionPrepare, AddedReplacementIsAnotherOrigin) {
    const SavedScene scene = replay_test::one_track_scene(4, ReplacementPolicy{0.0f, 2});
    const std::vector<Timed> commands = {{replay_test::note_on(60), 0}};
    const PerformanceProject plain = *PerformanceProject::create(scene, take_of(4096, commands), std::nullopt);
    auto replay = GraphReplay::begin(plain, 8, replay_test::level_services());
    ASSERT_TRUE(replay);
    auto source = ReplacementSource::scene(replay_test::one_track_scene(8), {0});
    ReplacementBinding binding{true, 1, 1, {{std::make_shared<const ReplacementSource>(std::move(*source)), 1000, 1}}};
    auto bound = PerformanceProject::create(scene, take_of(4096, commands, true), std::move(binding));
    ASSERT_TRUE(bound);
    EXPECT_EQ(refusal(ControlRevision::prepare(replay->saved_source(), *bound, budget())), Code::Origin);
    EXPECT_EQ(refusal(ControlRevision::prepare(replay->saved_source(), plain, budget())), std::nullopt);
}

TEST(ControlRevisionPrepare, RowsHoldTheDifferingControlsOnly) {
    Playing p;
    auto identical = p.prepare(base_commands());
    ASSERT_TRUE(identical);
    EXPECT_TRUE((*identical)->rows().empty());
    EXPECT_TRUE((*identical)->global_rows().empty());
    // Even an empty revision takes a number of its own: it is made from 0 and would become 1.
    EXPECT_EQ((*identical)->base_revision(), 0u);
    EXPECT_EQ((*identical)->next_revision(), 1u);

    auto changed = p.prepare(base_commands(1500.0f, 0.25));
    ASSERT_TRUE(changed);
    ASSERT_EQ((*changed)->rows().size(), 1u);
    const ControlRow& row = (*changed)->rows()[0];
    EXPECT_EQ(row.target.id, kFilterNode);
    // Without a replacement the track has one generation for the whole take, so the row starts at
    // 0 and has no end.
    EXPECT_FALSE(row.bounded);
    EXPECT_EQ(row.start_frame, 0u);
    ASSERT_EQ(row.new_lane.changes.size(), 2u);
    // A lane holds its value until the next change: 800 is set at 100 and still stands at 1999,
    // and the new value begins exactly at 2000.
    EXPECT_EQ(row.new_lane.value_at(1999).binary32_value(), 800.0f);
    EXPECT_EQ(row.new_lane.value_at(2000).binary32_value(), 1500.0f);
    EXPECT_EQ(row.old_lane.value_at(2000).binary32_value(), 1000.0f);
    ASSERT_EQ((*changed)->global_rows().size(), 1u);
    const GlobalRow& global = (*changed)->global_rows()[0];
    EXPECT_EQ(global.track, 0);
    EXPECT_DOUBLE_EQ(global_controls::value(global.old_states.at(300), GlobalControl::VoiceGain), 0.5);
    EXPECT_DOUBLE_EQ(global_controls::value(global.new_states.at(300), GlobalControl::VoiceGain), 0.25);
    // The gain command sits at 300, so both takes agree in the frame before it.
    EXPECT_TRUE(global_controls::equals(global.old_states.at(299), global.new_states.at(299)));
}

// The pointer refers into the given update and is null when it holds another kind, so the update
// must outlive it.
const ModularUpdate* modular(const InstrumentUpdate& update) { return std::get_if<ModularUpdate>(&update); }

// Follows one revision through a refusal, a successful admission and a second attempt. At frame
// 2048 both changed commands, at 300 and 2000, already lie behind the playhead, so playing on
// would not bring their new values and admission has to set them.
TEST(ControlRevisionAdmit, ChangedValuesApplyAtTheAdmissionFrame) {
    Playing p;
    auto revision = p.prepare(base_commands(1500.0f, 0.25));
    ASSERT_TRUE(revision);
    // Only at a complete block boundary.
    auto early = ControlRevision::admit(p.replay, std::move(*revision));
    // No block has been rendered yet. The refusal hands the revision back, so the same one can be
    // tried again later without preparing it anew.
    EXPECT_EQ(early.refusal, ControlRevisionError(Code::IncompleteBoundary));
    ASSERT_NE(early.revision, nullptr);

    p.block();  // frame 512: cutoff 800 and voice gain 0.5 are in force in both takes
    p.block();
    p.block();
    p.block();  // frame 2048: the cutoff differs (1000 against 1500), so does the gain
    // Drops what the first four blocks delivered, so that what remains is the work of the
    // admission alone.
    p.recorder().updates.clear();
    const PerformanceProject* playing = &p.replay.project();
    // Declared outside the guarded scope so that destroying the result, and the old project it
    // holds, is not counted there.
    std::optional<ControlRevision::Admission> admitted;
    {
        // Admission must neither allocate nor free memory. That is why the replaced project is
        // passed back inside the record instead of being released on the spot.
        orrin::testing::AllocationGuard guard;
        admitted = ControlRevision::admit(p.replay, std::move(early.revision));
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    ASSERT_FALSE(admitted->refusal);
    const ControlRevision& record = *admitted->revision;
    ASSERT_TRUE(record.admitted());
    EXPECT_EQ(record.admitted()->frame, 2048u);
    EXPECT_EQ(record.admitted()->revision, 1u);
    // One command for the cutoff and one for the gain.
    EXPECT_EQ(record.admitted()->commands, 2u);
    EXPECT_EQ(record.project().get(), playing);  // the owners the replay gave up
    EXPECT_EQ(p.replay.saved_source().revision, 1u);
    // The swap does not move the playhead: playback goes on from the frame where the revision went
    // in.
    EXPECT_EQ(p.replay.position(), 2048u);
    EXPECT_EQ(p.replay.take().commands()[4].command, cutoff(1500.0f));

    const auto& updates = p.recorder().updates;
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(*modular(updates[0]), cutoff_update(1500.0f));
    // The gain arrives as a whole global-control state, not as the single-control update that the
    // take's command carries, and it comes after the cutoff.
    const auto* state = std::get_if<GlobalControlState>(modular(updates[1]));
    ASSERT_NE(state, nullptr);
    EXPECT_DOUBLE_EQ(global_controls::value(*state, GlobalControl::VoiceGain), 0.25);

    // Admitted once: the record cannot go in again.
    EXPECT_EQ(ControlRevision::admit(p.replay, std::move(admitted->revision)).refusal,
              ControlRevisionError(Code::StaleRevision));
}

TEST(ControlRevisionAdmit, IdenticalRevisionMovesTheNumberAndLaterChangesComeFromTheTake) {
    Playing p;
    p.block();
    auto identical = p.prepare(base_commands());
    // Both are prepared before either is admitted. Admitting the identical one changes no value
    // but still raises the number to 1, which is enough to make this one stale.
    auto late = p.prepare(base_commands(1500.0f));  // prepared against revision 0 too
    ASSERT_TRUE(identical && late);
    auto first = ControlRevision::admit(p.replay, std::move(*identical));
    ASSERT_FALSE(first.refusal);
    EXPECT_EQ(first.revision->admitted()->commands, 0u);
    EXPECT_EQ(p.replay.saved_source().revision, 1u);
    EXPECT_EQ(ControlRevision::admit(p.replay, std::move(*late)).refusal, ControlRevisionError(Code::StaleRevision));

    // Changed only at 2000: nothing to set at 512, the revised take brings it.
    auto changed = p.prepare(base_commands(1500.0f));
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)->base_revision(), 1u);
    p.recorder().updates.clear();
    auto second = ControlRevision::admit(p.replay, std::move(*changed));
    ASSERT_FALSE(second.refusal);
    EXPECT_EQ(second.revision->admitted()->commands, 0u);
    EXPECT_TRUE(p.recorder().updates.empty());
    while (!p.replay.at_end()) p.block();
    // Of the take's commands only the cutoff at 2000 lies after frame 512, so the recorder gets
    // exactly one update, with the revised value.
    ASSERT_EQ(p.recorder().updates.size(), 1u);
    EXPECT_EQ(*modular(p.recorder().updates[0]), cutoff_update(1500.0f));

    // At the take's end nothing more is admitted.
    auto at_end = p.prepare(base_commands(1000.0f));
    // Preparing still works at the end of the take, since it compares projects and not positions;
    // it is admit that refuses.
    ASSERT_TRUE(at_end);
    EXPECT_EQ(ControlRevision::admit(p.replay, std::move(*at_end)).refusal,
              ControlRevisionError(Code::IncompleteBoundary));
}

// Admission is all or nothing. At 2048 the changed cutoff could be set on its own, but the gain
// needs a global state that this recorder does not report, so neither is applied and the old take
// and number stay in place.
TEST(ControlRevisionAdmit, GlobalRowWithoutProjectionLeavesTheReplayAsItWas) {
    Playing p(false);
    for (int i = 0; i < 4; ++i) p.block();
    auto revision = p.prepare(base_commands(1500.0f, 0.25));
    ASSERT_TRUE(revision);
    // Kept as an address, so the later check proves that the very same take is still playing and
    // not an equal one.
    const Take* take = &p.replay.take();
    p.recorder().updates.clear();
    auto refused = ControlRevision::admit(p.replay, std::move(*revision));
    EXPECT_EQ(refused.refusal, ControlRevisionError(Code::UnavailableControl));
    ASSERT_NE(refused.revision, nullptr);
    EXPECT_FALSE(refused.revision->admitted());
    EXPECT_TRUE(p.recorder().updates.empty());
    EXPECT_EQ(&p.replay.take(), take);
    EXPECT_EQ(p.replay.saved_source().revision, 0u);
}

// Track 0 gets a fresh warm_patch patch at frame 1000, before command 2.
struct Replaced {
    SavedScene scene = warm_scene(ReplacementPolicy{0.0f, 2});
    // One shared source goes into all projects made here, as does the scene, so two of them differ
    // only in their cutoff values.
    ReplacementSourceHandle source =
        std::make_shared<const ReplacementSource>(*ReplacementSource::scene(warm_scene(), {0}));

    // The early cutoff at 500 belongs to the first generation and the late one at 2000 to the
    // second, as the replacement at 1000 has command index 2 and so falls between them.
    PerformanceProject project(float early, float late) const {
        const std::vector<Timed> commands = {{note(0.8f), 0}, {cutoff(early), 500}, {cutoff(late), 2000}};
        ReplacementBinding binding{true, 1, 1, {{source, 1000, 2}}};
        auto project = PerformanceProject::create(scene, take_of(4096, commands, true), std::move(binding));
        check(project.has_value(), "test project is valid");
        return std::move(*project);
    }
};

// A row covers only the generation whose commands differ, so an edit to an instrument that has
// been replaced must not reach its successor.
TEST(ControlRevisionAdmit, RowsEndWithTheirGeneration) {
    const Replaced r;
    auto replay = GraphReplay::begin(r.project(800.0f, 1000.0f), 64, recording_services());
    ASSERT_TRUE(replay) << replay.error().message();
    std::vector<float> left(512), right(512);
    // Renders to frame 512, past the early cutoff at 500, so a new value for it can only come from
    // the admission.
    ASSERT_TRUE(replay->render_block(left, right));

    auto early = ControlRevision::prepare(replay->saved_source(), r.project(900.0f, 1000.0f), budget());
    ASSERT_TRUE(early);
    ASSERT_EQ((*early)->rows().size(), 1u);
    const ControlRow& row = (*early)->rows()[0];
    EXPECT_EQ(row.target.generation, 0u);
    EXPECT_TRUE(row.bounded);
    EXPECT_EQ(row.end_frame, 1000u);
    // Prepared just to look at its row, which begins where the replacement does; it is not
    // admitted.
    auto late = ControlRevision::prepare(replay->saved_source(), r.project(800.0f, 1500.0f), budget());
    ASSERT_TRUE(late);
    ASSERT_EQ((*late)->rows().size(), 1u);
    EXPECT_EQ((*late)->rows()[0].target.generation, 1u);
    EXPECT_EQ((*late)->rows()[0].start_frame, 1000u);
    EXPECT_FALSE((*late)->rows()[0].bounded);

    // At 512 the first generation plays: its changed value is set now.
    auto admitted = ControlRevision::admit(*replay, std::move(*early));
    ASSERT_FALSE(admitted.refusal);
    // The one command is the cutoff going from 800 to 900 for the generation that still plays.
    EXPECT_EQ(admitted.revision->admitted()->commands, 1u);

    // At 1024 it has ended, and the second generation's value is still 1000.
    ASSERT_TRUE(replay->render_block(left, right));
    // The playing take now holds 900, so 700 differs again, but that row ended at 1000 and the
    // playhead is at 1024. The revision is accepted with nothing to set.
    auto again = ControlRevision::prepare(replay->saved_source(), r.project(700.0f, 1000.0f), budget());
    ASSERT_TRUE(again);
    auto ended = ControlRevision::admit(*replay, std::move(*again));
    ASSERT_FALSE(ended.refusal);
    EXPECT_EQ(ended.revision->admitted()->commands, 0u);
    while (!replay->at_end()) ASSERT_TRUE(replay->render_block(left, right));
}

// Plays both sides of the exchange on one thread, calling serve() by hand where a renderer would,
// so each step can be checked in turn.
TEST(ControlRevisionEndpoint, PlaybackAdmitsThroughTheControlSource) {
    const SavedScene scene = warm_scene();
    auto playback = ProjectPlayback::create(project_of(scene, base_commands()), 48000, 512, 64, recording_services());
    ASSERT_TRUE(playback);
    PlaybackReplay replay(std::move(*playback));
    auto [endpoint, source] = ControlEndpoint::create(replay.owner_receipt(), 512);
    std::vector<float> left(512), right(512);
    replay.fill(left, right);

    auto plan = endpoint.plan({endpoint.token(), endpoint.saved()});
    ASSERT_TRUE(plan);
    // The window must cover the source's block.
    EXPECT_EQ(
        endpoint.prepare(*plan, project_of(scene, base_commands(1500.0f)), ControlBudget{.window_frames = 256}).error(),
        ControlRevisionError(Code::BlockSize));
    auto request = endpoint.prepare(*plan, project_of(scene, base_commands(1500.0f)), budget());
    ASSERT_TRUE(request);
    ASSERT_TRUE(endpoint.submit(std::move(*request)));
    // The submitted request is carried out here, at the boundary after the first 512 frames;
    // reclaim() then returns it with its outcome.
    source.serve(replay);
    auto answered = endpoint.reclaim();
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->state, ControlRequest::Applied);
    ASSERT_TRUE(answered->receipt);
    EXPECT_EQ(answered->receipt->revision, 1u);
    // The endpoint's saved source has moved on to the applied revision, and its owners are the
    // project the replay now plays. The next plan has to start from it.
    EXPECT_EQ(endpoint.saved().revision, 1u);
    EXPECT_EQ(endpoint.saved().owners.get(), &replay.playback().replay().project());

    // A revision prepared from the older receipt is stale now.
    auto stale = endpoint.prepare(*plan, project_of(scene, base_commands(1200.0f)), budget());
    // The old plan still holds revision 0. Preparing and submitting succeed, and the mismatch is
    // found only when the source serves the request.
    ASSERT_TRUE(stale);
    ASSERT_TRUE(endpoint.submit(std::move(*stale)));
    source.serve(replay);
    answered = endpoint.reclaim();
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->state, ControlRequest::Refused);
    EXPECT_EQ(answered->code, ControlRevisionError(Code::StaleRevision));
}

// The same exchange with a real worker: it admits the request while this thread reads output and
// polls for the answer.
TEST(ControlRevisionConcurrent, RenderAheadWorkerAdmitsWhileTheDeviceReads) {
    const SavedScene scene = warm_scene();
    // A take of 48000 frames is far longer than the two 512-frame blocks rendered ahead, so the
    // worker does not reach its end before the request is submitted.
    auto opened = open_project_output(project_of(scene, base_commands(), 48000), 48000, 64, {std::nullopt, 512, 2}, {},
                                      true, recording_services());
    ASSERT_TRUE(opened) << opened.error().message();
    ControlEndpoint& controls = *opened->controls;
    auto plan = controls.plan({controls.token(), controls.saved()});
    ASSERT_TRUE(plan);
    auto request = controls.prepare(*plan, project_of(scene, base_commands(1500.0f), 48000), budget());
    ASSERT_TRUE(request);
    ASSERT_TRUE(controls.submit(std::move(*request)));
    // A second one before the first came back.
    auto second = controls.prepare(*plan, project_of(scene, base_commands(1200.0f), 48000), budget());
    ASSERT_TRUE(second);
    // Preparing a second request is allowed while the first is out, but submitting it is refused
    // because one request may be in flight at a time.
    auto refused = controls.submit(std::move(*second));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error(), ControlRevisionError(Code::InFlight));

    std::vector<float> left(128), right(128);
    std::unique_ptr<ControlRequest> answered;
    // A deadline, so that a worker which never answers fails the check below instead of hanging
    // the test.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answered && std::chrono::steady_clock::now() < limit) {
        // Reading makes room in the buffer, so a worker that is already two blocks ahead can go on
        // and come to the request.
        opened->output.read_block(left, right);
        answered = controls.reclaim();
        if (!answered) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->state, ControlRequest::Applied);
    EXPECT_EQ(controls.saved().revision, 1u);
}

}  // namespace
}  // namespace orrin::synth
