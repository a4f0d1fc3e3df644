/*
 * Pins the input and output port lists that each node kind exposes: their lengths, names, signals,
 * descriptions and what an unwired input reads. General rules are run over a broad set of kinds,
 * then tables and named examples fix the exact contents. Ports are looked up by position in many
 * checks, so reordering a list breaks them even when the names stay the same. Several checks
 * compare data pointers, which requires kinds to share one underlying table instead of holding
 * equal copies.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "node_kind_fixtures.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/ports.hpp"

namespace orrin::synth {
namespace {

using testing::every_kind;
using testing::kind_with_count;

std::vector<std::string_view> names_of(std::span<const PortDescriptor> ports) {
    std::vector<std::string_view> out;
    for (const PortDescriptor& p : ports) out.push_back(p.name);
    return out;
}

// Every list a kind can select: every count of a counted kind, every mode of
// comb_resonator and slew.
std::vector<NodeKind> every_selectable_kind() {
    std::vector<NodeKind> kinds;
    for (std::size_t i = 0; i < kNodeKindCount; ++i) {
        const auto code = static_cast<NodeKindCode>(i);
        // A maximum of 0 is raised to 1, so a kind without a count is still added once. The
        // counter is 8 bits wide, so the maximum has to stay below 255 for the loop to end.
        for (std::uint8_t n = 1; n <= std::max<std::uint8_t>(count_maximum(code), 1); ++n) {
            kinds.push_back(kind_with_count(code, n));
        }
    }
    // DecayNegative needs no entry of its own: ModesSwapOnlyWhatTheyShould requires its inputs to
    // be the same table as those of DecayPositive.
    kinds.push_back(NodeKind::comb_resonator(20, CombMode::Feedback));
    kinds.push_back(NodeKind::comb_resonator(20, CombMode::DecayPositive));
    kinds.push_back(NodeKind::slew(SlewMode::Linear));
    return kinds;
}

// The labels are listed in enum order, since the index is cast to PortSignal. Two of the literals
// are split before their final 1 because a hex escape takes in every hex digit that follows, and
// the 1 would otherwise become part of the escape. The size check comes first so that the loop
// can't read past the array.
TEST(Ports, SignalLabelsAreTheStoredUtf8Texts) {
    // clang-format off
    const std::string_view labels[] = {"audio", "Hz", "st", "cent", "dB", "gate", "0\xE2\x80\xA6" "1", "\xC2\xB1" "1",
                                       "scalar", "ms", "/s", "dB/oct", "Q"};
    // clang-format on
    ASSERT_EQ(std::size(labels), kPortSignalCount);
    for (std::size_t i = 0; i < kPortSignalCount; ++i) EXPECT_EQ(label(static_cast<PortSignal>(i)), labels[i]);
}

TEST(Ports, EveryListIsWellFormed) {
    for (const NodeKind& kind : every_selectable_kind()) {
        const auto inputs = kind.inputs();
        const auto outputs = kind.outputs();
        SCOPED_TRACE(std::string(kind.tag()) + " count " + std::to_string(kind.count().value_or(0)));
        EXPECT_TRUE(port_lists_addressable(inputs, outputs));
        EXPECT_FALSE(outputs.empty());
        for (auto list : {inputs, outputs}) {
            // The set starts empty for each list, so names must be unique within the inputs and
            // within the outputs, but an input and an output may share one.
            std::set<std::string_view> names;
            for (const PortDescriptor& p : list) {
                EXPECT_TRUE(names.insert(p.name).second) << p.name;
                // This has to be an ASSERT: calling front() on an empty name is undefined, so the
                // test must stop before the next line.
                ASSERT_FALSE(p.name.empty());
                EXPECT_TRUE(p.name.front() >= 'a' && p.name.front() <= 'z') << p.name;
                for (char c : p.name)
                    EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << p.name;
                EXPECT_LT(static_cast<std::size_t>(p.signal), kPortSignalCount);
            }
        }
        // Fallbacks describe what an unwired input reads, so an output must keep the default one.
        for (const PortDescriptor& p : outputs) EXPECT_EQ(p.fallback, PortFallback{}) << p.name;
        for (const PortDescriptor& p : inputs) {
            // An input that reads something when unwired says what first.
            if (p.fallback.kind == PortFallbackKind::NoteFrequency) {
                EXPECT_TRUE(p.description.starts_with("note frequency")) << p.name;
            }
            if (p.fallback.kind == PortFallbackKind::NoteGate) {
                EXPECT_TRUE(p.description.starts_with("note gate")) << p.name;
            }
            if (p.fallback.kind == PortFallbackKind::One) {
                EXPECT_TRUE(p.description.starts_with("1")) << p.name;
            }
        }
    }
}

TEST(Ports, FixedListLengths) {
    using C = NodeKindCode;
    const struct {
        C code;
        std::size_t inputs, outputs;
        // clang-format off
    } lengths[] = {
        {C::Performance, 0, 8},         {C::Oscillator, 4, 1},          {C::SyncOscillator, 12, 9},
        {C::MultiWaveOscillator, 12, 11}, {C::Wavefolder, 6, 4},        {C::CombResonator, 9, 10},
        {C::FmOperator, 4, 1},          {C::Additive, 5, 1},            {C::Wavetable, 5, 1},
        {C::Lfo, 0, 1},                 {C::Envelope, 1, 1},            {C::Filter, 3, 1},
        {C::StateVariableFilter, 4, 7}, {C::LadderFilter, 4, 8},        {C::FilterBank, 18, 15},
        {C::Mixer, 4, 1},               {C::Vca, 2, 1},                 {C::Math, 2, 1},
        {C::Noise, 0, 1},               {C::ColoredNoise, 6, 3},        {C::PhysicalNoise, 6, 3},
        {C::SampleHold, 2, 1},          {C::Slew, 6, 5},                {C::StepSequencer, 2, 2},
        {C::MusicalClock, 0, 6},        {C::UnitDelay, 1, 1},           {C::Constant, 0, 1},
        {C::Output, 2, 2},              {C::ContourEnvelope, 1, 1},     {C::FunctionGenerator, 5, 9},
        {C::SpectralMorph, 6, 1},       {C::SamplePlayer, 10, 4},       {C::Granular, 12, 5},
    };
    // clang-format on
    for (const auto& l : lengths) {
        // For these kinds 0 and 200 must give the same lists as 1, unlike the counted kinds in the
        // next test, where an out-of-range count empties a list.
        for (std::uint8_t n : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{200}}) {
            // Counts that do not shape the lists leave them alone.
            const NodeKind kind = kind_with_count(l.code, n);
            EXPECT_EQ(kind.inputs().size(), l.inputs) << kind.tag();
            EXPECT_EQ(kind.outputs().size(), l.outputs) << kind.tag();
        }
    }
}

// Counted lists: the fixed head, then one group per element whose names end in
// the two-digit element number; a count out of range empties the counted side.
TEST(Ports, CountedListsGrowByElementGroups) {
    using C = NodeKindCode;
    // Expected length is head + per * n. Unison has 2 fixed outputs and 1 per element, so a count
    // of 16 gives 18 outputs, while its inputs stay at 6 because their per-element size is 0.
    const struct {
        C code;
        std::size_t in_head, in_per, out_head, out_per;
        // clang-format off
    } shapes[] = {
        {C::Unison, 6, 0, 2, 1},         {C::SampleHoldBank, 3, 3, 2, 4},   {C::TriggerDelay, 2, 3, 2, 3},
        {C::SequentialSwitch, 4, 1, 4, 1}, {C::ControlSequencer, 7, 1, 10, 1},
    };
    // clang-format on
    for (const auto& s : shapes) {
        const std::uint8_t max = count_maximum(s.code);
        const NodeKind largest = kind_with_count(s.code, max);
        for (std::uint8_t n = 1; n <= max; ++n) {
            const NodeKind kind = kind_with_count(s.code, n);
            SCOPED_TRACE(std::string(kind.tag()) + " " + std::to_string(n));
            ASSERT_EQ(kind.inputs().size(), s.in_head + s.in_per * n);
            ASSERT_EQ(kind.outputs().size(), s.out_head + s.out_per * n);
            // Equal data pointers mean that a smaller count is a prefix of the largest list. Ports
            // therefore keep their index when the count grows.
            EXPECT_EQ(kind.inputs().data(), largest.inputs().data());
            EXPECT_EQ(kind.outputs().data(), largest.outputs().data());
            // Element numbers are padded to two digits: 9 becomes 09 and 10 stays 10.
            const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
            // Only the newest group is checked at each count; earlier groups were checked at
            // smaller counts and sit in the same table. For a sample-hold bank at n = 2, the group
            // starts at 3 + 3 * 1 = 6, and the names at 6, 7 and 8 must end in 02.
            for (std::size_t g = 0; g < s.in_per; ++g) {
                EXPECT_TRUE(kind.inputs()[s.in_head + s.in_per * (n - 1) + g].name.ends_with(number));
            }
            for (std::size_t g = 0; g < s.out_per; ++g) {
                EXPECT_TRUE(kind.outputs()[s.out_head + s.out_per * (n - 1) + g].name.ends_with(number));
            }
        }
        // Tries both sides of the valid range and the largest 8-bit value; for unison, whose
        // maximum is 16, that is 0, 17 and 255. A list with no per-element part keeps its fixed
        // head. Every shape here has per-element outputs, so the outputs always come back empty.
        for (std::uint8_t n : {std::uint8_t{0}, static_cast<std::uint8_t>(max + 1), std::uint8_t{255}}) {
            const NodeKind kind = kind_with_count(s.code, n);
            EXPECT_EQ(kind.inputs().size(), s.in_per == 0 ? s.in_head : 0) << kind.tag() << " " << int(n);
            EXPECT_TRUE(kind.outputs().empty()) << kind.tag() << " " << int(n);
        }
    }
}

TEST(Ports, NamedListsAndFallbacks) {
    const NodeKind sw = NodeKind::sequential_switch(3);
    EXPECT_EQ(names_of(sw.inputs()),
              (std::vector<std::string_view>{"clock", "reset", "enable", "address", "input01", "input02", "input03"}));
    EXPECT_EQ(names_of(sw.outputs()),
              (std::vector<std::string_view>{"value", "index", "changed", "wrapped", "stage01", "stage02", "stage03"}));

    const NodeKind delay = NodeKind::trigger_delay(2);
    EXPECT_EQ(names_of(delay.inputs()),
              (std::vector<std::string_view>{"reset", "enable", "trigger01", "delay_offset01", "width_offset01",
                                             "trigger02", "delay_offset02", "width_offset02"}));
    // Only the first trigger falls back to the note gate. The second trigger, at 2 + 3 * 1 = 5,
    // has no fallback, so an unwired second lane doesn't fire with the note.
    EXPECT_EQ(delay.inputs()[2].fallback.kind, PortFallbackKind::NoteGate);
    EXPECT_EQ(delay.inputs()[5].fallback.kind, PortFallbackKind::None);
    EXPECT_EQ(delay.inputs()[5].description, "no source; rising edge requests a pulse");
    EXPECT_EQ(delay.inputs()[1].fallback.kind, PortFallbackKind::One);
    EXPECT_EQ(delay.inputs()[3].signal, PortSignal::Milliseconds);
    EXPECT_EQ(names_of(delay.outputs()), (std::vector<std::string_view>{"any_busy", "any_event", "gate01", "event01",
                                                                        "busy01", "gate02", "event02", "busy02"}));

    const NodeKind bank = NodeKind::sample_hold_bank(32);
    // Skips the three shared inputs to reach the first element's group; the outputs below skip two
    // in the same way.
    EXPECT_EQ(names_of(bank.inputs().subspan(3, 3)), (std::vector<std::string_view>{"signal01", "clock01", "reset01"}));
    EXPECT_EQ(bank.inputs().back().name, "reset32");
    EXPECT_EQ(names_of(bank.outputs().subspan(2, 4)),
              (std::vector<std::string_view>{"raw01", "value01", "sampled01", "tracking01"}));
    EXPECT_EQ(bank.outputs().back().name, "tracking32");
    EXPECT_EQ(bank.inputs()[0].fallback.kind, PortFallbackKind::NoteGate);

    const NodeKind sequencer = NodeKind::control_sequencer(32);
    // Index 7 is the first port after the seven fixed inputs. On the output side the fixed part
    // ends at index 9 and the stages begin at 10.
    EXPECT_EQ(sequencer.inputs()[7].name, "trigger01");
    EXPECT_EQ(sequencer.inputs().back().name, "trigger32");
    EXPECT_EQ(sequencer.outputs()[10].name, "stage01");
    EXPECT_EQ(sequencer.outputs()[9].name, "ended");

    const NodeKind unison = NodeKind::unison(OscillatorWaveform::Saw, 16);
    EXPECT_EQ(unison.outputs().size(), 18u);
    EXPECT_EQ(unison.outputs()[2].name, "oscillator01");
    EXPECT_EQ(unison.outputs().back().name, "oscillator16");
    // The counts just outside 1 to 16 remove all outputs, the two fixed ones included, but leave
    // the six inputs, which don't depend on the count.
    for (std::uint8_t n : {0, 17}) {
        const NodeKind bad = NodeKind::unison(OscillatorWaveform::Saw, n);
        EXPECT_TRUE(bad.outputs().empty());
        EXPECT_EQ(bad.inputs().size(), 6u);
    }
}

TEST(Ports, OutputRightReadsLeftWhenUnwired) {
    const auto inputs = NodeKind(NodeKindCode::Output).inputs();
    ASSERT_EQ(names_of(inputs), (std::vector<std::string_view>{"left", "right"}));
    EXPECT_EQ(inputs[0].fallback, PortFallback{});
    // The fallback names input 0, so an unwired right channel takes what left receives. It points
    // to a lower index, as the addressability rule demands.
    EXPECT_EQ(inputs[1].fallback, (PortFallback{PortFallbackKind::Input, 0}));
    EXPECT_EQ(inputs[1].description, "left input");
    EXPECT_EQ(inputs[1].signal, PortSignal::Audio);
}

TEST(Ports, KindsWithoutInputs) {
    for (const NodeKind& kind : every_kind()) {
        // Comparing for equality works both ways: a listed kind that gains an input fails, and so
        // does any other kind that loses its last one.
        const bool none = kind.code() == NodeKindCode::Performance || kind.code() == NodeKindCode::Lfo ||
                          kind.code() == NodeKindCode::Noise || kind.code() == NodeKindCode::MusicalClock ||
                          kind.code() == NodeKindCode::Constant;
        EXPECT_EQ(kind.inputs().empty(), none) << kind.tag();
    }
}

TEST(Ports, ModesSwapOnlyWhatTheyShould) {
    const auto feedback = NodeKind::comb_resonator(100, CombMode::Feedback).inputs();
    const auto decay = NodeKind::comb_resonator(100, CombMode::DecayNegative).inputs();
    EXPECT_EQ(decay.data(), NodeKind::comb_resonator(100, CombMode::DecayPositive).inputs().data());
    ASSERT_EQ(feedback.size(), decay.size());
    for (std::size_t i = 0; i < feedback.size(); ++i) {
        EXPECT_EQ(feedback[i].name, decay[i].name);
        EXPECT_EQ(feedback[i].signal, decay[i].signal);
        EXPECT_EQ(feedback[i].fallback, decay[i].fallback);
        // The descriptions must differ at inputs 4 and 6 and match everywhere else, so the
        // expected value is false for exactly those two. Names, signals and fallbacks may not
        // change with the mode, which keeps wiring valid when it is switched.
        EXPECT_EQ(feedback[i].description == decay[i].description, i != 4 && i != 6) << feedback[i].name;
    }
    EXPECT_EQ(feedback[4].name, "feedback_offset");
    EXPECT_EQ(decay[6].description, "0; added to fundamental decay target before 50..=60000 ms sanitization");
    EXPECT_EQ(NodeKind::comb_resonator(100, CombMode::Feedback).outputs().data(),
              NodeKind::comb_resonator(100, CombMode::DecayPositive).outputs().data());

    const auto linear = NodeKind::slew(SlewMode::Linear).inputs();
    const auto exponential = NodeKind::slew(SlewMode::Exponential).inputs();
    ASSERT_EQ(linear.size(), exponential.size());
    // Here the mode changes the unit: rise and fall offsets are rates per second in linear mode
    // and times in milliseconds in exponential mode, under the same names.
    for (std::size_t i : {4, 5}) {
        EXPECT_EQ(linear[i].name, exponential[i].name);
        EXPECT_EQ(label(linear[i].signal), "/s");
        EXPECT_EQ(label(exponential[i].signal), "ms");
    }
    EXPECT_EQ(exponential[4].name, "rise_offset");
    EXPECT_EQ(exponential[5].name, "fall_offset");
}

// An input may forward only to one with a lower index, which rules out loops. Placed at index 1, a
// port forwarding to 0 passes, while 1 (itself) and 2 (a later port that does exist) are refused.
// Each list may hold up to 256 ports, and 257 on either side fails.
TEST(Ports, AddressabilityRule) {
    const PortDescriptor plain{"a", "", PortSignal::Scalar, {}};
    const PortDescriptor forward_back{"b", "", PortSignal::Scalar, {PortFallbackKind::Input, 0}};
    const PortDescriptor forward_self{"c", "", PortSignal::Scalar, {PortFallbackKind::Input, 1}};
    const PortDescriptor forward_ahead{"d", "", PortSignal::Scalar, {PortFallbackKind::Input, 2}};
    const std::vector<PortDescriptor> ok{plain, forward_back};
    EXPECT_TRUE(port_lists_addressable(ok, ok));
    const std::vector<PortDescriptor> self{plain, forward_self};
    EXPECT_FALSE(port_lists_addressable(self, {}));
    const std::vector<PortDescriptor> ahead{plain, forward_ahead, plain};
    EXPECT_FALSE(port_lists_addressable(ahead, {}));
    const std::vector<PortDescriptor> full(256, plain);
    const std::vector<PortDescriptor> over(257, plain);
    EXPECT_TRUE(port_lists_addressable(full, full));
    EXPECT_FALSE(port_lists_addressable(over, {}));
    EXPECT_FALSE(port_lists_addressable({}, over));
}

}  // namespace
}  // namespace orrin::synth
