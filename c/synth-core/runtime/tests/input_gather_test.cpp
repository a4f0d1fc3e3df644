#include "orrin/synth/modular/runtime/input_binding.hpp"
#include "orrin/synth/modular/runtime/wide/input.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/runtime/graph.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

compile::SignalTerm cable(std::uint64_t source, double scale, double offset = 0.0) {
    return {MappingValue::binary64(scale), MappingValue::binary64(offset), source};
}

TEST(InputGather, SumsAreLimitedAndNonFiniteGivesZero) {
    const std::vector<double> slots{2'500'000.0, -2'500'000.0, 1e308, 1e308};
    const std::vector<InputBinding> inputs{{{cable(0, 1.0)}}, {{cable(1, 1.0)}}, {{cable(2, 1.0), cable(3, 1.0)}}};
    const WideNoteContext note{};
    for (const bool exact : {false, true}) {
        std::vector<double> out(3);
        wide_gather_inputs(inputs.data(), inputs.size(), slots.data(), slots.size(), note, exact, out.data());
        EXPECT_EQ(out, (std::vector<double>{1'000'000.0, -1'000'000.0, 0.0})) << exact;
    }
    const std::vector<float> narrow_slots{2'500'000.0f, -2'500'000.0f, 3e38f, 3e38f};
    std::vector<float> narrow(3);
    gather_inputs(inputs, narrow_slots, NoteContext{}, narrow);
    EXPECT_EQ(narrow, (std::vector<float>{1'000'000.0f, -1'000'000.0f, 0.0f}));
}

TEST(InputGather, DefaultsAndPrecision) {
    std::vector<InputBinding> inputs(5);
    inputs[0].cables = {cable(0, 0.1)};
    inputs[1].default_kind = InputDefault::Input;  // takes input 0 (the output node's right from left)
    inputs[1].default_argument = 0;
    inputs[2].default_kind = InputDefault::Frequency;
    inputs[3].default_kind = InputDefault::Gate;
    inputs[4].default_kind = InputDefault::One;
    const std::vector<double> slots{3.0};
    WideNoteContext note;
    note.frequency = 220.0;
    note.gate = 1.0;
    std::vector<double> legacy(5), exact(5);
    wide_gather_inputs(inputs.data(), inputs.size(), slots.data(), slots.size(), note, false, legacy.data());
    wide_gather_inputs(inputs.data(), inputs.size(), slots.data(), slots.size(), note, true, exact.data());
    EXPECT_EQ(legacy[0], static_cast<double>(0.1f) * 3.0);
    EXPECT_EQ(exact[0], 0.1 * 3.0);
    EXPECT_EQ(legacy[1], legacy[0]);
    EXPECT_EQ(exact[2], 220.0);
    EXPECT_EQ(exact[3], 1.0);
    EXPECT_EQ(exact[4], 1.0);
}

TEST(InputGather, ExactSumIsCompensated) {
    const std::vector<double> slots{1.0, 1e-17, -1.0};
    const std::vector<InputBinding> inputs{{{cable(0, 1.0), cable(1, 1.0), cable(2, 1.0)}}};
    std::vector<double> exact(1), plain(1);
    wide_gather_inputs(inputs.data(), inputs.size(), slots.data(), slots.size(), WideNoteContext{}, true, exact.data());
    wide_gather_inputs(inputs.data(), inputs.size(), slots.data(), slots.size(), WideNoteContext{}, false,
                       plain.data());
    EXPECT_EQ(exact[0], 1e-17);
    EXPECT_EQ(plain[0], 0.0);
}

TEST(WideInputSum, KeepsWhatPlainBinary64Loses) {
    const std::vector<double> values{1e16, -1e16, 0.1};
    // (1e16 × 1 + 1) + (−1e16 × 1 + 0): binary64 alone loses the 1.
    const std::vector<compile::SignalTerm> cancel{cable(0, 1.0, 1.0), cable(1, 1.0, 0.0)};
    ASSERT_EQ((1e16 + 1.0) + (-1e16), 0.0);
    EXPECT_EQ(wide_input_sum(cancel, values), (dd::Pair{1.0, 0.0}));
    // A scale of 0 contributes exactly its offset.
    const std::vector<compile::SignalTerm> muted{cable(2, 0.0, 0.25)};
    EXPECT_EQ(wide_input_sum(muted, values), (dd::Pair{0.25, 0.0}));
    // The product's rounding error is kept in the low part.
    const std::vector<compile::SignalTerm> product{cable(2, 3.0)};
    const dd::Pair p = wide_input_sum(product, values);
    EXPECT_EQ(p.hi, 0.1 * 3.0);
    EXPECT_EQ(p.lo, std::fma(0.1, 3.0, -(0.1 * 3.0)));
}

