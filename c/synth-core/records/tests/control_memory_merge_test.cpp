/*
 * Checks how remembered performance controls survive a change of the authored patch. The merge
 * takes three states, the old authored one, the running one and the newly authored one: a part the
 * author left alone keeps its running value, and a part the author changed or removed follows the
 * new patch. The tests go from whole memories down to single glide rates, then read merged data
 * back by row number. The last test packs a memory view into the global control state, where flag
 * bits tell which parts are present.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "orrin/synth/modular/global_controls/with_memory.hpp"
#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {
namespace {

// Glide equality covers the law as well as the two numbers, so linear(24, 36) and exponential(24,
// 36) count as different glides in the expectations below.
Glide linear(float rise, float fall) { return Glide{LinearGlideControls{rise, fall}}; }
Glide exponential(float rise, float fall) { return Glide{ExponentialGlideControls{rise, fall}}; }
Glide off() { return Glide{GlideOff{}}; }

// One name for an absent part: nullopt converts to each of the four optional parameter types of
// memory().
constexpr std::nullopt_t none = std::nullopt;

// Arguments are positional and the tests rely on their order: mono, linear rates, exponential
// times, reference. An argument of none leaves that part absent, which the merge treats
// differently from a part holding default values.
ControlMemory memory(std::optional<MonoConfig> mono, std::optional<LinearGlideControls> linear_rates,
                     std::optional<ExponentialGlideControls> exponential_times, std::optional<double> reference) {
    ControlMemory m;
    m.mono = mono;
    m.linear_glide = linear_rates;
    m.exponential_glide = exponential_times;
    m.reference_hz = reference;
    return m;
}

TEST(ControlMemoryMerge, AuthoredRiseWithPerformedFall) {
    // The two sides touch different fields of the same part. The author moves the rise from 24 to
    // 30 and the performer moves the fall from 36 to 50, so the merge has to go below the level of
    // the part to give {30, 50}.
    const ControlMemory old = memory(none, LinearGlideControls{24, 36}, none, none);
    const ControlMemory current = memory(none, LinearGlideControls{24, 50}, none, none);
    const ControlMemory next = memory(none, LinearGlideControls{30, 36}, none, none);
    const auto merged = ControlMemory::merge3(old, current, next);
    // ASSERT leaves the test here if either optional is empty, so the next line does not
    // dereference nothing.
    ASSERT_TRUE(merged && merged->linear_glide);
    EXPECT_EQ(*merged->linear_glide, (LinearGlideControls{30, 50}));
}

TEST(ControlMemoryMerge, RemovedMonoStaysRemoved) {
    MonoConfig performed;
    performed.legato = false;
    performed.priority = NotePriority::HighestKey;
    // Mono goes from present to absent between old and next. That removal is an authored change,
    // and it wins even though the performer had edited both legato and priority.
    const ControlMemory old = memory(MonoConfig{}, none, none, 440.0);
    const ControlMemory current = memory(performed, none, none, 432.0);
    const ControlMemory next = memory(none, none, none, 440.0);
    const auto merged = ControlMemory::merge3(old, current, next);
    ASSERT_TRUE(merged);
    EXPECT_FALSE(merged->mono);
    EXPECT_EQ(merged->reference_hz, 432.0);  // the author kept the reference
}

TEST(ControlMemoryMerge, IdenticalAuthoredMemoryKeepsTheRunningOne) {
    MonoConfig performed;
    performed.glide = exponential(10, 20);
    // The authored memory differs from the running one in its mono glide, its exponential part and
    // its reference. Because old and next are equal, none of that matters and the running memory
    // comes back whole, with its exponential part still absent.
    const ControlMemory authored = memory(MonoConfig{}, none, ExponentialGlideControls{}, none);
    const ControlMemory current = memory(performed, none, none, 415.3);
    EXPECT_EQ(ControlMemory::merge3(authored, current, authored), current);
    // Absent on both authored sides also counts as unchanged, so a memory that exists only in the
    // running state is kept.
    EXPECT_EQ(ControlMemory::merge3(std::nullopt, current, std::nullopt), current);
    EXPECT_EQ(ControlMemory::merge3(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
}

TEST(ControlMemoryMerge, AnAbsentMemoryTakesTheAuthoredOne) {
    const ControlMemory a = memory(none, none, none, 440.0);
    const ControlMemory b = memory(none, none, none, 450.0);
    // From absent to b is an authored change, so b replaces the running a. In the next line the
    // author goes from a to absent, and the running b is dropped.
    EXPECT_EQ(ControlMemory::merge3(std::nullopt, a, b), b);
    EXPECT_EQ(ControlMemory::merge3(a, b, std::nullopt), std::nullopt);
    // With no running memory there is nothing performed to keep, so the authored b is taken.
    EXPECT_EQ(ControlMemory::merge3(a, std::nullopt, b), b);
}

TEST(ControlMemoryMerge, PartByPart) {
    MonoConfig old_mono;
    // This copy and the one for next_mono are made before old_mono gets its glide below. Each of
    // the three then has a glide set explicitly, so the copies only share the defaults of the
    // other fields.
    MonoConfig current_mono = old_mono;
    current_mono.legato = false;
    current_mono.glide = linear(24, 50);
    MonoConfig next_mono = old_mono;
    next_mono.priority = NotePriority::LowestKey;
    next_mono.glide = linear(30, 36);
    old_mono.glide = linear(24, 36);

    const ControlMemory old = memory(old_mono, none, ExponentialGlideControls{80, 120}, none);
    const ControlMemory current = memory(current_mono, LinearGlideControls{1, 2}, none, 432.0);
    const ControlMemory next = memory(next_mono, none, ExponentialGlideControls{90, 120}, none);
    const auto merged = ControlMemory::merge3(old, current, next);
    ASSERT_TRUE(merged && merged->mono);
    EXPECT_EQ(merged->mono->priority, NotePriority::LowestKey);  // authored
    EXPECT_FALSE(merged->mono->legato);                          // performed
    // The law is linear in all three states, so the two rates merge apart: the rise goes 24 to 30
    // by the author, the fall 36 to 50 by the performer.
    EXPECT_EQ(merged->mono->glide, linear(30, 50));
    // Comparing an optional with a plain value is false when the optional is empty, so this needs
    // no presence check first.
    EXPECT_EQ(merged->linear_glide, (LinearGlideControls{1, 2}));  // old and next absent: performed
    // The performer had no exponential glide: the authored change wins whole.
    EXPECT_EQ(merged->exponential_glide, (ExponentialGlideControls{90, 120}));
    EXPECT_EQ(merged->reference_hz, 432.0);
}

TEST(GlideMerge, Laws) {
    struct Case {
        Glide old, current, next, merged;
    };
    // Columns are old, current, next and the expected merge. If next equals old, current wins
    // whole. If the three share one law, the numbers merge singly: linear (1,2), (5,6), (7,2)
    // gives (7,6), since only the rise was authored. If the author made a change and the laws
    // differ, next wins whole, because a linear rate and an exponential time cannot be combined.
    const Case cases[] = {
        {off(), linear(1, 2), off(), linear(1, 2)},
        {off(), linear(1, 2), exponential(3, 4), exponential(3, 4)},
        {linear(1, 2), linear(5, 6), exponential(3, 4), exponential(3, 4)},
        {linear(1, 2), exponential(5, 6), linear(1, 2), exponential(5, 6)},
        {linear(1, 2), linear(5, 6), linear(7, 2), linear(7, 6)},
        {linear(1, 2), exponential(5, 6), linear(7, 2), linear(7, 2)},
        {linear(1, 2), off(), linear(1, 3), linear(1, 3)},
        {exponential(1, 2), exponential(5, 6), exponential(1, 9), exponential(5, 9)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Glide::merge3(c.old, c.current, c.next), c.merged);
    }
}

TEST(MonoConfigEquality, ComparesRatesOfTheSameLaw) {
    MonoConfig a;
    a.glide = linear(24, 36);
    MonoConfig b = a;
    EXPECT_EQ(a, b);
    b.glide = exponential(24, 36);
    EXPECT_NE(a, b);
    // A NaN rate makes a config unequal even to itself, as in plain float comparison. An
    // "unchanged" test on such a config would therefore report a change.
    b.glide = linear(24, NAN);
    EXPECT_NE(b, b);
}

TEST(ControlMemoryValue, RowsOfMemoryAndMono) {
    MonoConfig mono;
    mono.priority = NotePriority::HighestKey;
    mono.legato = false;
    mono.velocity = LegatoVelocity::FollowNote;
    mono.glide_application = GlideApplication::Always;
    mono.glide = exponential(7, 8);
    // The memory stores linear rates while the mono config glides exponentially, so the rows can
    // show which source they read. Rows 12 and 13 give 24 and 36 in the first slot of the result,
    // and rows 14 and 15 give the mono glide's 7 and 8 in the second.
    const ControlMemory remembered = memory(mono, LinearGlideControls{24, 36}, none, 432.0);
    using R = ControlMemory::Remembered;
    struct Case {
        std::uint8_t row;
        R value;
    };
    const Case cases[] = {
        {0, {}},
        {7, {std::nullopt, 1.0}},
        {8, {std::nullopt, 0.0}},
        {9, {std::nullopt, 1.0}},
        {10, {std::nullopt, 0.0}},
        {11, {std::nullopt, 2.0}},
        {12, {24.0, std::nullopt}},
        {13, {36.0, std::nullopt}},
        {14, {std::nullopt, 7.0}},
        {15, {std::nullopt, 8.0}},
        {18, {}},
        {19, {432.0, std::nullopt}},
    };
    // Rows 0 and 18 hold nothing in this memory and give an empty pair, which is distinct from a
    // remembered 0.0 as in rows 8 and 10.
    for (const Case& c : cases) {
        EXPECT_EQ(ControlMemory::control_value(remembered, c.row), c.value) << int(c.row);
    }
    // Row 19 had a value above; without a memory the same row gives the empty pair.
    EXPECT_EQ(ControlMemory::control_value(std::nullopt, 19), R{});
}

}  // namespace
}  // namespace orrin::synth

namespace orrin::synth {
namespace {

TEST(WithMemory, PacksTheViewAndKeepsTheRest) {
    using M = GlobalControlMemory;
    GlobalControlState next;
    next.voice.gain = 0.5f;
    next.play_mode.mono = MonoConfig{};
    next.tuning.transpose_semitones = 3.0f;
    next.inherited_reference = 432.0;
    // The state starts with a stored reference of 999 that the view lacks. If packing merged into
    // the old memory instead of replacing it, this value or its flag would survive and the
    // comparison would fail.
    next.memory.flags = M::kPresent | M::kReference;
    next.memory.reference = 999.0;

    MonoConfig mono;
    mono.priority = NotePriority::LowestKey;
    ControlMemory view;
    view.mono = mono;
    view.exponential_glide = ExponentialGlideControls{5.0f, 6.0f};
    const GlobalControlState merged = with_memory(next, view);
    // Starting from a copy of next means that voice, play mode, tuning and the inherited reference
    // must all come through untouched; only the memory is rebuilt.
    GlobalControlState expected = next;
    expected.memory = M{};
    expected.memory.mono = mono;
    expected.memory.exponential = {5.0f, 6.0f};
    // Presence is carried by the flags alone, since absent parts still hold default numbers.
    // kReference must be gone here although next had it.
    expected.memory.flags = M::kPresent | M::kMono | M::kExponential;
    EXPECT_EQ(merged, expected);
    EXPECT_EQ(merged.memory.linear, (LinearGlideControls{24.0f, 36.0f}));  // absent parts keep the defaults

    // No view at all packs to a default memory, so the old flags and the 999 are cleared here too.
    EXPECT_EQ(with_memory(next, std::nullopt).memory, M{});
    ControlMemory reference_only;
    reference_only.reference_hz = 415.0;
    // A view with a single part sets kPresent and that part's own bit, and no others.
    EXPECT_EQ(pack_control_memory(reference_only).flags, M::kPresent | M::kReference);
    EXPECT_EQ(pack_control_memory(reference_only).reference, 415.0);
}

}  // namespace
}  // namespace orrin::synth
