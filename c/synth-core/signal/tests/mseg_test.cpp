/*
 * Drives the multi-segment envelope engine one sample at a time and pins the level, phase and
 * event flags that a tick must give. The largest test is a table: run builds an engine for each
 * scenario and feeds it one row of inputs per tick, so a row is only right after the rows above
 * it. The other tests change settings or segments between ticks, check how raw values are
 * sanitized, copy an engine's state, and hold the ramp generator against reference formulas.
 * Lengths given through seg count samples at 8000 Hz, so the expected levels can be worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orrin/synth/envelope/mseg.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace {

using namespace orrin::synth;

constexpr double kMsegNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRate = 8000.0;  // 8 samples per millisecond

// A segment of n samples at 8000 Hz.
MsegSegment seg(double samples, double target, double curve = 0.0) { return {samples / 8.0, target, curve}; }

// The order of the checks matters: finished and stalled win, and a frame with neither flag and no
// segment is idle. H needs progress at exactly 1 together with active; whatever else has a segment
// reads as R, including a frame frozen by the hold input.
char phase_letter(const MsegFrame& f) {
    if (f.finished) return 'F';
    if (f.stalled) return 'S';
    if (!f.has_segment) return 'I';
    return f.progress == 1.0 && f.active ? 'H' : 'R';
}

// One tick's inputs ("g" gate, "t" trigger, "r" reset, "h" hold) and the
// frame it must give: value, phase letter (R also for a running segment that
// sits at progress 1 only in the H rows below), segment, and "e" / "l" for
// segment_end and looped.
struct Step {
    // The letters are searched for, so their order is free: "gtr" sets gate, trigger and reset,
    // and "" leaves all four inputs low.
    const char* inputs;
    double value;
    char phase;
    // Compared only when the frame has a segment; in a row without one the 0 is just a filler.
    int segment;
    const char* flags;
};

struct Scenario {
    const char* name;
    // False gives a one-shot engine, whose gate-off does not jump to release_start.
    bool gated;
    std::vector<MsegSegment> segments;
    MsegSettings settings;
    std::vector<Step> steps;
};

// One engine lives through all the steps, so levels, the current segment and the previous gate,
// trigger and reset inputs carry from row to row. The checks do not stop at a failure, and the
// trace names the scenario and the tick, counted from 0.
void run(const Scenario& s) {
    MsegEngine engine(s.gated, s.segments, s.settings, kRate);
    int tick = 0;
    for (const Step& step : s.steps) {
        const std::string in = step.inputs;
        const MsegFrame f = engine.tick(in.find('g') != std::string::npos, in.find('t') != std::string::npos,
                                        in.find('r') != std::string::npos, in.find('h') != std::string::npos);
        const std::string flags = step.flags;
        SCOPED_TRACE(std::string(s.name) + " tick " + std::to_string(tick++));
        EXPECT_DOUBLE_EQ(f.value, step.value);
        EXPECT_EQ(phase_letter(f), step.phase);
        if (f.has_segment) {
            EXPECT_EQ(f.segment, static_cast<std::uint32_t>(step.segment));
        }
        EXPECT_EQ(f.segment_end, flags.find('e') != std::string::npos);
        EXPECT_EQ(f.looped, flags.find('l') != std::string::npos);
    }
}

// Both loop ends are segment indices and loop_end is inclusive: loop(1, 0, 1, 3) runs segments 0
// and 1 and then returns to 0. In the scenarios mode 1 loops while the gate is set, mode 2 loops
// regardless of it, and mode 0 does not loop.
MsegSettings loop(std::uint8_t mode, std::uint32_t start, std::uint32_t end, std::uint32_t release) {
    MsegSettings s;
    s.loop_mode = mode;
    s.loop_start = start;
    s.loop_end = end;
    s.release_start = release;
    return s;
}

// The hold begins once segment `point` has reached its target, so the held level is that segment's
// target. `release` is the segment that a gated engine enters at gate-off.
MsegSettings hold_at(std::uint32_t point, std::uint32_t release) {
    MsegSettings s;
    s.sustain_enabled = true;
    s.sustain_point = point;
    s.release_start = release;
    return s;
}

TEST(MsegEngine, EdgeCases) {
    // The first tick takes both jumps to 0.7 and still spends its sample on the ramp: half of the
    // way from 0.7 to 1.0 is 0.85. A jump costs no time.
    const std::vector<MsegSegment> jumps_then_ramp{seg(0, 0.5), seg(0, 0.7), seg(2, 1.0)};
    // Looping over segments 0 and 1 alone would never use up a sample, so the engine has to stall
    // at level 2 instead of going round forever. Leaving the loop runs segment 2 from there: 2 +
    // (3 - 2) / 4 = 2.25.
    const std::vector<MsegSegment> jump_loop{seg(0, 1), seg(0, 2), seg(4, 3)};
    // One-sample segments end on the tick that runs them, and the frame already names the next
    // one: the first tick gives value 1, segment 1 and the end flag.
    const std::vector<MsegSegment> three{seg(1, 1), seg(1, 2), seg(1, 3)};
    MsegSettings restart_initial;
    restart_initial.initial_value = -1.0;
    // A start now returns to -1 first, so seg(2, 1) gives 0 on its first tick. Without this flag a
    // trigger ramps on from whatever level the engine has reached.
    restart_initial.restart_initial = true;
    // clang-format off
    const Scenario scenarios[] = {
        {"zero-length segments pass in one tick", true, jumps_then_ramp, {},
         {{"g", 0.85, 'R', 2, "e"}, {"g", 1.0, 'F', 0, "e"}, {"g", 1.0, 'F', 0, ""}}},
        {"a loop of jumps stalls; gate-off releases it", true, jump_loop, loop(2, 0, 1, 2),
         {{"g", 2, 'S', 0, "el"}, {"g", 2, 'S', 0, ""}, {"", 2.25, 'R', 2, ""}}},
        {"one-shot always-loop stays stalled at gate-off", false, jump_loop, loop(2, 0, 1, 3),
         {{"g", 2, 'S', 0, "el"}, {"", 2, 'S', 0, ""}, {"", 2, 'S', 0, ""}}},
        {"one-shot gate-loop restarts its segment at gate-off", false, jump_loop, loop(1, 0, 1, 3),
         {{"g", 2, 'S', 0, "el"}, {"", 2.25, 'R', 2, "e"}}},
        {"a start re-enters a stall", true, jump_loop, loop(2, 0, 1, 2),
         {{"g", 2, 'S', 0, "el"}, {"gt", 2, 'S', 0, "el"}, {"g", 2, 'S', 0, ""}}},
        {"loop_start above loop_end takes no loop", true, three, loop(2, 2, 1, 3),
         {{"g", 1, 'R', 1, "e"}, {"g", 2, 'R', 2, "e"}, {"g", 3, 'F', 0, "e"}}},
        {"a gate loop runs while the gate is set", true, three, loop(1, 0, 1, 3),
         {{"g", 1, 'R', 1, "e"}, {"g", 2, 'R', 0, "el"}, {"g", 1, 'R', 1, "e"}, {"", 1, 'F', 0, ""}}},
        {"hold after segment 1, release at gate-off", true, three, hold_at(1, 2),
         {{"g", 1, 'R', 1, "e"}, {"g", 2, 'H', 1, "e"}, {"g", 2, 'H', 1, ""}, {"", 3, 'F', 0, "e"}}},
        {"hold point at the segment count is no hold", true, three, hold_at(3, 3),
         {{"g", 1, 'R', 1, "e"}, {"g", 2, 'R', 2, "e"}, {"g", 3, 'F', 0, "e"}}},
        {"release_start at the count finishes at gate-off", true, three, hold_at(1, 3),
         {{"g", 1, 'R', 1, "e"}, {"g", 2, 'H', 1, "e"}, {"", 2, 'F', 0, ""}}},
        {"one-shot: gate-off selects nothing, the hold ends", false, three, hold_at(1, 0),
         {{"g", 1, 'R', 1, "e"}, {"g", 2, 'H', 1, "e"}, {"", 3, 'F', 0, "e"}}},
        {"the hold input freezes; starts still select", true, three, {},
         {{"gh", 0, 'R', 0, ""}, {"gh", 0, 'R', 0, ""}, {"g", 1, 'R', 1, "e"}, {"gth", 1, 'R', 0, ""},
          {"g", 1, 'R', 1, "e"}}},
        {"a trigger restarts from the current level", true, {seg(2, 1), seg(2, 3)}, {},
         {{"g", 0.5, 'R', 0, ""}, {"g", 1, 'R', 1, "e"}, {"gt", 1, 'R', 0, ""}, {"g", 1, 'R', 1, "e"},
          {"g", 2, 'R', 1, ""}}},
        {"or from initial_value with restart_level initial", true, {seg(2, 1), seg(2, 3)}, restart_initial,
         {{"g", 0, 'R', 0, ""}, {"g", 1, 'R', 1, "e"}, {"gt", 0, 'R', 0, ""}}},
        {"a reset edge returns to Idle; a held reset is no edge", true, three, restart_initial,
         {{"g", 1, 'R', 1, "e"}, {"gr", -1, 'I', 0, ""}, {"gr", -1, 'I', 0, ""}, {"gtr", 1, 'R', 1, "e"}}},
    };
    // clang-format on
    for (const Scenario& s : scenarios) run(s);
}

// The update itself moves the phase out of the stall, before any further tick. The next tick then
// passes what is left of the jumps and takes the first of four steps from 2 to 3.
TEST(MsegEngine, SettingsChangeLeavesAStall) {
    const std::vector<MsegSegment> jump_loop{seg(0, 1), seg(0, 2), seg(4, 3)};
    MsegEngine engine(true, jump_loop, loop(2, 0, 1, 2), kRate);
    EXPECT_TRUE(engine.tick(true, false, false, false).stalled);
    engine.update_settings(loop(0, 0, 1, 2));
    EXPECT_EQ(engine.phase(), MsegPhase::Running);
    const MsegFrame f = engine.tick(true, false, false, false);
    EXPECT_EQ(f.segment, 2u);
    EXPECT_EQ(f.value, 2.25);
}

// A new time scale changes the length but keeps the elapsed sample count and the level, so the
// output does not jump in mid-segment.
TEST(MsegEngine, DoublingTimeScaleStretchesTheRestOfTheSegment) {
    MsegEngine engine(true, std::vector<MsegSegment>{seg(8, 8)}, {}, kRate);
    for (int i = 0; i < 4; ++i) engine.tick(true, false, false, false);
    EXPECT_EQ(engine.value(), 4.0);
    MsegSettings slower;
    slower.time_scale = 2.0;
    engine.update_settings(slower);
    EXPECT_EQ(engine.length(), 16u);
    EXPECT_EQ(engine.elapsed(), 4u);
    MsegFrame f = engine.tick(true, false, false, false);
    // 12 of the 16 samples remain to cover the distance from 4 to 8, so each step is now 4 / 12
    // where it was 1 before.
    EXPECT_DOUBLE_EQ(f.value, 4.0 + 4.0 / 12.0);
    EXPECT_EQ(f.progress, 5.0 / 16.0);
    // With the tick above these make up the 12 remaining samples, and the last one must land on
    // the target exactly.
    for (int i = 0; i < 11; ++i) f = engine.tick(true, false, false, false);
    EXPECT_EQ(f.value, 8.0);
    EXPECT_TRUE(f.finished);
}

// Elapsed samples also survive an edit of the running segment; only the rest of the way to the
// target is planned anew.
TEST(MsegEngine, ChangedSegmentRetimesWhatRunsOnIt) {
    MsegEngine engine(true, std::vector<MsegSegment>{seg(4, 4), seg(1, 0)}, hold_at(0, 1), kRate);
    engine.tick(true, false, false, false);
    engine.update_segment(0, seg(2, 4));  // 2 samples, 1 done: the rest in one step
    MsegFrame f = engine.tick(true, false, false, false);
    EXPECT_EQ(f.value, 4.0);
    EXPECT_EQ(f.progress, 1.0);           // holding
    engine.update_segment(0, seg(2, 6));  // new target while holding: ramps there
    EXPECT_EQ(engine.phase(), MsegPhase::Running);
    f = engine.tick(true, false, false, false);
    // The ramp starts from the held level 4 and has 2 samples to reach 6, so its first step gives
    // 5.
    EXPECT_EQ(f.value, 5.0);
    engine.update_segment(7, seg(1, 1));         // out of range: nothing
    engine.update_segment(0, {kMsegNaN, 6, 0});  // 100 ms
    // The NaN duration becomes the default, and 100 ms at 8 samples per millisecond is 800. The
    // engine is still on segment 0, so its length shows the edit at once.
    EXPECT_EQ(engine.length(), 800u);
}

// Indices are limited against the segment count, here 4. Loop ends go to the last index, 3, but
// release_start may equal the count, which means that gate-off finishes the envelope.
TEST(MsegSettings, Sanitizes) {
    MsegSettings raw;
    raw.initial_value = kMsegNaN;
    raw.time_scale = 0.0;
    raw.loop_start = 9;
    raw.loop_end = 70;
    raw.sustain_enabled = true;
    raw.sustain_point = 4;
    raw.release_start = 99;
    const MsegSettings s = MsegSettings::sanitize(raw, 4);
    EXPECT_EQ(s.initial_value, 0.0);
    // The lower limit is the binary32 value of 0.001 widened to double, so comparing with the
    // literal 0.001 would fail.
    EXPECT_EQ(s.time_scale, 0.0010000000474974513);
    EXPECT_EQ(s.loop_start, 3u);
    EXPECT_EQ(s.loop_end, 3u);
    // A sustain point at the count switches the hold off; clamping it to 3 would add a hold that
    // was not asked for.
    EXPECT_FALSE(s.sustain_enabled);
    EXPECT_EQ(s.release_start, 4u);
    // NaN takes the default scale of 1, not the lower limit that 0 takes.
    raw.time_scale = kMsegNaN;
    EXPECT_EQ(MsegSettings::sanitize(raw, 4).time_scale, 1.0);
    EXPECT_EQ(MsegSegment::sanitize({kMsegNaN, kMsegNaN, kMsegNaN}), (MsegSegment{100, 0, 0}));
    // Finite values outside the range go to the nearest limit, unlike the NaN fields above, which
    // take defaults.
    EXPECT_EQ(MsegSegment::sanitize({1e9, -1e9, 9}), (MsegSegment{60000, -1000000, 8}));
}

TEST(SegmentRamp, StraightRampRoundsEachLevelOnce) {
    SegmentRamp ramp;
    ramp.start(0.0, 1.0, 0.0, 3);
    EXPECT_EQ(ramp.next(), 1.0 / 3.0);
    EXPECT_EQ(ramp.next(), 2.0 / 3.0);
    EXPECT_EQ(ramp.next(), 1.0);
    ramp.start(0.1, 0.7, 0.0, 10);
    // The reference weighs both ends for each k and rounds to double at the end. Adding a step of
    // 0.06 ten times would gather rounding errors and miss these exact comparisons.
    for (int k = 1; k <= 10; ++k) {
        const long double exact = (static_cast<long double>(0.1) * (10 - k) + static_cast<long double>(0.7) * k) / 10;
        EXPECT_EQ(ramp.next(), static_cast<double>(exact)) << k;
    }
    ramp.start(0.25, 0.25, 5.0, 4);  // equal ends: always the target
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ramp.next(), 0.25);
}

TEST(SegmentRamp, CurvedRampsFollowTheExponentialShape) {
    // The curves close to zero are the delicate ones, since both expm1 terms nearly vanish there.
    // Zero itself is left out because this formula would be 0 / 0.
    for (const double c : {-8.0, -1.0, -0.001, 0.0009, 0.003, 0.5, 3.0, 8.0}) {
        SegmentRamp ramp;
        const int m = 37;
        ramp.start(-2.0, 5.0, c, m);
        double last = -2.0;
        for (int k = 1; k <= m; ++k) {
            const long double t = static_cast<long double>(k) / m;
            const long double shape =
                std::expm1(static_cast<long double>(c) * t) / std::expm1(static_cast<long double>(c));
            const double want = static_cast<double>(-2.0L + 7.0L * shape);
            const double got = ramp.next();
            EXPECT_NEAR(got, want, 1e-13) << c << " " << k;
            // Besides being close to the formula, the levels must not step backwards, whatever the
            // sign of the curve; the last must equal the target bit for bit.
            EXPECT_GE(got, last) << c << " " << k;
            last = got;
        }
        EXPECT_EQ(last, 5.0);
    }
}

TEST(MsegEngine, TicksWithoutAllocatingAndCopiesState) {
    const std::vector<MsegSegment> segments{seg(3, 1, 2), seg(0, 0.5), seg(5, -1, -3), seg(2, 0.2, 0.001)};
    MsegEngine engine(true, segments, loop(2, 0, 3, 4), kRate);
    // Built with default settings, which do not loop. It can only keep up with the engine in the
    // last loop below if the state copy brings the settings too.
    MsegEngine copy(true, segments, {}, kRate);
    {
        orrin::testing::AllocationGuard guard;
        // 40 ticks with the gate on and 10 with it off, ten times over, so starts, loops and
        // releases all run under the guard.
        for (int i = 0; i < 500; ++i) engine.tick(i % 50 < 40, false, false, false);
        copy.copy_state_from(engine);
    }
    for (int i = 0; i < 50; ++i) {
        const MsegFrame a = engine.tick(true, i == 10, false, false);
        const MsegFrame b = copy.tick(true, i == 10, false, false);
        ASSERT_EQ(a.value, b.value);
        ASSERT_EQ(a.segment, b.segment);
    }
}

// Legacy precision rounds the stored fields to binary32 and widens them again, yet the ramp itself
// has to stay within 1e-13, far finer than binary32 could hold.
TEST(MsegEngine, LegacyEngineKeepsBinary32FieldsAndACompensatedRamp) {
    MsegSettings raw;
    raw.initial_value = 0.1;
    raw.time_scale = 0.0;
    const MsegSettings s = MsegSettings::sanitize(raw, 2, MsegPrecision::Legacy);
    EXPECT_EQ(s.initial_value, static_cast<double>(0.1f));
    EXPECT_EQ(s.time_scale, static_cast<double>(0.001f));
    // 1e300 is infinite in binary32, so it takes the default.
    EXPECT_EQ(MsegSegment::sanitize_binary32({0.1, 1e300, 9.0}), (MsegSegment{static_cast<double>(0.1f), 0, 8}));
    EXPECT_EQ(MsegSegment::sanitize_binary32({kMsegNaN, 0.3, kMsegNaN}),
              (MsegSegment{100, static_cast<double>(0.3f), 0}));

    MsegEngine engine(true, std::vector<MsegSegment>{seg(4, 1.0), seg(37, 0.3, 2.5)}, {}, kRate, MsegPrecision::Legacy);
    EXPECT_EQ(engine.segment_count(), 2u);
    // These four ticks use up the first segment, so the curved one below starts from exactly 1.0.
    for (const double want : {0.25, 0.5, 0.75, 1.0}) EXPECT_EQ(engine.tick(true, false, false, false).value, want);
    const double c = static_cast<double>(2.5f);
    // 0.3 has no exact binary32 form, so the expected curve must aim at the rounded target.
    const double target = static_cast<double>(0.3f);
    for (int k = 1; k <= 37; ++k) {
        const double shape = std::expm1(c * k / 37.0) / std::expm1(c);
        const MsegFrame f = engine.tick(true, false, false, false);
        EXPECT_NEAR(f.value, 1.0 + shape * (target - 1.0), 1e-13) << k;
    }
    EXPECT_EQ(engine.value(), target);
    EXPECT_EQ(engine.phase(), MsegPhase::Finished);
}

}  // namespace