// The run gather against the gather of one sample, bit for bit, over cables
// of scale 1 and offset 0 (and near misses of it), sums of two, and every
// default, with sources at the edges of the limit and beyond.
TEST(InputGather, RunMatchesSampleBySample) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const std::vector<float> values{-0.0f, 0.0f,  std::nanf(""), kInf,   -kInf, 1e7f, -1e7f,
                                    1e6f,  -1e6f, 1.0000001e6f,  1e-40f, 0.5f,  -3.0f};
    const std::vector<std::pair<double, double>> terms{{1.0, 0.0}, {1.0, -0.0}, {-1.0, 0.0},  {0.5, 0.25},
                                                       {1e7, 0.0}, {0.0, 0.0},  {1.0, 1e-40}, {-0.0, -0.0}};
    std::vector<InputBinding> inputs;
    for (const auto& [scale, offset] : terms) {
        inputs.push_back({{cable(0, scale, offset)}});
        inputs.push_back({{cable(1, scale, offset), cable(0, 1.0)}});
    }
    for (const InputDefault kind :
         {InputDefault::Zero, InputDefault::Frequency, InputDefault::Gate, InputDefault::One, InputDefault::Input}) {
        InputBinding binding;
        binding.default_kind = kind;
        binding.default_argument = 0;
        inputs.push_back(binding);
    }
    const std::size_t samples = values.size();
    const std::size_t stride = 3;
    std::vector<float> rows(samples * stride);
    std::vector<NoteContext> notes(samples);
    for (std::size_t s = 0; s < samples; ++s) {
        rows[s * stride] = values[s];
        rows[s * stride + 1] = values[(s + 5) % samples];
        notes[s].frequency = values[(s + 2) % samples];
        notes[s].gate = values[(s + 7) % samples];
    }
    std::vector<float> run(samples * inputs.size());
    gather_inputs_run(inputs, rows, stride, notes, run);
    std::vector<float> one(inputs.size());
    for (std::size_t s = 0; s < samples; ++s) {
        gather_inputs(inputs, std::span(rows).subspan(s * stride, stride), notes[s], one);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(run[s * inputs.size() + i]), std::bit_cast<std::uint32_t>(one[i]))
                << "sample " << s << ", port " << i;
        }
    }
}

// A sparse run gather writes a default holding over the run in the first
// row only, and nowhere else departs from the dense one.
TEST(InputGather, SparseRunLeavesHeldDefaultsInTheFirstRow) {
    std::vector<InputBinding> inputs{{{cable(0, 1.0)}}};
    for (const InputDefault kind :
         {InputDefault::Frequency, InputDefault::Gate, InputDefault::Zero, InputDefault::One, InputDefault::Input}) {
        InputBinding binding;
        binding.default_kind = kind;
        binding.default_argument = kind == InputDefault::Input ? 1 : 0;  // the frequency when held
        inputs.push_back(binding);
    }
    const std::size_t samples = 5;
    const std::vector<float> rows{1.0f, -0.0f, 2.0f, 3.0f, 4.0f};
    const std::size_t count = inputs.size();
    // Frequency held (NaN bits) or moving in the last sample; gate -0 then +0 moves.
    for (const float last : {std::nanf(""), 440.0f}) {
        std::vector<NoteContext> notes(samples);
        for (NoteContext& note : notes) note.frequency = std::nanf("");
        notes.back().frequency = last;
        notes[0].gate = -0.0f;
        std::vector<float> dense(samples * count);
        EXPECT_EQ(gather_inputs_run(inputs, rows, 1, notes, dense), 0u);
        std::vector<float> sparse(samples * count, 7.0f);
        const std::uint32_t held = gather_inputs_run(inputs, rows, 1, notes, sparse, true);
        const bool moving = !std::isnan(last);
        EXPECT_EQ(held, moving ? 0b11000u : 0b111010u) << last;
        for (std::size_t s = 0; s < samples; ++s) {
            for (std::size_t i = 0; i < count; ++i) {
                const bool kept = s > 0 && (held >> i & 1) != 0;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(sparse[s * count + i]),
                          std::bit_cast<std::uint32_t>(kept ? 7.0f : dense[s * count + i]))
                    << "sample " << s << ", port " << i;
            }
        }
    }
}

