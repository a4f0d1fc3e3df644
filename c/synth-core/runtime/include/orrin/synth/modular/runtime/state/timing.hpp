// The delay lines of a binary32 voice whose program has a source transport:
// one power-of-two ring per delayed signal slot (plus the gate line when an
// unwired gate input reads the gate late), all written at one position that
// advances once per sub-sample. Delays count sub-samples.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/synth/modular/compile/binding/timing.hpp"
#include "orrin/synth/modular/runtime/note_context.hpp"

namespace orrin::synth {

struct InputBinding;

struct DelayLines {
    std::vector<float> values;
    std::uint64_t position = 0;
    std::uint64_t mask = 0;  // line_frames - 1
    // Offset of the gate line, when some unwired gate input is delayed.
    std::optional<std::uint64_t> gate_line;

    // Zero-filled lines of the program's transport. `line_frames` must be a
    // power of two (a broken invariant otherwise).
    static DelayLines create(const compile::SourceTransportPlan& transport);
    // Checkpoint copy from lines of the same length.
    void copy_from(const DelayLines& other) noexcept;
    void clear() noexcept;

    // The value written `delay` sub-samples ago on the line at `offset`.
    float read(std::uint64_t offset, std::uint16_t delay) const noexcept;
    void write(std::uint64_t offset, float value) noexcept;
    void advance() noexcept { position = (position + 1) & mask; }
};

// The gate line's offset of a program's transport, when any input reads the
// gate late.
std::optional<std::uint64_t> gate_line_of(const compile::SourceTransportPlan& transport) noexcept;

// `gather_inputs` with delayed reads: a term with a non-zero delay reads its
// line, an unwired gate input with a gate delay reads the gate line. Writes
// the first min(inputs, timing records) inputs.
void gather_timed_inputs(const DelayLines& lines, std::span<const InputBinding> inputs,
                         const compile::NodeTransport& timing, std::span<const float> signals, const NoteContext& note,
                         std::span<float> destination) noexcept;

// Copies each of the node's line slots (relative to `output_base`) to its line
// at the current position.
void write_node_lines(DelayLines& lines, const compile::NodeTransport& timing, std::span<const float> signals,
                      std::uint64_t output_base) noexcept;

}  // namespace orrin::synth
