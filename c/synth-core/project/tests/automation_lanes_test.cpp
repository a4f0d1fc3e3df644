/*
 * Builds small automation lanes by hand and checks what the automation functions make of them.
 * Separate checks cover a lane's structure, the range of its values, the control laws of global
 * targets and overlaps between lanes. Valid lanes are also baked into commands on a quantum grid,
 * and queries for a lane's value or command count must agree with that output. Further tests cover
 * the order of targets, the document version and the way back from an engine command to a target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "orrin/synth/automation/curves/curve.hpp"
#include "orrin/synth/automation/document/checks.hpp"
#include "orrin/synth/automation/document/values.hpp"

namespace orrin::synth {
namespace {

using C = AutomationCurve;

// The default Step suits a closing point, since a lane that ends on a ramp is refused with
// InvalidPoints. Give another curve to a point that a later one follows.
AutomationPoint lane_point(std::uint64_t frame, float v, C curve = C::Step) {
    return {frame, MappingValue::binary32(v), curve};
}
AutomationPoint lane_point64(std::uint64_t frame, double v, C curve = C::Step) {
    return {frame, MappingValue::binary64(v), curve};
}

// A global control puts its index where a parameter puts its node. Its generation counts in the
// overlap check.
AutomationTarget global(std::uint32_t index, std::uint64_t generation = 0) {
    return {0, generation, index, kGlobalTargetKind, 0};
}
// The kind is the parameter's code. The index tells controls apart only for a family code such as
// 171; for a scalar code such as 3, indexes 0 and 9 still mean one control.
AutomationTarget parameter(std::uint32_t node, std::uint8_t kind, std::uint8_t index = 0) {
    return {0, 0, node, kind, index};
}
AutomationTarget macro_target(std::uint32_t id) { return {0, 0, id, kMacroTargetKind, 0}; }

using Emitted = std::vector<std::pair<std::uint64_t, MappingValue>>;

Emitted emitted(const std::vector<AutomationPoint>& points, std::uint32_t quantum) {
    Emitted out;
    EXPECT_TRUE(emit_lane(points, quantum, [&](std::uint64_t f, MappingValue v) {
        out.emplace_back(f, v);
        return true;
    }));
    return out;
}

TEST(AutomationLanes, GlobalLanesFollowTheirControlLaws) {
    struct Case {
        std::string name;
        AutomationLane lane;
        std::optional<AutomationError> expected;
    };
    // Each global control brings its own rule. Play mode is refused even for a lane with no
    // points. Reference takes binary64 and sustain binary32. The glide law takes whole numbers and
    // steps only, so a ramp from 1 to 2 fails though both ends are valid.
    const Case cases[] = {
        {"play mode", {global(6), {lane_point(0, 0.0f)}}, AutomationError::TargetUnavailable},
        {"play mode without points", {global(6), {}}, AutomationError::TargetUnavailable},
        {"reference binary64", {global(19), {lane_point64(0, 440.0)}}, std::nullopt},
        {"reference binary32", {global(19), {lane_point(0, 440.0f)}}, AutomationError::InvalidValue},
        {"reference out of range", {global(19), {lane_point64(0, 2e6)}}, AutomationError::InvalidValue},
        {"sustain binary32", {global(2), {lane_point(0, 0.1f)}}, std::nullopt},
        {"sustain binary64", {global(2), {lane_point64(0, 0.1)}}, AutomationError::InvalidValue},
        {"glide law on a ramp",
         {global(11), {lane_point(0, 1.0f, C::Linear), lane_point(9, 2.0f)}},
         AutomationError::InvalidValue},
        {"glide law stepped", {global(11), {lane_point(0, 1.0f), lane_point(9, 2.0f)}}, std::nullopt},
        {"glide law not whole", {global(11), {lane_point(0, 1.5f)}}, AutomationError::InvalidValue},
        {"transpose above", {global(16), {lane_point(0, 96.5f)}}, AutomationError::InvalidValue},
    };
    for (const Case& c : cases) {
        // The parameter lane in front carries 1e9, yet the accepted cases still pass, so the check
        // has to skip targets that are not global.
        const std::vector<AutomationLane> lanes = {{parameter(1, 0), {lane_point(0, 1e9f)}}, c.lane};
        const auto result = check_global_lanes(lanes);
        if (c.expected) {
            EXPECT_EQ(result, fail(*c.expected)) << c.name;
        } else {
            EXPECT_TRUE(result.has_value()) << c.name;
        }
    }
}

TEST(AutomationLanes, ControlsShowTheirUnit) {
    const auto unit_of = [](ParameterUnit unit) {
        const ParameterDescriptor row{"P", 0.0f, 1.0f, 0.0f, 0.0f, ParameterId{}, unit, ParameterScale::Linear};
        return std::string(control_unit_label(ControlDescriptor::parameter(row)));
    };
    EXPECT_EQ(unit_of(ParameterUnit::Hertz), "Hz");
    EXPECT_EQ(unit_of(ParameterUnit::Cents), "cent");
    EXPECT_EQ(unit_of(ParameterUnit::Choice), "count");
    EXPECT_EQ(unit_of(ParameterUnit::Slope), "dB/oct");
    EXPECT_EQ(unit_of(ParameterUnit::Rate), "units/s");
    EXPECT_EQ(control_unit_label(ControlDescriptor::macro(0.5)), "linear");
    EXPECT_EQ(control_unit_label(ControlDescriptor::global(ControlLaw::of(GlobalControl::Release))), "ms");
    // A discrete global control has no unit text of its own.
    EXPECT_EQ(control_unit_label(ControlDescriptor::global(ControlLaw::of(GlobalControl::Legato))), "linear");
}

TEST(AutomationLanes, ValuesMeetTheDescriptorAtTheRate) {
    // At 44100 and 8000 Hz the top of this cutoff is 0.45 of the rate, which is below the 20000 of
    // the row: 0.45 * 44100 = 19845 and 0.45 * 8000 = 3600. The checks below accept each of these
    // and refuse the next whole number. The lower bound of 20 still holds, so 19 is refused.
    const ParameterDescriptor cutoff{
        "Cutoff", 20.0f, 20000.0f, 1200.0f, 0.0f, ParameterId{}, ParameterUnit::Hertz, ParameterScale::Logarithmic};
    const ParameterDescriptor choice{
        "Mode", 0.0f, 3.0f, 0.0f, 0.0f, ParameterId{}, ParameterUnit::Choice, ParameterScale::Discrete};
    const auto check = [](const ControlDescriptor& d, MapPrecision p, std::vector<AutomationPoint> points,
                          std::uint32_t rate) { return check_lane_values(d, p, points, rate).has_value(); };
    const auto cut = ControlDescriptor::parameter(cutoff);
    EXPECT_TRUE(check(cut, MapPrecision::Binary32, {lane_point(0, 19845.0f)}, 44100));
    EXPECT_FALSE(check(cut, MapPrecision::Binary32, {lane_point(0, 19846.0f)}, 44100));
    EXPECT_TRUE(check(cut, MapPrecision::Binary32, {lane_point(0, 3600.0f)}, 8000));
    EXPECT_FALSE(check(cut, MapPrecision::Binary32, {lane_point(0, 3601.0f)}, 8000));
    EXPECT_FALSE(check(cut, MapPrecision::Binary32, {lane_point(0, 19.0f)}, 44100));
    // 200 lies in range; the lane is refused because its point is binary32 while the caller asked
    // for Binary64.
    EXPECT_FALSE(check(cut, MapPrecision::Binary64, {lane_point(0, 200.0f)}, 44100));
    EXPECT_TRUE(
        check(cut, MapPrecision::Binary64, {lane_point64(0, 200.0, C::Exponential), lane_point64(5, 300.0)}, 44100));
    EXPECT_EQ(parameter_maximum_at_rate(cut, 44100.0f), 19845.0);

    const auto mode = ControlDescriptor::parameter(choice);
    // A discrete control takes whole numbers and steps only. A ramp from 2 to 3 would pass through
    // fractions, so it is refused even though both ends are allowed.
    EXPECT_TRUE(check(mode, MapPrecision::Binary32, {lane_point(0, 2.0f), lane_point(4, 3.0f)}, 48000));
    EXPECT_FALSE(check(mode, MapPrecision::Binary32, {lane_point(0, 2.0f, C::Linear), lane_point(4, 3.0f)}, 48000));
    EXPECT_FALSE(check(mode, MapPrecision::Binary32, {lane_point(0, 2.5f)}, 48000));

    const auto knob = ControlDescriptor::macro(0.3);
    EXPECT_TRUE(check(knob, MapPrecision::Binary32, {lane_point(0, 1.0f, C::Linear), lane_point(4, 0.0f)}, 48000));
    EXPECT_FALSE(check(knob, MapPrecision::Binary32, {lane_point(0, 1.0000001f)}, 48000));
    // The rate does not lower every control: release is a time and keeps 30000 even at 8000 Hz,
    // where 0.45 of the rate would be 3600.
    EXPECT_EQ(parameter_maximum_at_rate(ControlDescriptor::global(ControlLaw::of(GlobalControl::Release)), 8000.0f),
              30000.0);
}

TEST(AutomationLanes, StructureIsCheckedLaneByLane) {
    struct Case {
        std::string name;
        std::vector<AutomationLane> lanes;
        std::uint32_t quantum;
        std::optional<AutomationError> expected;
    };
    // The two command counts sit on either side of the limit of one million. With quantum 1, a
    // ramp from frame 0 to 999999 bakes a command on each of its first 999999 frames plus one for
    // the closing point, 1000000 in all; one frame more goes over. The upper bound of a macro is
    // checked here because it needs no descriptor, and check_structure receives none.
    std::vector<Case> cases = {
        {"quantum 0 without lanes", {}, 0, AutomationError::InvalidPolicy},
        {"no points", {{parameter(1, 0), {}}}, 1, AutomationError::InvalidPoints},
        {"NaN", {{parameter(1, 0), {lane_point(0, NAN)}}}, 1, AutomationError::InvalidPoints},
        {"repeated frame",
         {{parameter(1, 0), {lane_point(5, 1.0f), lane_point(5, 2.0f)}}},
         1,
         AutomationError::InvalidPoints},
        {"mixed precision",
         {{parameter(1, 0), {lane_point(0, 1.0f), lane_point64(5, 2.0)}}},
         1,
         AutomationError::InvalidPoints},
        {"ends on a ramp",
         {{parameter(1, 0), {lane_point(0, 1.0f), lane_point(5, 2.0f, C::Linear)}}},
         1,
         AutomationError::InvalidPoints},
        {"macro at 1", {{macro_target(2), {lane_point(0, 1.0f)}}}, 1, std::nullopt},
        {"macro above 1", {{macro_target(2), {lane_point(0, 1.0000001f)}}}, 1, AutomationError::InvalidValue},
        {"exponential from 0",
         {{parameter(1, 0), {lane_point(0, 0.0f, C::Exponential), lane_point(5, 2.0f)}}},
         1,
         AutomationError::InvalidValue},
        {"1,000,000 commands",
         {{parameter(1, 0), {lane_point(0, 0.0f, C::Linear), lane_point(999'999, 1.0f)}}},
         1,
         std::nullopt},
        {"1,000,001 commands",
         {{parameter(1, 0), {lane_point(0, 0.0f, C::Linear), lane_point(1'000'000, 1.0f)}}},
         1,
         AutomationError::TooLarge},
    };
    {
        // 4096 lanes of 16 points hold exactly 65536 points. They all name the same control over
        // the same frames and are still accepted, because overlaps are left to
        // check_lane_overlaps.
        std::vector<AutomationLane> full(4096, AutomationLane{parameter(1, 0), {}});
        for (std::size_t i = 0; i < full.size(); ++i) {
            for (std::uint64_t k = 0; k < 16; ++k) full[i].points.push_back(lane_point(k, 0.5f));
        }
        cases.push_back({"4096 lanes of 65536 points", full, 1, std::nullopt});
        full.back().points.push_back(lane_point(16, 0.5f));
        cases.push_back({"65537 points", full, 1, AutomationError::TooLarge});
        full.back().points.pop_back();
        full.push_back({parameter(1, 0), {lane_point(0, 0.5f)}});
        cases.push_back({"4097 lanes", full, 1, AutomationError::TooLarge});
    }
    for (const Case& c : cases) {
        const auto result = check_structure(c.lanes, c.quantum);
        if (c.expected) {
            EXPECT_EQ(result, fail(*c.expected)) << c.name;
        } else {
            EXPECT_TRUE(result.has_value()) << c.name << ": " << message(result.error());
        }
    }
}

TEST(AutomationLanes, RampsBakeOnTheQuantumGrid) {
    // Frames 0, 256, 512 and 768 fall inside the ramp and 1024 would lie past it. The closing
    // point adds its own command at 1000, which makes five.
    const std::vector<AutomationPoint> linear = {lane_point(0, 0.0f, C::Linear), lane_point(1000, 1.0f)};
    const Emitted out = emitted(linear, 256);
    const Emitted expected = {{0, MappingValue::binary32(0.0f)},
                              {256, MappingValue::binary32(0.256f)},
                              {512, MappingValue::binary32(0.512f)},
                              {768, MappingValue::binary32(0.768f)},
                              {1000, MappingValue::binary32(1.0f)}};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(lane_command_count(linear, 256), 5u);

    // An exponential ramp moves by equal ratios: halfway from 100 to 1000 it reaches sqrt(100 *
    // 1000), about 316.2, where a straight line would give 550.
    const std::vector<AutomationPoint> curve = {lane_point64(0, 100.0, C::Exponential), lane_point64(20, 1000.0)};
    const Emitted bent = emitted(curve, 10);
    ASSERT_EQ(bent.size(), 3u);
    EXPECT_EQ(bent[0].second, MappingValue::binary64(100.0));
    EXPECT_NEAR(bent[1].second.binary64_value(), std::sqrt(100000.0), 1e-9);
    // Frame 15 lies between the commands at 10 and 20, so the query returns the value held since
    // 10 and not the curve's own value at 15.
    EXPECT_EQ(lane_value_at(curve, 10, 15), bent[1].second);
    EXPECT_EQ(lane_value_at(curve, 10, 20), MappingValue::binary64(1000.0));
    EXPECT_EQ(lane_value_at(curve, 10, 21), std::nullopt);
    EXPECT_EQ(segment_value_at(curve[0], curve[1], 25), std::nullopt);

    // A step segment holds; equal ends hold bit for bit.
    const std::vector<AutomationPoint> flat = {lane_point(10, -0.0f, C::Linear), lane_point(50, -0.0f, C::Step),
                                               lane_point(60, 3.0f)};
    EXPECT_EQ(lane_value_at(flat, 7, 9), std::nullopt);
    // -0.0f compares equal to 0.0f, so the sign bit is tested instead. Plain interpolation would
    // add +0 to -0 and lose the sign, so equal ends must pass through unchanged.
    EXPECT_TRUE(std::signbit(lane_value_at(flat, 7, 30)->binary32_value()));
    EXPECT_EQ(lane_value_at(flat, 7, 55), MappingValue::binary32(-0.0f));
    // The grid counts from the segment's own start: the ramp from 10 to 50 bakes at 10, 17, 24,
    // 31, 38 and 45, six commands. The points at 50 and 60 add one each, 8 in total.
    EXPECT_EQ(lane_command_count(flat, 7), 1u + 6 + 1);
}

// For random lanes, the value of a lane at any frame is the last value it bakes
// at or before that frame, every baked value stays between its segment's ends,
// and the count matches the emission.
TEST(AutomationLanes, LaneValuesMatchTheBakedCommands) {
    // The seed is fixed and the draws use plain remainders instead of library distributions, whose
    // results differ between standard libraries, so a failing round can be repeated.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const std::uint32_t quantum = 1 + rng() % 40;
        const bool wide = rng() % 2 == 0;
        std::vector<AutomationPoint> points;
        std::uint64_t frame = rng() % 50;
        const std::size_t n = 1 + rng() % 6;
        for (std::size_t i = 0; i < n; ++i) {
            // Values run from 0.01 to 10 and are never 0, because an exponential segment cannot
            // start from 0.
            const double v = 0.01 + (rng() % 1000) / 100.0;
            const C curve = i + 1 == n ? C::Step : static_cast<C>(rng() % 3);
            points.push_back(wide ? lane_point64(frame, v, curve) : lane_point(frame, static_cast<float>(v), curve));
            // Adding at least 1 keeps the frames strictly increasing; a repeated frame would make
            // the lane invalid.
            frame += 1 + rng() % 200;
        }
        const Emitted out = emitted(points, quantum);
        ASSERT_EQ(out.size(), lane_command_count(points, quantum));
        // Index of the latest command at or before f. It can start at 0 because the first command
        // falls on the first point's frame, and it only moves forward since f grows.
        std::size_t next = 0;
        for (std::uint64_t f = points.front().frame; f <= points.back().frame; ++f) {
            while (next + 1 < out.size() && out[next + 1].first <= f) ++next;
            const auto value = lane_value_at(points, quantum, f);
            ASSERT_TRUE(value.has_value());
            ASSERT_TRUE(identical(*value, out[next].second)) << "round " << round << " frame " << f;
        }
        for (std::size_t i = 1; i < points.size(); ++i) {
            const double lo = std::min(points[i - 1].value.widened(), points[i].value.widened());
            const double hi = std::max(points[i - 1].value.widened(), points[i].value.widened());
            for (const auto& [f, v] : out) {
                if (f >= points[i - 1].frame && f < points[i].frame) {
                    ASSERT_GE(v.widened(), lo);
                    ASSERT_LE(v.widened(), hi);
                }
            }
        }
    }
}

TEST(AutomationLanes, OverlapsOrderAndVersion) {
    const auto lane = [](AutomationTarget t, std::uint64_t a, std::uint64_t b) {
        return AutomationLane{t, {lane_point(a, 0.5f), lane_point(b, 0.5f)}};
    };
    // Both end frames belong to a lane, so two lanes that share only frame 100 overlap. Starting
    // one at 101 is enough to part them, and the lanes need not come in time order.
    const std::vector<AutomationLane> touching = {lane(parameter(4, 3), 0, 100), lane(parameter(4, 3), 100, 200)};
    EXPECT_EQ(check_lane_overlaps(touching), fail(AutomationError::Overlap));
    const std::vector<AutomationLane> apart = {lane(parameter(4, 3), 101, 200), lane(parameter(4, 3), 0, 100)};
    EXPECT_TRUE(check_lane_overlaps(apart).has_value());
    // A scalar code's index byte does not name another control; a family member's does.
    const std::vector<AutomationLane> scalar = {lane(parameter(4, 3, 0), 0, 100), lane(parameter(4, 3, 9), 50, 60)};
    EXPECT_EQ(check_lane_overlaps(scalar), fail(AutomationError::Overlap));
    const std::vector<AutomationLane> family = {lane(parameter(4, 171, 0), 0, 100), lane(parameter(4, 171, 9), 50, 60)};
    EXPECT_TRUE(check_lane_overlaps(family).has_value());
    const std::vector<AutomationLane> generations = {lane(global(16, 0), 0, 100), lane(global(16, 1), 50, 60)};
    EXPECT_TRUE(check_lane_overlaps(generations).has_value());

    // Parameters sort before macros and macros before globals, whatever their numbers: node 900
    // still precedes macro 0.
    EXPECT_TRUE(AutomationTarget::cmp_control(parameter(900, 200), macro_target(0)) < 0);
    EXPECT_TRUE(AutomationTarget::cmp_control(macro_target(900), global(0)) < 0);
    EXPECT_TRUE(AutomationTarget::cmp_control(parameter(1, 3, 1), parameter(1, 3, 2)) == 0);

    // Glide law, then override reference, then the others by index, in the places of the global lanes.
    const std::vector<AutomationLane> lanes = {lane(global(12), 0, 1), lane(parameter(1, 0), 0, 1),
                                               lane(global(18), 0, 1), lane(global(11), 0, 1),
                                               lane(macro_target(3), 0, 1)};
    // The global lanes sit at positions 0, 2 and 3 with indexes 12, 18 and 11. Put in order they
    // are positions 3, 2 and 0, and these fill the same three places; the lanes at 1 and 4 stay
    // put.
    EXPECT_EQ(baking_order(lanes), (std::vector<std::size_t>{3, 1, 2, 0, 4}));

    // The most demanding lane sets the version: 1 for binary32 parameters or no lanes, 2 once a
    // value is binary64, 3 with a macro, 4 with a global target.
    EXPECT_EQ(automation_document_version({}), 1u);
    EXPECT_EQ(automation_document_version(touching), 1u);
    const std::vector<AutomationLane> wide = {{parameter(1, 0), {lane_point64(0, 0.5)}}};
    EXPECT_EQ(automation_document_version(wide), 2u);
    EXPECT_EQ(automation_document_version(std::vector{lane(macro_target(1), 0, 1)}), 3u);
    EXPECT_EQ(automation_document_version(lanes), 4u);
    EXPECT_EQ(message(AutomationError::Overlap), "automation lanes overlap on the same generation and control");
}

TEST(AutomationLanes, RecordedUpdatesNameTheirControl) {
    const auto params = [](ModularUpdate u) -> EngineCommand { return command::Params{3, InstrumentUpdate{u}}; };
    const NodeParameterKey key{12, ParameterId(ParameterCode{171}, 4)};
    struct Case {
        std::string name;
        EngineCommand command;
        std::optional<AutomationTarget> target;
        MappingValue value;
    };
    // A global update carries a double, and the result takes the precision that the control's lane
    // needs: sustain becomes binary32, reference stays binary64. Play mode and a sustain of 2.0
    // yield no target, as no lane could hold them. The values in rows without a target are fillers
    // that the loop skips.
    const Case cases[] = {
        {"parameter", params(modular_update::Parameter{key, 0.5f}), AutomationTarget{3, 0, 12, 171, 4},
         MappingValue::binary32(0.5f)},
        {"parameter64", params(modular_update::Parameter64{key, 0.1}), AutomationTarget{3, 0, 12, 171, 4},
         MappingValue::binary64(0.1)},
        {"macro", params(modular_update::Macro{300, 0.25f}), macro_target(300), MappingValue::binary32(0.25f)},
        {"macro64", params(modular_update::Macro64{1, 0.75}), macro_target(1), MappingValue::binary64(0.75)},
        {"sustain", params(modular_update::GlobalControl{2, 0.1}), global(2), MappingValue::binary32(0.1f)},
        {"reference", params(modular_update::GlobalControl{19, 440.0}), global(19), MappingValue::binary64(440.0)},
        {"play mode", params(modular_update::GlobalControl{6, 1.0}), std::nullopt, MappingValue::binary32(0.0f)},
        {"out of range", params(modular_update::GlobalControl{2, 2.0}), std::nullopt, MappingValue::binary32(0.0f)},
        {"voice settings", params(VoiceConfig{}), std::nullopt, MappingValue::binary32(0.0f)},
        {"other model", command::Params{3, InstrumentUpdate{PianoConfig{}}}, std::nullopt,
         MappingValue::binary32(0.0f)},
        {"not settings", command::TrackGain{3, 1.0f}, std::nullopt, MappingValue::binary32(0.0f)},
    };
    for (const Case& c : cases) {
        const auto found = control_update_target(c.command);
        ASSERT_EQ(found.has_value(), c.target.has_value()) << c.name;
        if (!found) continue;
        // cmp_control leaves the track out: the expected macro and global targets have track 0 and
        // still compare equal to a result on track 3. The track therefore needs its own check.
        EXPECT_TRUE(AutomationTarget::cmp_control(found->target, *c.target) == 0) << c.name;
        EXPECT_EQ(found->target.track, 3) << c.name;
        EXPECT_TRUE(identical(found->value, c.value)) << c.name;
    }
}

}  // namespace
}  // namespace orrin::synth
