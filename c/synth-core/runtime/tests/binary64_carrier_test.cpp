// The binary64 carrier: its storage plan and limits, build, reset and
// checkpoint copy.
#include "orrin/synth/modular/runtime/wide/binary64_carrier.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "orrin/synth/modular/runtime/input_binding.hpp"

namespace orrin::synth {
namespace {

using dsp::StorageLayoutError;
using dsp::StorageSize;

// Both sizes come from the types themselves, so the expected byte counts below follow any change
// to the structs' members.
constexpr std::uint64_t kCarrier = sizeof(WideGraphState);
constexpr std::uint64_t kGlide = sizeof(WideGlide);
// 2^60 doubles of 8 bytes take 2^63 bytes, one more than a signed 64-bit size can hold, so this is
// the first count of doubles that must be refused.
constexpr std::uint64_t k60 = std::uint64_t{1} << 60;

// Five value slots, three inputs at most, outputs 2 and 4; optionally mono
// and with a timing plan of 4 lines of 16 frames.
compile::CompiledPatch program(bool wide, bool mono = false, bool timing = false) {
    compile::CompiledPatch p;
    p.document.signal_precision = wide ? PrecisionLaw::Binary64 : PrecisionLaw::LegacyF32;
    if (mono) p.document.play_mode.mono = MonoConfig{};
    p.slot_count = 5;
    p.max_inputs = 3;
    p.nodes.resize(2);
    p.nodes[0].planned.output_count = 2;
    // The two nodes differ so that the plan has to pick the larger count: narrow_outputs is
    // expected to be 4, neither the sum 6 nor the first node's 2.
    p.nodes[1].planned.output_count = 4;
    if (timing) {
        compile::SourceTransportPlan t;
        t.line_frames = 16;
        t.line_count = 4;
        // Storage is lines times frames, 4 × 16 = 64. The line length 16 is a power of two, which
        // the wrap mask of 15 depends on.
        t.storage_frames = 64;
        p.transport = t;
    }
    return p;
}

TEST(Binary64CarrierPlan, CountsEveryPartOnce) {
    struct Case {
        const char* name;
        bool mono;
        bool timing;
        StorageSize expected;
    };
    // Values and wide inputs are doubles, narrow inputs and outputs are floats: 40 + 24 + 12 + 16
    // = 92 bytes. Each input slot is paid for twice, once per width.
    const std::uint64_t arrays = 5 * 8 + 3 * 8 + 3 * 4 + 4 * 4;
    // The second number in each expected size counts allocations: the carrier block plus four
    // arrays makes 5, and a glide or a history adds one more.
    const Case cases[] = {
        {"poly", false, false, {kCarrier + arrays, 5}},
        {"mono adds the glide", true, false, {kCarrier + arrays + kGlide, 6}},
        {"timing adds the history", false, true, {kCarrier + arrays + 64 * 8, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result has two layers: the outer one carries a layout error, the inner one says
        // whether the patch has a carrier at all. Both must be checked before the double
        // dereference.
        const auto planned = Binary64CarrierPlan::plan(program(true, c.mono, c.timing));
        ASSERT_TRUE(planned.has_value());
        ASSERT_TRUE(planned->has_value());
        const Binary64CarrierPlan& p = **planned;
        EXPECT_EQ(p.size(), c.expected);
        EXPECT_EQ(p.value_slots, 5u);
        EXPECT_EQ(p.narrow_inputs, 3u);
        EXPECT_EQ(p.narrow_outputs, 4u);
        EXPECT_EQ(p.transport, c.timing);
        EXPECT_EQ(p.history_period, c.timing ? 16u : 0u);
        // The free function must agree with the plan's own size(), so a caller that reserves
        // memory through either one gets the same number.
        EXPECT_EQ(wide_storage_plan(program(true, c.mono, c.timing)), c.expected);
    }
}

TEST(Binary64CarrierPlan, Binary32SignalsHaveNoCarrier) {
    // Mono and timing are both switched on to show that neither creates a carrier by itself; the
    // signal precision alone decides. No carrier is a valid answer here, not an error.
    const auto planned = Binary64CarrierPlan::plan(program(false, true, true));
    ASSERT_TRUE(planned.has_value());
    EXPECT_FALSE(planned->has_value());
    // Asking for the storage size of a Binary32 patch is an error, unlike planning it, which
    // succeeds with an empty result.
    EXPECT_EQ(wide_storage_plan(program(false)), std::unexpected(StorageLayoutError::InvalidShape));
}

TEST(Binary64CarrierPlan, EmptyArraysAndAnEmptyHistoryAllocateNothing) {
    CarrierShape shape;
    shape.binary64_signals = true;
    // A history length of zero yields no transport, and the zero-length arrays are not counted
    // either, which leaves the carrier block as the single allocation.
    shape.history_len = 0;
    const auto planned = Binary64CarrierPlan::plan(shape);
    ASSERT_TRUE(planned && *planned);
    EXPECT_FALSE((*planned)->transport);
    EXPECT_EQ((*planned)->size(), (StorageSize{kCarrier, 1}));
}

TEST(Binary64CarrierPlan, CountsBeyondAnAddressableLayoutAreRefused) {
    struct Case {
        const char* name;
        std::uint64_t values, inputs, outputs, history;
        bool fits;
    };
    // Limits apply per array in bytes: floats reach 2^63 only at 2^61 elements, hence the doubled
    // bound for outputs. In the last row values and wide inputs take 2^63 - 8 bytes each, together
    // 2^64 - 16, and the narrow inputs push the total past 64 bits, so the sum needs its own
    // overflow check.
    const Case cases[] = {
        {"values at 2^60", k60, 0, 0, 0, false},
        {"values just below", k60 - 1, 0, 0, 0, true},
        {"inputs at 2^60", 0, k60, 0, 0, false},
        {"outputs at 2^61", 0, 0, k60 * 2, 0, false},
        {"outputs just below", 0, 0, k60 * 2 - 1, 0, true},
        {"history at 2^60", 0, 0, 0, k60, false},
        {"each fits, the sum does not", k60 - 1, k60 - 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarrierShape shape;
        shape.binary64_signals = true;
        shape.value_slots = c.values;
        shape.input_slots = c.inputs;
        shape.largest_output_count = c.outputs;
        shape.history_len = c.history;
        const auto planned = Binary64CarrierPlan::plan(shape);
        if (c.fits) {
            EXPECT_TRUE(planned.has_value());
        } else {
            EXPECT_EQ(planned, std::unexpected(StorageLayoutError::CapacityOverflow));
        }
    }
}

TEST(WideTransport, DelayedReadsWrapWithinTheirRow) {
    WideTransport t;
    t.history.resize(32);
    // Each sample holds its own index, so the value returned by read names the slot it came from.
    // The 32 samples form two rows of 16.
    for (std::size_t i = 0; i < t.history.size(); ++i) t.history[i] = static_cast<double>(i);
    t.mask = 15;
    t.position = 2;
    // The first argument is the row's start and the second the delay: 16 + ((2 - 0) & 15) = 18.
    // Masking happens before the row start is added; otherwise a delay of 3 would land on slot 15,
    // in the row before.
    EXPECT_EQ(t.read(16, 0), 18.0);
    EXPECT_EQ(t.read(16, 3), 31.0);  // (2 - 3) & 15 = 15
    EXPECT_EQ(t.read(0, 2), 0.0);
}

Binary64Carrier build(const compile::CompiledPatch& p) {
    // Dereferences both layers of the plan unchecked, so p must be a Binary64 patch whose plan
    // succeeds.
    return Binary64Carrier::build(p, **Binary64CarrierPlan::plan(p), 48000.0f);
}

TEST(Binary64Carrier, BuildsZeroedArraysOfThePlannedSizes) {
    const Binary64Carrier c = build(program(true, true, true));
    EXPECT_EQ(c.values, std::vector<double>(5, 0.0));
    EXPECT_EQ(c.inputs.size(), 3u);
    EXPECT_EQ(c.narrow_inputs.size(), 3u);
    EXPECT_EQ(c.narrow_outputs.size(), 4u);
    ASSERT_TRUE(c.transport.has_value());
    EXPECT_EQ(c.transport->history.size(), 64u);
    // The mask is the line length less one, 16 - 1, not the whole history's 64 - 1, because reads
    // wrap inside one line.
    EXPECT_EQ(c.transport->mask, 15u);
    EXPECT_TRUE(c.pitch.glide.has_value());
    EXPECT_FALSE(build(program(true)).transport.has_value());
    EXPECT_FALSE(build(program(true)).pitch.glide.has_value());
}

TEST(Binary64Carrier, ResetKeepsTheInputScratchAndClearsTheRest) {
    Binary64Carrier c = build(program(true, true, true));
    // Taken before anything is changed, this copy is the reference for what reset must restore.
    const Binary64Carrier fresh = c;
    c.values.assign(5, 3.0);
    c.inputs.assign(3, 7.0);
    c.transport->history.assign(64, 1.0);
    c.transport->position = 9;
    c.pitch.note = 60.0;
    c.pitch.cache_hz = 261.6;
    c.pitch.glide->current = 4.0;
    c.pitch.glide->has_note = true;
    c.pitch.glide->settled = false;
    c.pitch.glide->law.value = 12.0;
    c.reset();
    EXPECT_EQ(c.values, fresh.values);
    // The inputs still hold 7.0: reset leaves this array alone, so code that runs after a reset
    // must not expect zeros in it.
    EXPECT_EQ(c.inputs, std::vector<double>(3, 7.0));
    EXPECT_EQ(c.transport->history, fresh.transport->history);
    EXPECT_EQ(c.transport->position, 0u);
    EXPECT_EQ(c.pitch.note, 69.0);
    // Not everything resets to zero: the note returns to 69 and the cache reference to all ones,
    // while the cached frequency becomes 0.0.
    EXPECT_EQ(c.pitch.cache_reference, ~std::uint64_t{0});
    EXPECT_EQ(c.pitch.cache_hz, 0.0);
    EXPECT_EQ(c.pitch.glide->current, 0.0);
    EXPECT_FALSE(c.pitch.glide->has_note);
    EXPECT_TRUE(c.pitch.glide->settled);
    // The law goes back to its own reset_control, so the 12.0 written above must not survive a
    // reset.
    EXPECT_EQ(c.pitch.glide->law.value, static_cast<double>(c.pitch.glide->law.reset_control));
}

TEST(Binary64Carrier, CopyTakesEveryPart) {
    const compile::CompiledPatch p = program(true, true, true);
    Binary64Carrier from = build(p);
    // Every part gets a value a fresh build does not have, and the array edits mostly hit the last
    // element, so a copy that skips a part or stops short shows up.
    from.values[4] = 1.5;
    from.inputs[2] = -2.5;
    from.narrow_inputs[0] = 0.25f;
    from.narrow_outputs[3] = 8.0f;
    from.transport->history[63] = 6.0;
    from.transport->position = 11;
    from.pitch.note = 57.0;
    from.pitch.glide->target = -3.0;
    // The target is built from the same patch because copy_from requires equal lengths and the
    // same optional parts; it does not resize.
    Binary64Carrier to = build(p);
    to.copy_from(from);
    EXPECT_EQ(to.values, from.values);
    EXPECT_EQ(to.inputs, from.inputs);
    EXPECT_EQ(to.narrow_inputs, from.narrow_inputs);
    EXPECT_EQ(to.narrow_outputs, from.narrow_outputs);
    EXPECT_EQ(to.transport->history, from.transport->history);
    EXPECT_EQ(to.transport->position, 11u);
    EXPECT_EQ(to.pitch.note, 57.0);
    EXPECT_EQ(to.pitch.glide->target, -3.0);
}

// Port 0: a live cable and a cable 2 samples late; port 1: an unwired gate
// 1 sample late; port 2: an unwired live gate.
TEST(WideTransportGather, DelayedCablesAndGatesReadTheirHistoryRows) {
    std::optional<WideTransport> t = WideTransport{};
    t->history.resize(24);
    // Three rows of 8 samples, each storing 100 plus its index, so an expected 115 can be traced
    // straight to slot 15.
    for (std::size_t i = 0; i < t->history.size(); ++i) t->history[i] = 100.0 + static_cast<double>(i);
    t->mask = 7;
    t->position = 1;
    const std::vector<double> slots{0.5, 0.25};
    std::vector<InputBinding> inputs(3);
    // Each cable is a gain, an offset and a source slot. The second one names slot 1, but being
    // late it takes its sample from the history, so the 0.25 there must not appear in the result.
    inputs[0].cables = {{MappingValue::binary64(2.0), MappingValue::binary64(0.0), 0},
                        {MappingValue::binary64(1.0), MappingValue::binary64(0.0), 1}};
    inputs[1].default_kind = InputDefault::Gate;
    inputs[2].default_kind = InputDefault::Gate;
    std::vector<compile::InputTransport> table(3);
    // Delays and offsets run parallel to the port's cables. A delay of 0 reads the live slot, and
    // the row offset beside it goes unused.
    table[0].delays = {0, 2};
    table[0].offsets = {0, 8};
    table[1].unconnected_delay = 1;
    WideNoteContext note;
    note.gate = 1.0;
    for (const bool exact : {false, true}) {
        // Prefilling with -1 exposes a port that the gather leaves unwritten. The expected numbers
        // are exact in binary64, so both settings of exact must give the same result.
        std::vector<double> out(3, -1.0);
        // The final 16 is the start of the gate's history row. Port 1 reads it through its delay
        // of 1, while port 2 has no delay and takes note.gate.
        wide_gather_inputs_transport(inputs, slots, note, exact, out, t, table, 16);
        // 2 × 0.5 + history[((1 - 2) & 7) + 8]; history[((1 - 1) & 7) + 16]; the live gate.
        EXPECT_EQ(out, (std::vector<double>{1.0 + 115.0, 116.0, 1.0})) << exact;
    }
}

TEST(Binary64CarrierDeath, BrokenInvariantsStop) {
    const compile::CompiledPatch wide = program(true, false, true);
    // This plan has a history and five value slots; the builds below each pair it with a patch
    // that disagrees in one respect: precision, timing or slot count.
    const Binary64CarrierPlan plan = **Binary64CarrierPlan::plan(wide);
    EXPECT_DEATH(Binary64Carrier::build(program(false), plan, 48000.0f), "compiled wide carrier domain");
    EXPECT_DEATH(Binary64Carrier::build(program(true), plan, 48000.0f), "wide timing plan");
    compile::CompiledPatch more = program(true, false, true);
    more.slot_count = 6;
    EXPECT_DEATH(Binary64Carrier::build(more, plan, 48000.0f), "planned wide value slots");

    Binary64Carrier with_history = build(wide);
    const Binary64Carrier without = build(program(true));
    // EXPECT_DEATH runs its statement in a child process, so with_history is unchanged here for
    // the checks that follow.
    EXPECT_DEATH(with_history.copy_from(without), "compiled signal domain binds transport");
    EXPECT_DEATH(with_history.copy_from(build(more)), "length mismatch");

    std::vector<InputBinding> gate(1);
    gate[0].default_kind = InputDefault::Gate;
    std::vector<compile::InputTransport> table(1);
    table[0].unconnected_delay = 1;
    std::vector<double> out(1);
    // A delayed gate needs both a history and the start of its row. This call supplies the history
    // without the row, the next one the row without a history.
    EXPECT_DEATH(wide_gather_inputs_transport(gate, {}, {}, true, out, with_history.transport, table, std::nullopt),
                 "gate history");
    EXPECT_DEATH(wide_gather_inputs_transport(gate, {}, {}, true, out, std::nullopt, table, 0),
                 "compiled wide transport");
}

}  // namespace
}  // namespace orrin::synth
