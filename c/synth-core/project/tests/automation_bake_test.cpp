/*
 * Tests how automation lanes are checked against a project and baked into its take as ordinary
 * commands. Helpers build points, targets and small projects around one warm poly patch, and the
 * tests compare errors, starting values or whole command listings. The first groups use projects
 * without replacements; the later ones swap track 0 in mid-take, which gives it two generations
 * that are automated separately. Expected frames follow from a lane's points and the quantum, the
 * spacing in frames of the commands baked between two points.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "orrin/synth/automation/curves/bake.hpp"
#include "orrin/synth/automation/curves/curve.hpp"
#include "orrin/synth/automation/document/checks.hpp"
#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/synth/automation/document/values.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/recording/structures/document/snapshot.hpp"

namespace orrin::synth {

// GoogleTest finds PrintTo by argument-dependent lookup, so it stands outside the unnamed
// namespace below; inside it the lookup would miss it and failures would print without the
// readable text.
static void PrintTo(const AutomationError& error, std::ostream* os) { *os << error.debug(); }

namespace {

using C = AutomationCurve;

// The curve describes the way from this point to the next one, so the default Step suits single
// points and the last point of a lane.
AutomationPoint f32(std::uint64_t frame, float v, C curve = C::Step) {
    return {frame, MappingValue::binary32(v), curve};
}
AutomationPoint f64(std::uint64_t frame, double v, C curve = C::Step) {
    return {frame, MappingValue::binary64(v), curve};
}

const ParameterId kCutoff = ParameterId::parse("cutoff").value();

// Track 0 plays the warm poly patch (node 4 a low-pass filter, macro 0
// "Brightness"), track 1 a plucked string.
AutomationTarget cutoff(std::uint8_t track = 0, std::uint32_t node = 4) {
    // The fields are track, generation, node, kind and parameter index. A cutoff target takes its
    // kind from the parameter's code byte, while macros and global controls use a fixed kind and
    // put their own number in the node's place.
    return {track, 0, node, kCutoff.code_byte(), kCutoff.index()};
}
AutomationTarget macro(std::uint32_t id) { return {0, 0, id, kMacroTargetKind, 0}; }
AutomationTarget global(GlobalControl control, std::uint64_t generation = 0) {
    return {0, generation, static_cast<std::uint32_t>(control), kGlobalTargetKind, 0};
}

// Built once, on the first call, and shared by reference, so expected values and the projects
// under test come from the same patch.
const Patch& warm() {
    static const Patch patch = presets::warm_poly();
    return patch;
}

SavedScene scene(std::uint32_t rate) {
    SceneDescription d;
    auto program = compile::compile_patch(warm(), nullptr, nullptr);
    EXPECT_TRUE(program.has_value());
    d.tracks = {SceneTrack{InstrumentSpec{ModularInstrumentSpec{*program}, 8}, std::nullopt, 1.0f},
                SceneTrack{InstrumentSpec{PluckConfig{}, 4}, std::nullopt, 1.0f}};
    auto saved = SavedScene::capture(rate, std::move(d), {});
    EXPECT_TRUE(saved.has_value());
    return *saved;
}

struct At {
    std::uint64_t frame;
    EngineCommand command;
};

// Makes a closed take whose commands are numbered by their place in the vector; next_sequence and
// command_count therefore both equal its size. Callers list commands in frame order. Without
// arguments the take is empty and 2000 frames long at 48000 Hz.
PerformanceProject project(std::vector<At> commands = {}, std::uint64_t end_frame = 2000, std::uint32_t rate = 48000) {
    TakeMetadata m;
    m.end_frame = end_frame;
    m.next_sequence = m.command_count = commands.size();
    m.sample_rate = rate;
    m.closed = true;
    std::vector<RecordedCommand> recorded;
    for (std::size_t i = 0; i < commands.size(); ++i) recorded.push_back({commands[i].command, commands[i].frame, i});
    auto take = Take::validate(m, std::move(recorded));
    EXPECT_TRUE(take.has_value());
    auto p = PerformanceProject::create(scene(rate), std::move(*take), std::nullopt);
    EXPECT_TRUE(p.has_value());
    return std::move(*p);
}

EngineCommand update(std::uint8_t track, ModularUpdate u) {
    return command::Params{track, InstrumentUpdate{std::move(u)}};
}
EngineCommand gain(float g) { return command::TrackGain{0, g}; }

// Turns the check into an optional, with nullopt for an accepted lane, so that tables can hold
// good and bad cases side by side. The index is built anew for each call.
std::optional<AutomationError> lane_error(const PerformanceProject& p, const AutomationLane& lane) {
    const AutomationTargetIndex index(p);
    auto ok = check_lane(index, lane);
    if (ok) return std::nullopt;
    return ok.error();
}

// A failed bake is reported with its message and the input project is returned in its place, so
// the calling test goes on and may report further mismatches.
PerformanceProject baked(const PerformanceProject& p, const std::vector<AutomationLane>& lanes, std::uint32_t quantum) {
    auto b = bake_lanes(p, lanes, quantum);
    EXPECT_TRUE(b.has_value()) << (b ? "" : b.error().message());
    return b ? std::move(*b) : p;
}

// (frame, what) of every command of a take, for comparing whole merges.
std::vector<std::pair<std::uint64_t, std::string>> listing(const Take& take) {
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (const RecordedCommand& c : take.commands()) {
        std::string what = "other";
        if (const auto* g = std::get_if<command::TrackGain>(&c.command)) what = "gain " + std::to_string(g->gain);
        if (const auto* p = std::get_if<command::Params>(&c.command)) {
            const auto& u = std::get<ModularUpdate>(p->params);
            if (const auto* m = std::get_if<modular_update::Macro>(&u)) what = "macro " + std::to_string(m->value);
            if (const auto* q = std::get_if<modular_update::Parameter>(&u)) what = "cutoff " + std::to_string(q->value);
            if (const auto* g = std::get_if<modular_update::GlobalControl>(&u)) {
                what = "global " + std::to_string(g->control);
            }
        }
        out.emplace_back(c.frame, what);
    }
    return out;
}

TEST(AutomationTargets, LanesAreCheckedAgainstTheirTrackGeneration) {
    // The rate decides the cutoff cap: 0.45 x 44100 = 19845 Hz, so 19845 passes and 19846 is
    // refused.
    const PerformanceProject p = project({}, 2000, 44100);
    struct Case {
        std::string name;
        AutomationLane lane;
        std::optional<AutomationError> expected;
    };
    // Each refused lane names the error it must give. A lane may end on frame 2000, the take's
    // end, but not on 2001. The last case is wrong in several ways, with a missing node, a frame
    // past the end and a value below the cutoff's minimum, and pins down that the frame range is
    // reported first.
    const Case cases[] = {
        {"cutoff at the Hz cap", {cutoff(), {f32(0, 19845.0f)}}, std::nullopt},
        {"cutoff past the Hz cap", {cutoff(), {f32(0, 19846.0f)}}, AutomationError::InvalidValue},
        {"cutoff below its minimum", {cutoff(), {f32(0, 1.0f)}}, AutomationError::InvalidValue},
        {"cutoff in binary64 on a binary32 patch", {cutoff(), {f64(0, 1000.0)}}, AutomationError::InvalidValue},
        {"node missing from the patch", {cutoff(0, 99), {f32(0, 1000.0f)}}, AutomationError::TargetUnavailable},
        {"node kind without the parameter", {cutoff(0, 1), {f32(0, 1000.0f)}}, AutomationError::TargetUnavailable},
        {"track that is not modular", {cutoff(1), {f32(0, 1000.0f)}}, AutomationError::TargetUnavailable},
        {"track past the scene", {cutoff(2), {f32(0, 1000.0f)}}, AutomationError::TargetUnavailable},
        {"generation never opened",
         {global(GlobalControl::Sustain, 1), {f32(0, 0.1f)}},
         AutomationError::TargetUnavailable},
        {"macro", {macro(0), {f32(0, 0.5f)}}, std::nullopt},
        {"missing macro", {macro(7), {f32(0, 0.5f)}}, AutomationError::TargetUnavailable},
        {"play mode", {global(GlobalControl::PlayMode), {f32(0, 0.0f)}}, AutomationError::TargetUnavailable},
        {"reference frequency in binary64", {global(GlobalControl::ReferenceFrequency), {f64(0, 440.0)}}, std::nullopt},
        {"reference frequency in binary32",
         {global(GlobalControl::ReferenceFrequency), {f32(0, 440.0f)}},
         AutomationError::InvalidValue},
        {"sustain in binary32", {global(GlobalControl::Sustain), {f32(0, 0.1f)}}, std::nullopt},
        {"sustain in binary64", {global(GlobalControl::Sustain), {f64(0, 0.1)}}, AutomationError::InvalidValue},
        {"ending on the take's end", {macro(0), {f32(10, 0.0f, C::Linear), f32(2000, 1.0f)}}, std::nullopt},
        {"ending a frame past it",
         {macro(0), {f32(10, 0.0f, C::Linear), f32(2001, 1.0f)}},
         AutomationError::FrameRange},
        {"range checked before the target", {cutoff(0, 99), {f32(2001, 1.0f)}}, AutomationError::FrameRange},
    };
    for (const Case& c : cases) EXPECT_EQ(lane_error(p, c.lane), c.expected) << c.name;

    // At 8000 Hz the cap is 0.45 x 8000.
    const PerformanceProject low = project({}, 2000, 8000);
    // The same target is accepted or refused by the project's rate, not by a fixed limit: 3600 is
    // the last whole value to pass here.
    EXPECT_EQ(lane_error(low, {cutoff(), {f32(0, 3600.0f)}}), std::nullopt);
    EXPECT_EQ(lane_error(low, {cutoff(), {f32(0, 3601.0f)}}), AutomationError::InvalidValue);
}

TEST(AutomationTargets, DescribeLabelPrecisionSpanAndStartingValue) {
    const PerformanceProject p = project({}, 2000);
    const AutomationTargetIndex index(p);
    EXPECT_EQ(target_display_label(index, macro(0)).value(), "Brightness");
    EXPECT_EQ(target_display_label(index, global(GlobalControl::MasterTranspose)).value(), "Master transpose");
    EXPECT_EQ(target_precision(index, global(GlobalControl::ReferenceFrequency)).value(), MapPrecision::Binary64);
    EXPECT_EQ(target_precision(index, cutoff()).value(), MapPrecision::Binary32);

    // Without a replacement the generation is open-ended: has_end is false, the take's end is
    // given separately as 2000, and there is no origin entry to point to.
    const GenerationSpan span = generation_span(index, macro(0)).value();
    EXPECT_FALSE(span.has_end);
    EXPECT_EQ(span.start_frame, 0u);
    EXPECT_EQ(span.project_end_frame, 2000u);
    EXPECT_EQ(generation_origin(index, macro(0)), std::nullopt);

    const GlobalControlState state = global_controls::project_state(warm());
    // The state's value is narrowed to float before the comparison because this control's starting
    // value is a binary32 one.
    EXPECT_EQ(value_at_generation_start(index, global(GlobalControl::Attack)).value(),
              MappingValue::binary32(static_cast<float>(global_controls::value(state, GlobalControl::Attack))));
    EXPECT_EQ(value_at_generation_start(index, macro(0)).value(), warm().macros[0].value);
    // Track 1 is the plucked string, which has no patch to read a cutoff from, so asking for a
    // value gives an error and not a default.
    EXPECT_EQ(value_at_generation_start(index, cutoff(1)), fail(AutomationError::TargetUnavailable));
}

TEST(AutomationBake, MergesBakedCommandsBeforeRecordedOnesAndDropsSupersededUpdates) {
    // The lane runs from 0 to 1 over 1000 frames, so with a quantum of 256 it bakes five commands,
    // at 0, 256, 512, 768 and 1000, with values of frame / 1000. The recorded gain shares frame
    // 256 with one of them, which shows the order at a common frame.
    const PerformanceProject p = project({
        {256, gain(0.5f)},
        {500, update(0, modular_update::Macro{0, 0.9f})},                   // inside the lane: superseded
        {600, update(0, modular_update::Parameter{{4, kCutoff}, 900.0f})},  // another control
        {1001, update(0, modular_update::Macro{0, 0.2f})},                  // after the lane: kept
    });
    const PerformanceProject b = baked(p, {{macro(0), {f32(0, 0.0f, C::Linear), f32(1000, 1.0f)}}}, 256);

    using L = std::vector<std::pair<std::uint64_t, std::string>>;
    const auto m = [](float v) { return "macro " + std::to_string(v); };
    EXPECT_EQ(listing(b.take()), (L{{0, m(0.0f)},
                                    {256, m(0.256f)},
                                    {256, "gain " + std::to_string(0.5f)},
                                    {512, m(0.512f)},
                                    {600, "cutoff " + std::to_string(900.0f)},
                                    {768, m(0.768f)},
                                    {1000, m(1.0f)},
                                    {1001, m(0.2f)}}));
    // Five baked commands and the three recorded ones that survive make eight; the macro at 500 is
    // gone.
    const TakeMetadata& meta = b.take().metadata();
    EXPECT_EQ(meta.command_count, 8u);
    EXPECT_EQ(meta.end_frame, 2000u);
    // Sequence numbers must run on from 0 through the merged take, with no gap where the
    // superseded update was.
    for (std::size_t i = 0; i < b.take().commands().size(); ++i) EXPECT_EQ(b.take().commands()[i].sequence, i);
    // The authored project is untouched.
    EXPECT_EQ(p.take().commands().size(), 4u);
}

TEST(AutomationBake, GlideLawBakesFirstAtAFrameWhateverTheDocumentOrder) {
    // The three lanes have one point each, all at frame 10, so only the baking order can tell them
    // apart. Control 16 is the master transpose, given second in the document but expected last.
    const PerformanceProject p = project();
    const PerformanceProject b = baked(p,
                                       {{global(GlobalControl::LinearGlideRise), {f32(10, 100.0f)}},
                                        {global(GlobalControl::MasterTranspose), {f32(10, 2.0f)}},
                                        {global(GlobalControl::GlideLaw), {f32(10, 1.0f)}}},
                                       64);
    using L = std::vector<std::pair<std::uint64_t, std::string>>;
    EXPECT_EQ(listing(b.take()), (L{{10, "global 11"}, {10, "global 12"}, {10, "global 16"}}));
}

TEST(AutomationBake, RefusalsComeBeforeAnyCommandIsMade) {
    // The two recorded gains are no macro updates, so the macro lanes below supersede neither and
    // both count towards the limit.
    const PerformanceProject p = project({{0, gain(1.0f)}, {5, gain(1.0f)}}, 1'000'000);
    struct Case {
        std::string name;
        std::vector<AutomationLane> lanes;
        AutomationError expected;
    };
    // Lane ends are inclusive: one lane ending at 100 and another starting there on the same
    // target overlap. In the second case a quantum of 1 gives a command on each frame from 0 to
    // 999,998, and with the two recorded ones the total is 1,000,001.
    const Case cases[] = {
        {"touching intervals",
         {{macro(0), {f32(0, 0.0f), f32(100, 1.0f)}}, {macro(0), {f32(100, 0.0f), f32(200, 1.0f)}}},
         AutomationError::Overlap},
        // 999,999 baked commands beside the two recorded ones.
        {"over the take limit", {{macro(0), {f32(0, 0.0f, C::Linear), f32(999'998, 1.0f)}}}, AutomationError::TooLarge},
    };
    for (const Case& c : cases) EXPECT_EQ(bake_lanes(p, c.lanes, 1), fail(c.expected)) << c.name;
    // Starting one frame later, at 101, is enough for two lanes on one target to stand side by
    // side.
    EXPECT_TRUE(bake_lanes(p, {{{macro(0), {f32(0, 0.0f), f32(100, 1.0f)}}, {macro(0), {f32(101, 0.0f)}}}}, 1));
}

TEST(AutomationBake, WithoutLanesOrWithoutGlobalLanesTheProjectIsKept) {
    // The recorded whole-state update gives the projection something it could rewrite, so leaving
    // the take alone is a real outcome.
    const PerformanceProject p = project({{300, update(0, global_controls::project_state(warm()))}});
    const PerformanceProject same = baked(p, {}, 16);
    // Comparing addresses is stricter than comparing contents: the take must be the very same
    // object, not an equal copy.
    EXPECT_EQ(&same.take(), &p.take());

    const std::vector<AutomationLane> lanes = {{macro(0), {f32(0, 0.5f)}}, {cutoff(), {f32(0, 500.0f)}}};
    const PerformanceProject b = baked(p, lanes, 16);
    auto projected = project_global_controls(b, lanes, 16);
    ASSERT_TRUE(projected.has_value());
    EXPECT_EQ(&projected->take(), &b.take());
}

TEST(AutomationProjection, WholeStateUpdatesInsideAGlobalLaneTakeItsGridValue) {
    GlobalControlState recorded = global_controls::project_state(warm());
    // Attack is set to 50 in the recorded state so that the test can see the projection change the
    // automated control and leave the others alone.
    ASSERT_TRUE(global_controls::set(recorded, GlobalControl::Attack, 50.0));
    // Frame 500 falls inside the lane, which ends at 1000, and 1500 after it, so only the first of
    // the two equal updates should change.
    const PerformanceProject p = project({{500, update(0, recorded)}, {1500, update(0, recorded)}});
    const PerformanceProject b =
        baked(p, {{global(GlobalControl::MasterTranspose), {f32(0, 0.0f, C::Linear), f32(1000, 12.0f)}}}, 256);

    // Collects the whole-state updates and passes over the baked single-control ones. For the
    // first, the lane's value at 256 is 12 x 0.256 = 3.072, where the curve itself would be at 6
    // by frame 500.
    std::vector<GlobalControlState> states;
    for (const RecordedCommand& c : b.take().commands()) {
        const auto& u = std::get<ModularUpdate>(std::get<command::Params>(c.command).params);
        if (const auto* s = std::get_if<GlobalControlState>(&u)) states.push_back(*s);
    }
    ASSERT_EQ(states.size(), 2u);
    // The grid value at 500 is the one baked at 256, not the curve's at 500.
    EXPECT_EQ(global_controls::value(states[0], GlobalControl::MasterTranspose), static_cast<double>(12.0f * 0.256f));
    EXPECT_EQ(global_controls::value(states[0], GlobalControl::Attack), 50.0);
    // After the lane's end the recorded state must come through unchanged in all its controls.
    EXPECT_TRUE(global_controls::equals(states[1], recorded));
}

// Random lanes on every kind of target: what the bake makes is what the
// structure check counted, and every value fits its control.
TEST(AutomationBake, RandomLanesBakeTheCountedCommandsWithinTheirLaws) {
    // A fixed seed makes the rounds repeat from run to run with the same standard library.
    std::mt19937_64 rng(62);
    const PerformanceProject p = project({}, 100'000);
    const AutomationTargetIndex index(p);
    for (int round = 0; round < 20; ++round) {
        std::vector<AutomationLane> lanes;
        std::uint64_t start = 0;
        // The targets differ from one another, so their lanes may cover the same frames without
        // overlapping.
        const AutomationTarget targets[] = {cutoff(), macro(0), global(GlobalControl::Sustain),
                                            global(GlobalControl::ReferenceFrequency)};
        for (const AutomationTarget& t : targets) {
            const ControlDescriptor d = resolve_target(index, t).value();
            const bool wide = target_precision(index, t).value() == MapPrecision::Binary64;
            // Keeps values within the control's own limits at the project's 48000 Hz, and within a
            // factor of 1000 above the lower bound, which is raised to at least 0.001.
            const double lo = std::max(d.minimum(), 1e-3);
            const double hi = std::min(d.maximum_at_rate(48000.0f), lo * 1000.0);
            AutomationLane lane{t, {}};
            std::uint64_t frame = start + rng() % 50;
            const int n = 1 + static_cast<int>(rng() % 6);
            for (int i = 0; i < n; ++i) {
                const double v = lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(rng);
                // The last point has no successor and takes Step; the others draw one of the
                // curves numbered 0 to 2.
                const auto curve = i + 1 == n ? C::Step : static_cast<C>(rng() % 3);
                lane.points.push_back(
                    {frame, wide ? MappingValue::binary64(v) : MappingValue::binary32(static_cast<float>(v)), curve});
                // Adding at least 1 keeps the frames strictly rising. With six points at most, the
                // last lies no later than 49 + 5 x 3000 = 15,049, well inside the take of 100,000
                // frames.
                frame += 1 + rng() % 3000;
            }
            lanes.push_back(std::move(lane));
        }
        const std::uint32_t quantum = 1 + static_cast<std::uint32_t>(rng() % 700);
        // An assertion rather than an expectation: counting and baking lanes of a refused
        // structure would tell nothing.
        ASSERT_TRUE(check_structure(lanes, quantum));
        std::uint64_t counted = 0;
        for (const AutomationLane& l : lanes) counted += lane_command_count(l.points, quantum);

        const PerformanceProject b = baked(p, lanes, quantum);
        // The take had no recorded commands, so its whole content must equal the number counted
        // beforehand.
        ASSERT_EQ(b.take().commands().size(), counted);
        for (const RecordedCommand& c : b.take().commands()) {
            // Reads each baked command back into its target and value and checks it as a lane of
            // one point, so values between the authored points are held to the same limits as the
            // points themselves.
            const auto recorded = control_update_target(c.command);
            ASSERT_TRUE(recorded.has_value());
            AutomationLane one{recorded->target, {{c.frame, recorded->value, AutomationCurve::Step}}};
            EXPECT_EQ(lane_error(p, one), std::nullopt) << recorded->value.widened();
        }
    }
}

// Tracks 0 and 1 play the warm poly patch, track 2 a built-in model; at frame
// 500, between the commands at 10 and 600, a replacement swaps track 0.
SceneTrack warm_track() {
    return SceneTrack{
        InstrumentSpec{ModularInstrumentSpec{compile::compile_patch(warm(), nullptr, nullptr).value()}, 8},
        std::nullopt, 1.0f};
}

// A scene that is to be replaced is captured with a policy; the scenes that serve as replacement
// sources are captured without one.
SavedScene captured(std::vector<SceneTrack> tracks, std::optional<ReplacementPolicy> policy = std::nullopt) {
    SceneDescription d;
    d.tracks = std::move(tracks);
    SceneEngineConfig config;
    config.replacement = policy;
    auto saved = SavedScene::capture(48000, std::move(d), std::move(config));
    EXPECT_TRUE(saved.has_value());
    return *saved;
}

PerformanceProject replaced(ReplacementSourceHandle source) {
    TakeMetadata m;
    m.end_frame = 1000;
    // Three commands, numbered 0 to 2, agree with both counters, and the gap flag marks the take
    // as one that has a replacement.
    m.next_sequence = m.command_count = 3;
    m.gap_flags = kReplacementGapFlag;
    m.closed = true;
    auto take = Take::validate(
        m, {{gain(1.0f), 0, 0}, {update(0, modular_update::Macro{0, 0.3f}), 10, 1}, {gain(0.5f), 600, 2}});
    EXPECT_TRUE(take.has_value());
    // The entry gives the source, its frame and the index of the command it stands before. Index 2
    // puts it after the commands at 0 and 10 and before the one at 600.
    ReplacementBinding binding{true, 1, 1, {{std::move(source), 500, 2}}};
    auto p = PerformanceProject::create(
        captured({warm_track(), warm_track(), SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}},
                 ReplacementPolicy{0.0f, 2}),
        std::move(*take), std::move(binding));
    EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().message());
    return std::move(*p);
}

// The updates belong to the swap itself and are applied when it takes place; an empty list leaves
// the values carried over from the track as they are.
ReplacementSourceHandle modular_swap(std::vector<ModularUpdate> updates) {
    auto source = ReplacementSource::modular(captured({warm_track()}), {0}, {{std::move(updates), std::nullopt}});
    EXPECT_TRUE(source.has_value());
    return std::make_shared<const ReplacementSource>(std::move(*source));
}

// Takes the target by value, so the caller's own target keeps its generation.
AutomationTarget in_generation(AutomationTarget t, std::uint64_t generation) {
    t.generation = generation;
    return t;
}

TEST(AutomationGenerations, ReplacementsOpenGenerationsWithTheirStartingValues) {
    const PerformanceProject p = replaced(modular_swap({modular_update::Macro{0, 0.7f}}));
    const AutomationTargetIndex index(p);
    // The swap at 500 splits track 0 in two: the first generation ends on that frame and the
    // second starts on it. Track 1 plays the same patch but is not replaced, so it keeps a single
    // generation.
    ASSERT_EQ(index.generations(0).size(), 2u);
    EXPECT_TRUE(index.generations(0)[0].has_end);
    EXPECT_EQ(index.generations(0)[0].end_frame, 500u);
    EXPECT_TRUE(index.generations(0)[1].from_replacement);
    EXPECT_EQ(index.generations(0)[1].start_frame, 500u);
    EXPECT_EQ(index.generations(1).size(), 1u);
    // The origin is the index of the replacement that opened the generation; here that is entry 0,
    // the only one.
    EXPECT_EQ(generation_origin(index, in_generation(macro(0), 1)), 0u);

    // The swap carries the recorded 0.3 over, then sets its own 0.7.
    EXPECT_EQ(value_at_generation_start(index, in_generation(macro(0), 1)).value(), MappingValue::binary32(0.7f));
    // With no updates of its own the swap shows the carried value alone, the 0.3 recorded at frame
    // 10.
    const PerformanceProject carried = replaced(modular_swap({}));
    EXPECT_EQ(value_at_generation_start(AutomationTargetIndex(carried), in_generation(macro(0), 1)).value(),
              MappingValue::binary32(0.3f));

    struct Case {
        std::string name;
        AutomationLane lane;
        std::optional<AutomationError> expected;
    };
    // Frame 500 belongs to both sides: generation 0 may end on it and generation 1 may start on
    // it, while 501 and 499 fall outside. One replacement opens only generation 1, so 2 does not
    // exist.
    const Case cases[] = {
        {"ending on the replacement", {macro(0), {f32(100, 0.2f), f32(500, 0.4f)}}, std::nullopt},
        {"ending past it", {macro(0), {f32(100, 0.2f), f32(501, 0.4f)}}, AutomationError::FrameRange},
        {"starting on it", {in_generation(macro(0), 1), {f32(500, 0.2f)}}, std::nullopt},
        {"starting before it", {in_generation(macro(0), 1), {f32(499, 0.2f)}}, AutomationError::FrameRange},
        {"generation 2", {in_generation(macro(0), 2), {f32(600, 0.2f)}}, AutomationError::TargetUnavailable},
    };
    for (const Case& c : cases) EXPECT_EQ(lane_error(p, c.lane), c.expected) << c.name;
}

// A baked command at a replacement's frame goes before it for the generation
// it ends and right after it for the generation it opens.
TEST(AutomationGenerations, BakedCommandsStandOnTheirSideOfTheReplacement) {
    // The first lane ends on frame 500 and the second starts there, so two baked macros share the
    // replacement's frame. The recorded macro at 10 comes before the first lane begins and is
    // kept.
    const PerformanceProject p = replaced(modular_swap({}));
    const PerformanceProject b =
        baked(p, {{macro(0), {f32(100, 0.2f), f32(500, 0.4f)}}, {in_generation(macro(0), 1), {f32(500, 0.9f)}}}, 64);
    using L = std::vector<std::pair<std::uint64_t, std::string>>;
    const auto m = [](float v) { return "macro " + std::to_string(v); };
    EXPECT_EQ(listing(b.take()), (L{{0, "gain " + std::to_string(1.0f)},
                                    {10, m(0.3f)},
                                    {100, m(0.2f)},
                                    {500, m(0.4f)},
                                    {500, m(0.9f)},
                                    {600, "gain " + std::to_string(0.5f)}}));
    ASSERT_NE(b.replacements(), nullptr);
    // The index moves with the merge: two recorded and two baked commands, at 0, 10, 100 and 500,
    // now stand before the replacement, so it goes from 2 to 4 and the 0.9 follows it.
    EXPECT_EQ(b.replacements()->entries[0].command_index, 4u);
}

// Global controls run on across a modular swap and restart from the new patch
// after a scene swap; recorded updates before the replacement count.
TEST(AutomationGenerations, GlobalStatesFollowTheSwapKind) {
    // Builds a take that sets the transpose to 5 at frame 10 and replaces the track at 500, then
    // asks for the transpose with which generation 1 starts. Only the kind of source differs
    // between the two calls.
    const auto transpose_at_start = [](ReplacementSourceHandle source) {
        TakeMetadata m;
        m.end_frame = 1000;
        m.next_sequence = m.command_count = 1;
        m.gap_flags = kReplacementGapFlag;
        m.closed = true;
        auto take = Take::validate(m, {{update(0, modular_update::GlobalControl{16, 5.0}), 10, 0}});
        ReplacementBinding binding{true, 1, 1, {{std::move(source), 500, 1}}};
        auto p = PerformanceProject::create(captured({warm_track()}, ReplacementPolicy{0.0f, 2}), std::move(*take),
                                            std::move(binding));
        EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().message());
        return value_at_generation_start(AutomationTargetIndex(*p), global(GlobalControl::MasterTranspose, 1));
    };
    // The modular swap keeps the recorded 5, while the scene swap below goes back to the value in
    // the patch.
    EXPECT_EQ(transpose_at_start(modular_swap({})).value(), MappingValue::binary32(5.0f));
    auto scene_swap = ReplacementSource::scene(captured({warm_track()}), {0});
    ASSERT_TRUE(scene_swap.has_value());
    EXPECT_EQ(transpose_at_start(std::make_shared<const ReplacementSource>(std::move(*scene_swap))).value(),
              MappingValue::binary32(static_cast<float>(
                  global_controls::value(global_controls::project_state(warm()), GlobalControl::MasterTranspose))));
}

// A whole-state update after a swap is projected with the lane of the
// generation the swap opened.
TEST(AutomationGenerations, ProjectionUsesTheLaneOfTheCurrentGeneration) {
    GlobalControlState recorded = global_controls::project_state(warm());
    TakeMetadata m;
    m.end_frame = 1000;
    m.next_sequence = m.command_count = 1;
    m.gap_flags = kReplacementGapFlag;
    m.closed = true;
    auto take = Take::validate(m, {{update(0, recorded), 700, 0}});
    // The only recorded command comes at 700, after the replacement, hence the command index 0.
    ReplacementBinding binding{true, 1, 1, {{modular_swap({}), 500, 0}}};
    auto p = PerformanceProject::create(captured({warm_track()}, ReplacementPolicy{0.0f, 2}), std::move(*take),
                                        std::move(binding));
    ASSERT_TRUE(p.has_value());
    // Both lanes hold one value throughout, -3 and 7, so the result shows which lane was used
    // whatever the grid. Frame 700 lies between 600 and 900 in the second one.
    const PerformanceProject b = baked(*p,
                                       {{global(GlobalControl::MasterTranspose), {f32(0, -3.0f), f32(400, -3.0f)}},
                                        {global(GlobalControl::MasterTranspose, 1), {f32(600, 7.0f), f32(900, 7.0f)}}},
                                       64);
    // The take has one whole-state update, so the loop ends with that one; the optional tells a
    // lost update from a wrong value.
    std::optional<GlobalControlState> state;
    for (const RecordedCommand& c : b.take().commands()) {
        const auto& u = std::get<ModularUpdate>(std::get<command::Params>(c.command).params);
        if (const auto* s = std::get_if<GlobalControlState>(&u)) state = *s;
    }
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(global_controls::value(*state, GlobalControl::MasterTranspose), 7.0);
}

}  // namespace
}  // namespace orrin::synth
