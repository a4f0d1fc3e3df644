/*
 * Pits the audio side's publishing against the control side's snapshots of the same mirror. A
 * block's host values arrive in a table, unbound parameters and effects through a receiver, and
 * the global controls as one block; publish copies all three in. A snapshot then lays the last
 * published set over the stored host state and returns a new document, leaving the stored one as
 * it was. Values are checked when the snapshot is taken, not when they are published. A snapshot
 * that meets a running publish gives up with a busy error instead of returning a mixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <thread>

#include "live_fixture.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth_host/runtime/owner/mirror.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth_host {
namespace {

// The session and authoring revisions share their first number but differ in the second, so a
// snapshot that mixed them up would fail the comparisons below.
constexpr SessionIdentity kSession{3, 1};
constexpr AuthoringRevision kAuthoring{3, 9};

// The state stores normalized values as bit patterns, so expectations compare bits: exact, with no
// tolerance.
std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

// The fixture sound with macro 0 bound to slot 7 (stored normalized 0.25);
// the VCA parameter and the gain stay unbound.
struct MirrorSession {
    // Members are initialized in declaration order and each builds on those above it: the bank on
    // the state, the catalog on both, the mirror on table, catalog and globals. Moving one up
    // would read a member that does not exist yet.
    State state = [] {
        State s = live_fixture_state();
        s.bindings[7] = HostTarget::macro(0);
        s.normalized_bits[7] = bits_of(0.25);
        return s;
    }();
    LiveBank bank = LiveBank::from_state(state, output_effects_of(state)).value();
    LiveCatalog catalog = LiveCatalog::create(state, bank.iter(), kSession, 48000.0f).value();
    PrivateControlReceiver receiver = PrivateControlReceiver::create(catalog);
    synth::GlobalControlState globals = synth::global_controls::project_state(state.patch);
    ControlValueTable table = initial_control_values(state, bank);
    std::unique_ptr<Mirror> mirror = Mirror::create(table, catalog, globals);

    // Gives the catalog index that the receiver's record expects. This is a different numbering
    // from the table, which is indexed by host parameter.
    std::size_t entry(const HostTarget& target) const { return catalog.find(target).value(); }
    Result<OwnerSnapshot, std::string> snapshot() const {
        return mirror->snapshot(state, catalog, kSession, kAuthoring);
    }
};

TEST(ControlValueTable, InitialFill) {
    MirrorSession s;
    // Starts again from default channel controls, so channel 1 still has the default bend range
    // that is checked below.
    s.state.channels = ChannelControls();
    ASSERT_TRUE(s.state.channels.set(ChannelControlKind::PitchBend, 0, 0.25));
    ASSERT_TRUE(s.state.channels.set(ChannelControlKind::BendRange, 0, 0.25));
    ASSERT_TRUE(s.state.pedals.set(1, 0.5));
    ASSERT_TRUE(s.state.pedals.set(2, 0.49));
    // A new table is filled from the edited state; the fixture's own table was filled before these
    // edits and would not show them.
    const ControlValueTable table = initial_control_values(s.state, s.bank);
    // Pitch bend is centred: normalized 0.25 becomes 2 x 0.25 - 1 = -0.5. Bend range scales from
    // zero: 0.25 x 120 = 30.
    EXPECT_EQ(table[channel_control_index(ChannelControlKind::PitchBend, 0)].plain, -0.5);
    EXPECT_EQ(table[channel_control_index(ChannelControlKind::BendRange, 0)].plain, 30.0);
    EXPECT_EQ(table[channel_control_index(ChannelControlKind::BendRange, 0)].normalized, 0.25);
    // Computed in binary32: the default bend range 1/60 gives 120 x (1/60) rounded once.
    EXPECT_EQ(table[channel_control_index(ChannelControlKind::BendRange, 1)].plain,
              static_cast<double>(static_cast<float>(120.0 * kDefaultBendRange)));
    // A pedal's plain value is a switch: 0.5 already counts as down and 0.49 as up. The normalized
    // value keeps the stored 0.49, so nothing is lost to the rounding.
    EXPECT_EQ(table[sustain_index(1)].plain, 1.0);
    EXPECT_EQ(table[sustain_index(2)].plain, 0.0);
    EXPECT_EQ(table[sustain_index(2)].normalized, 0.49);
    EXPECT_EQ(table[7].plain, 0.25);  // the macro's current value
    EXPECT_EQ(table[7].normalized, 0.25);
    EXPECT_EQ(table[8].plain, 0.0);  // vacant
    for (const HostParameterValue& v : table) EXPECT_FALSE(v.changed);
}

TEST(Mirror, SnapshotShowsWhatTheLastBlockPublished) {
    MirrorSession s;
    const std::size_t vca = s.entry(HostTarget::parameter(vca_key()));
    const std::size_t gain = s.entry(HostTarget::output_effect(gain_key()));
    const double gain_value = gain_descriptor().minimum + 0.5;
    s.table[7] = {0.75, 0.75, true};
    s.table[channel_control_index(ChannelControlKind::Timbre, 4)] = {0.25, 0.25, true};
    s.table[sustain_index(2)] = {1.0, 1.0, true};
    // The two unbound targets have no slot in the table, so their values travel through the
    // receiver. 0.375 is exact in binary32, which lets the patch value be compared for equality
    // below.
    s.receiver.record(vca, 0.375);
    s.receiver.record(gain, gain_value);
    {
        testing::AllocationGuard guard;
        s.mirror->publish(s.table, s.receiver, s.globals);
    }
    const OwnerSnapshot snap = s.snapshot().value();
    // The stored state still holds the block's old values.
    EXPECT_EQ(s.state.normalized_bits[7], bits_of(0.25));
    EXPECT_EQ(snap.state.normalized_bits[7], bits_of(0.75));
    EXPECT_EQ(snap.state.channels.value(ChannelControlKind::Timbre, 4), 0.25);
    EXPECT_EQ(snap.state.pedals.value(2), 1.0);
    EXPECT_EQ(snap.state.patch.nodes[0].parameters.get(vca_key().parameter), synth::MappingValue::binary32(0.375f));
    // The bounds-checked access and the id comparison establish that the gain's node is the second
    // one before the next line reads its parameter by position.
    EXPECT_EQ(snap.state.output_effects->nodes.at(1).id, gain_key().node);
    EXPECT_EQ(snap.state.output_effects->nodes[1].parameter_value(gain_key().parameter), gain_value);
    EXPECT_EQ(snap.session, kSession);
    EXPECT_EQ(snap.authoring, kAuthoring);
    // Publish is given no session; the mirror knows it through the catalog it was created with.
    EXPECT_EQ(s.mirror->published().session, kSession);

    // A published value the document refuses is returned, not stored.
    s.table[channel_control_index(ChannelControlKind::PitchBend, 0)].normalized = std::nan("");
    s.mirror->publish(s.table, s.receiver, s.globals);
    EXPECT_FALSE(s.snapshot());
    // Fewer values than the table: the rest keep what was published last.
    s.table[channel_control_index(ChannelControlKind::PitchBend, 0)].normalized = 0.5;
    s.table[7].normalized = 0.125;
    // The first eight values are slots 0 to 7, so slot 7 takes 0.125 while the pitch bend further
    // up keeps the NaN published before. The snapshot therefore still fails until the full table
    // is published.
    s.mirror->publish(std::span(s.table).first(8), s.receiver, s.globals);
    EXPECT_FALSE(s.snapshot());
    s.mirror->publish(s.table, s.receiver, s.globals);
    EXPECT_EQ(s.snapshot().value().state.normalized_bits[7], bits_of(0.125));
    // The published global-control block is installed into the patch.
    synth::GlobalControlState moved = s.globals;
    const synth::GlobalControl control = *synth::global_control(hot_global_ids().front());
    const synth::ControlLaw& law = synth::ControlLaw::of(control);
    // Picks an end of the range that differs from the default: the maximum, or the minimum when
    // the default already is the maximum. With a range of 0 to 1 and a default of 1 the target is
    // 0.
    const double target = law.default_value == law.maximum ? law.minimum : law.maximum;
    ASSERT_TRUE(synth::global_controls::set(moved, control, target));
    s.mirror->publish(s.table, s.receiver, moved);
    const OwnerSnapshot installed = s.snapshot().value();
    EXPECT_EQ(synth::global_controls::value(synth::global_controls::project_state(installed.state.patch), control),
              synth::global_controls::value(moved, control));
    // Without this the comparison above could pass although the control had not moved at all.
    EXPECT_NE(synth::global_controls::value(moved, control), synth::global_controls::value(s.globals, control));
    // The published global-control block must be a valid one.
    synth::GlobalControlState broken = s.globals;
    broken.inherited_reference = std::nan("");
    // Publishing accepts the NaN without complaint; the refusal comes from the snapshot.
    s.mirror->publish(s.table, s.receiver, broken);
    EXPECT_EQ(s.snapshot().error(), "invalid completed global control state");
}

TEST(Mirror, WriterHeldMidPublishExhaustsTheAttempts) {
    MirrorSession s;
    struct Probe {
        MirrorSession* session;
        std::string error;
    } probe{&s, ""};
    // The hook runs inside publish, on the same thread, and the writer cannot finish until it
    // returns. A snapshot that retried without limit would hang here, so it has to give up by
    // itself.
    s.mirror->set_publish_hook(
        [](void* context) {
            auto* p = static_cast<Probe*>(context);
            const auto snap = p->session->snapshot();
            p->error = snap ? "consistent" : snap.error();
        },
        &probe);
    s.mirror->publish(s.table, s.receiver, s.globals);
    EXPECT_EQ(probe.error, kSnapshotBusy);
    // Once publish has returned, the same call succeeds: a busy result leaves nothing behind that
    // blocks later readers.
    EXPECT_TRUE(s.snapshot());
}

// One audio thread publishes 10^5 blocks, each with every value set to the
// block's number; the UI thread's snapshots must each show one block.
TEST(MirrorConcurrent, SnapshotsNeverTear) {
    MirrorSession s;
    constexpr int kBlocks = 100000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        // The audio thread fills a copy of its own, so the mirror is what passes the changing
        // values between the two threads.
        ControlValueTable table = s.table;
        for (int block = 1; block <= kBlocks; ++block) {
            // Values climb from 0.00001 to exactly 1.0 and 0 is not among them. A zero can thus
            // stand for the initial fill, and a larger value means a later block.
            const double v = static_cast<double>(block) / kBlocks;
            for (HostParameterValue& value : table) value = {v, v, true};
            s.mirror->publish(table, s.receiver, s.globals);
        }
        done.store(true);
    });
    int consistent = 0;
    int torn = 0;
    double last = 0.0;
    while (!done.load()) {
        // A reader that never yields would halve the audio thread's share of a shared core.
        std::this_thread::yield();
        const auto snap = s.snapshot();
        if (!snap) {
            // Meeting the writer is an acceptable outcome here; any other error is a failure.
            EXPECT_EQ(snap.error(), kSnapshotBusy);
            continue;
        }
        // Slot 0 names the block this snapshot should show. Every other slot, channel control and
        // pedal is then held against it, and each difference counts as torn.
        const double v = std::bit_cast<double>(snap->state.normalized_bits[0]);
        if (v == 0.0) continue;  // before the first block: the initial fill
        ++consistent;
        EXPECT_GE(v, last);  // never older than a snapshot before it
        last = v;
        for (std::uint64_t b : snap->state.normalized_bits) torn += b != bits_of(v) ? 1 : 0;
        for (double c : snap->state.channels.values()) torn += c != v ? 1 : 0;
        for (double p : snap->state.pedals.values()) torn += p != v ? 1 : 0;
    }
    audio.join();
    EXPECT_EQ(torn, 0);
    // With the writer joined, the snapshot must show the last block, whose value is 100000 /
    // 100000 = 1.0.
    const auto final_snap = s.snapshot().value();
    EXPECT_EQ(final_snap.state.normalized_bits[1023], bits_of(1.0));
    // Recorded but not asserted, because the number depends on how the threads were scheduled.
    RecordProperty("consistent_snapshots", consistent);
}

}  // namespace
}  // namespace orrin::synth_host
