/*
 * Drives the sample-hold bank and the trigger delay through flat float arrays of inputs,
 * parameters and outputs, the way a node step sees them. Two small fixtures size those arrays for
 * a number of lanes or channels, fill in working defaults and keep the state between frames. A
 * test changes single slots, runs frames and reads the outputs, so edges depend on what the
 * previous frame saw. Cable flags are given at construction and decide which ports use their own
 * input.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "orrin/synth/modular/nodes/adapters/sample_hold.hpp"
#include "orrin/synth/modular/nodes/adapters/trigger_delay.hpp"

namespace orrin::synth {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Input connection flags with the listed ports cabled.
struct Cables {
    // A plain bool array, because the adapters take a span of bool and std::vector<bool> cannot
    // provide one.
    std::array<bool, 128> flags{};
    std::size_t ports = 0;
    Cables(std::size_t count, std::initializer_list<std::size_t> cabled) : ports(count) {
        for (auto port : cabled) flags[port] = true;
    }
    std::span<const bool> span() const { return std::span(flags).first(ports); }
};

// A hold bank of n lanes with the catalog's parameter layout.
struct HoldBank {
    std::vector<float> in, p, out;
    // Must stay declared before state: members are initialised in declaration order, and creating
    // the state reads these flags.
    Cables connected;
    SampleHoldBankState state;

    // Three common inputs come first, then three per lane; parameters have one common row and six
    // per lane, outputs two common slots and four per lane. Lane i's signal is therefore in[3 +
    // 3i] and its clock in[4 + 3i].
    explicit HoldBank(std::size_t n, std::initializer_list<std::size_t> cabled = {})
        : in(3 + 3 * n),
          p(1 + 6 * n),
          out(2 + 4 * n),
          connected(3 + 3 * n, cabled),
          state(SampleHoldBankState::create(n, connected.span())) {
        for (std::size_t i = 0; i < n; ++i) {
            p[1 + 6 * i + 1] = 0.5f;  // threshold
            p[1 + 6 * i + 3] = 1.0f;  // gain
        }
        in[2] = 1.0f;  // enable
    }
    void frame(std::size_t out_slots) { hold_bank_step(state, in, p, std::span(out).first(out_slots), 48000.0f); }
};

TEST(HoldBankAdapter, CaptureModesSaturateToTheirByte) {
    // Fractions are cut off, not rounded: 4.6 is still TrackLow and 1.9 is Falling. Past the last
    // mode, below zero or NaN, the result is Rising.
    const struct {
        float stored;
        CaptureMode mode;
    } cases[] = {{4.6f, CaptureMode::TrackLow},
                 {5.0f, CaptureMode::Rising},
                 {-3.0f, CaptureMode::Rising},
                 {kNan, CaptureMode::Rising},
                 {1.9f, CaptureMode::Falling}};
    for (const auto& c : cases) {
        HoldBank bank(1);
        bank.p[1] = c.stored;
        bank.frame(bank.out.size());
        EXPECT_EQ(bank.state.lane_settings[0].mode, c.mode) << c.stored;
    }
}

TEST(HoldBankAdapter, UnconnectedLaneClockFollowsTheCommonClock) {
    HoldBank bank(2, {4});  // clock01 cabled, clock02 not
    bank.in[3] = 3.0f;      // signal01
    bank.in[6] = 7.0f;      // signal02
    // This frame sees all clocks low, so the next one has a rising edge to detect.
    bank.frame(bank.out.size());
    bank.in[0] = 1.0f;  // common clock rises; clock01 stays low
    bank.frame(bank.out.size());
    EXPECT_EQ(bank.out[2 + 0], 0.0f);  // lane 1 raw: never sampled
    EXPECT_EQ(bank.out[2 + 2], 0.0f);
    EXPECT_EQ(bank.out[6 + 0], 7.0f);  // lane 2 raw
    EXPECT_EQ(bank.out[6 + 2], 1.0f);  // sampled
    EXPECT_EQ(bank.out[0], 1.0f);      // any_sampled
}

TEST(HoldBankAdapter, WritesOnlyTheLanesItHasSlotsFor) {
    HoldBank bank(3);
    for (std::size_t i = 0; i < 3; ++i) bank.in[3 + 3 * i] = 2.0f + float(i);
    bank.frame(bank.out.size());
    bank.in[0] = 1.0f;
    // The marker -9 is written after the full frame, so any slot that the short frame touches can
    // be told apart.
    std::fill(bank.out.begin(), bank.out.end(), -9.0f);
    // Six slots are the 2 common ones plus 4 for one lane; the bank has 14. Lanes 2 and 3 must be
    // left unwritten although the common clock rises for them too.
    bank.frame(6);  // any_sampled, any_tracking and lane 1
    EXPECT_EQ(bank.out[2], 2.0f);
    EXPECT_EQ(bank.out[4], 1.0f);
    for (std::size_t i = 6; i < bank.out.size(); ++i) EXPECT_EQ(bank.out[i], -9.0f) << i;
}

TEST(HoldBankAdapter, NoteStartResetsOnlyWhenAsked) {
    HoldBank bank(1);
    bank.p[6] = -2.0f;  // reset value
    bank.in[3] = 5.0f;
    bank.frame(bank.out.size());
    bank.in[0] = 1.0f;
    bank.frame(bank.out.size());
    ASSERT_EQ(bank.out[2], 5.0f);
    bank.in[0] = 0.0f;                                // no clock edge after the reset
    sample_hold_bank_note_start(bank.state, bank.p);  // row 0 low: kept
    bank.frame(bank.out.size());
    EXPECT_EQ(bank.out[2], 5.0f);
    // Parameter 0 decides whether a note start resets the bank; the lane then outputs its reset
    // value of -2 in place of the held 5.
    bank.p[0] = 1.0f;
    sample_hold_bank_note_start(bank.state, bank.p);
    bank.frame(bank.out.size());
    EXPECT_EQ(bank.out[2], -2.0f);
}

// A trigger delay of n channels, none cabled unless listed.
struct TriggerNode {
    std::vector<float> in, p, out;
    Cables connected;
    TriggerDelayState state;

    // Two common slots precede three inputs, six parameters and three outputs per channel. The
    // rate of 1000 Hz makes one millisecond one frame, so the width of 5 ms lasts 5 frames.
    TriggerNode(std::size_t n, std::initializer_list<std::size_t> cabled = {})
        : in(2 + 3 * n),
          p(2 + 6 * n),
          out(2 + 3 * n),
          connected(2 + 3 * n, cabled),
          state(n, connected.span(), 1000.0f) {
        p[0] = 0.0f;  // independent
        for (std::size_t i = 0; i < n; ++i) {
            float* row = p.data() + 2 + 6 * i;
            row[0] = 0.0f;   // delay ms
            row[1] = 5.0f;   // width ms
            row[2] = 0.5f;   // threshold
            row[4] = 1.0f;   // restart
            row[5] = 0.75f;  // level
        }
        in[1] = 1.0f;  // enable
    }
    void frame() { trigger_delay_step(state, in, p, out, 1000.0f); }
};

TEST(TriggerDelayAdapter, BusyPolicyAndCouplingMapping) {
    const struct {
        float stored;
        std::uint8_t policy;
    } policies[] = {{2.9f, 2}, {3.0f, 1}, {kNan, 0}, {0.7f, 0}, {-4.0f, 0}, {1.0f, 1}};
    for (const auto& c : policies) {
        TriggerNode node(1);
        node.p[2 + 4] = c.stored;
        node.frame();
        EXPECT_EQ(node.state.channel_settings[0].policy, c.policy) << c.stored;
    }
    EXPECT_EQ(trigger_coupling_from(0.9f), TriggerCoupling::Independent);
    EXPECT_EQ(trigger_coupling_from(2.5f), TriggerCoupling::Series);
    EXPECT_EQ(trigger_coupling_from(3.0f), TriggerCoupling::Parallel);
    EXPECT_EQ(trigger_coupling_from(kNan), TriggerCoupling::Independent);
}

TEST(TriggerDelayAdapter, OnlyTheFirstUnconnectedTriggerFiresOnTheNoteGate) {
    TriggerNode node(2);
    node.in[2] = 1.0f;  // note gate into trigger01's port
    node.in[5] = 1.0f;  // a value on trigger02's port, without a cable
    float first = 0.0f, second = 0.0f, second_busy = 0.0f;
    // The maximum over four frames is compared, so the check does not depend on the exact frame in
    // which the pulse starts.
    for (int i = 0; i < 4; ++i) {
        node.frame();
        first = std::max(first, node.out[2]);
        second = std::max(second, node.out[5]);
        second_busy = std::max(second_busy, node.out[7]);
    }
    EXPECT_EQ(first, 0.75f);
    EXPECT_EQ(second, 0.0f);
    EXPECT_EQ(second_busy, 0.0f);

    // With its port cabled, the second channel reads in[5] and fires on the same value it ignored
    // above.
    TriggerNode cabled(2, {5});  // trigger02 cabled
    cabled.in[5] = 1.0f;
    float fired = 0.0f;
    for (int i = 0; i < 4; ++i) {
        cabled.frame();
        fired = std::max(fired, cabled.out[5]);
    }
    EXPECT_EQ(fired, 0.75f);
}

}  // namespace
}  // namespace orrin::synth

namespace orrin::synth {
namespace {

TEST(TriggerDelayAdapter, NoteStartClearsTheBankOnlyWhenAsked) {
    TriggerNode node(1);
    // 50 ms are 50 frames here, so the job is still pending in all the frames of this test unless
    // something clears it.
    node.p[2] = 50.0f;  // delay: the job stays busy
    node.in[2] = 1.0f;
    node.frame();
    ASSERT_EQ(node.out[0], 1.0f);
    trigger_delay_note_start(node.state, node.p);
    node.frame();
    EXPECT_EQ(node.out[0], 1.0f);
    node.p[1] = 1.0f;  // "Reset bank on note"
    // The gate is lowered before the reset; left high, it could start a new job and raise the busy
    // output again.
    node.in[2] = 0.0f;
    trigger_delay_note_start(node.state, node.p);
    node.frame();
    EXPECT_EQ(node.out[0], 0.0f);
}

}  // namespace
}  // namespace orrin::synth
