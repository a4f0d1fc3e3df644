// The binary64 carrier of a voice whose patch carries its signals in binary64:
// every node output as a binary64 slot, the input scratch a node's inputs are
// gathered into (binary64 and binary32), the optional transport history and
// the voice's pitch. Sized once from the program; reset and copy allocate
// nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/runtime/glide.hpp"
#include "orrin/synth/modular/runtime/graph.hpp"

namespace orrin::synth {

// Delayed signal rows of a wide voice: row r of a signal starts at its base
// and a read `lag` samples back takes history[((position - lag) & mask) + base].
struct WideTransport {
    std::vector<double> history;
    std::uint64_t position = 0;
    std::uint64_t mask = 0;  // period - 1

    // From the program's timing plan: its storage frames zero-filled, its
    // power-of-two line period as the mask.
    static WideTransport build(const compile::SourceTransportPlan& timing);
    double read(std::uint64_t base, std::uint16_t lag) const noexcept;
};

// The counts a carrier is planned from; wide enough to carry any count a
// caller may pass, so that the limits are checked here.
struct CarrierShape {
    bool binary64_signals = false;
    bool monophonic = false;
    std::uint64_t value_slots = 0;
    std::uint64_t input_slots = 0;
    std::uint64_t largest_output_count = 0;
    // The timing plan's storage frames and line period, when there is one.
    std::optional<std::uint64_t> history_len;
    std::uint64_t history_period = 1;

    static CarrierShape of(const compile::CompiledPatch& program) noexcept;
};

struct Binary64CarrierPlan {
    bool transport = false;
    std::uint64_t history_len = 0;
    std::uint64_t history_bytes = 0;
    std::uint64_t history_period = 0;
    std::uint64_t value_slots = 0;
    std::uint64_t value_bytes = 0;
    std::uint64_t input_slots = 0;
    std::uint64_t input_bytes = 0;
    std::uint64_t narrow_inputs = 0;
    std::uint64_t narrow_input_bytes = 0;
    std::uint64_t narrow_outputs = 0;
    std::uint64_t narrow_output_bytes = 0;
    std::uint64_t bytes = 0;
    std::uint64_t allocations = 0;

    // None for binary32 signals; CapacityOverflow when a count has no
    // addressable layout.
    static std::expected<std::optional<Binary64CarrierPlan>, dsp::StorageLayoutError> plan(
        const CarrierShape& shape) noexcept;
    static std::expected<std::optional<Binary64CarrierPlan>, dsp::StorageLayoutError> plan(
        const compile::CompiledPatch& program) noexcept;

    dsp::StorageSize size() const noexcept { return {bytes, allocations}; }
    friend bool operator==(const Binary64CarrierPlan&, const Binary64CarrierPlan&) = default;
};

// The per-voice storage of the wide graph; InvalidShape for a program whose
// signals are binary32.
std::expected<dsp::StorageSize, dsp::StorageLayoutError> wide_storage_plan(
    const compile::CompiledPatch& program) noexcept;

class WideGraphState {
public:
    // The plan must be this program's (same value and input counts); a
    // binary32 program or a planned transport without a timing plan stops.
    static WideGraphState build(const compile::CompiledPatch& program, const Binary64CarrierPlan& plan,
                                float sample_rate);

    // Node values and the transport history to zero and the pitch to its
    // start; the input scratch is left as it is (rewritten before each step).
    void reset() noexcept;
    // Checkpoint copy from a carrier of the same shape.
    void copy_from(const WideGraphState& other) noexcept;

    std::vector<double> values;
    std::vector<double> inputs;
    std::vector<float> narrow_inputs;
    std::vector<float> narrow_outputs;
    std::optional<WideTransport> transport;
    WidePitch pitch;
};

using Binary64Carrier = WideGraphState;

// `wide_gather_inputs` with delayed reads: a cable whose lag (the port's
// `delays`) is non-zero reads the history row at its `offsets` entry, and an
// unwired note-gate port with a non-zero `unconnected_delay` reads the gate
// row at `gate_base`. `table` holds one entry per input port.
void wide_gather_inputs_transport(std::span<const InputBinding> inputs, std::span<const double> slots,
                                  const WideNoteContext& note, bool binary64_mapping, std::span<double> destination,
                                  const std::optional<WideTransport>& transport,
                                  std::span<const compile::InputTransport> table,
                                  std::optional<std::uint64_t> gate_base) noexcept;

}  // namespace orrin::synth