// Notes past `distinct_notes` repeat the one before it, so a note field is
// compared only up to it: one that moves before it is gathered per sample.
TEST(InputGather, NoteFieldsAreComparedUpToTheDistinctNotes) {
    InputBinding frequency;
    frequency.default_kind = InputDefault::Frequency;
    const std::vector<InputBinding> inputs{frequency};
    const std::vector<float> rows(4, 0.0f);
    std::vector<NoteContext> notes(4);
    for (NoteContext& note : notes) note.frequency = 220.0f;
    notes[1].frequency = 330.0f;
    std::vector<float> out(4, 7.0f);
    EXPECT_EQ(gather_inputs_run(inputs, rows, 1, notes, out, true, 2), 0u);
    EXPECT_EQ(out, (std::vector<float>{220.0f, 330.0f, 220.0f, 220.0f}));
    notes[1].frequency = 220.0f;
    notes[3].frequency = 330.0f;  // past the distinct notes: never read
    std::fill(out.begin(), out.end(), 7.0f);
    EXPECT_EQ(gather_inputs_run(inputs, rows, 1, notes, out, true, 2), 1u);
    EXPECT_EQ(out[0], 220.0f);
}

// Offered ports with a single plain cable, and offered ports defaulting to
// one of them, are left to the reader with their slots and their rows
// untouched; a port that is not offered, or whose cable scales, offsets or
// sums, is gathered as without the offer, and so is one defaulting to a
// port left to the reader.
TEST(InputGather, DirectPortsAreLeftToTheReader) {
    const auto defaulting = [](std::uint8_t port) {
        InputBinding binding;
        binding.default_kind = InputDefault::Input;
        binding.default_argument = port;
        return binding;
    };
    std::vector<InputBinding> inputs{{{cable(1, 1.0)}},                  // 0: plain, offered
                                     {{cable(2, 0.5)}},                  // 1: scaled, offered
                                     {{cable(0, 1.0)}},                  // 2: plain, not offered
                                     defaulting(0),                      // 3: offered, defaults to 0
                                     defaulting(0),                      // 4: not offered, defaults to 0
                                     {{cable(1, 1.0), cable(2, 1.0)}}};  // 5: two cables, offered
    for (int k = 6; k < 9; ++k) inputs.push_back({{cable(2, 1.0)}});     // 8: past the direct ports
    const std::uint32_t offer = 0b1'0010'1011;                           // ports 0, 1, 3, 5 and 8
    const std::size_t samples = 6, stride = 3, count = inputs.size();
    std::vector<float> rows(samples * stride);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i % 4 == 1 ? -0.0f : 0.25f * float(i) - 2.0f;
    rows[4] = 3e6f;
    const std::vector<NoteContext> notes(samples);
    std::vector<float> dense(samples * count), gathered(samples * count, 7.0f);
    gather_inputs_run(inputs, rows, stride, notes, dense);
    node_runtime::DirectInputs taken;
    gather_inputs_run(inputs, rows, stride, notes, gathered, false, samples, offer, &taken);
    EXPECT_EQ(taken.ports, 0b1001u);
    EXPECT_EQ(taken.slots[0], 1u);
    EXPECT_EQ(taken.slots[3], 1u);
    for (std::size_t s = 0; s < samples; ++s) {
        for (std::size_t i = 0; i < count; ++i) {
            const bool left = (taken.ports >> i & 1) != 0;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(gathered[s * count + i]),
                      std::bit_cast<std::uint32_t>(left ? 7.0f : dense[s * count + i]))
                << "sample " << s << ", port " << i;
            // What the reader takes from the slot is the gathered value.
            if (left) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(node_runtime::clamped_output(rows[s * stride + 1] + 0.0f)),
                          std::bit_cast<std::uint32_t>(dense[s * count + i]));
            }
        }
    }
}

TEST(InputGather, DoesNotAllocate) {
    const std::vector<InputBinding> inputs{{{cable(0, 0.5, 0.25)}}, {}};
    const std::vector<float> slots{1.0f};
    std::vector<float> out(2);
    testing::AllocationGuard guard;
    gather_inputs(inputs, slots, NoteContext{}, out);
    EXPECT_EQ(out[0], 0.75f);
}

}  // namespace
}  // namespace orrin::synth
