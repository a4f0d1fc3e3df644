// The voice-level seams of the node graph: input gathering in binary32 and
// binary64, the binary64 carrier of a wide program and the graph return that
// brings a voice's output back to the host rate. Only declarations here; the
// records are built beside their implementations.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/modular/runtime/note_context.hpp"

namespace orrin::synth {

struct InputBinding;
struct WideTransport;
namespace node_runtime {
struct DirectInputs;
}
class GraphReturn;
// A wide voice's binary64 graph state: values, input scratch, binary32
// scratch, optional transport history and the wide pitch.
class WideGraphState;

// Unconnected input defaults: 0, note frequency, gate, 1, another input's value.
enum class InputDefault : std::uint8_t { Zero = 0, Frequency = 1, Gate = 2, One = 3, Input = 4 };

// Writes one value per input: the sum of its cables (scale × source + offset
// from -0.0, clamped to ±1e6, 0 when not finite) or its default.
void gather_inputs(std::span<const InputBinding> inputs, std::span<const float> slots, const NoteContext& note,
                   std::span<float> destination) noexcept;
// `gather_inputs` over a run of sub-samples: sample s reads row s of
// `signals` (rows of `stride` slots) and `notes[s]`, and writes its values
// from s × inputs.size() on. Each value is summed exactly as there.
// `sparse`: an unwired port (among the first 32) whose default holds the
// same bits over the run is written in the first sample's row only; the
// ports left so are returned as a mask (always 0 otherwise).
// `distinct_notes`: the notes from it on are copies of the one before it, so
// a note field is compared only up to it.
// `direct` (with `taken`): the ports among these with a single cable of scale
// 1 and offset 0, and those defaulting to such a port, are left to the
// reader in `taken` (their rows not written).
std::uint32_t gather_inputs_run(std::span<const InputBinding> inputs, std::span<const float> signals,
                                std::size_t stride, std::span<const NoteContext> notes, std::span<float> destination,
                                bool sparse = false, std::size_t distinct_notes = ~std::size_t{0},
                                std::uint32_t direct = 0, node_runtime::DirectInputs* taken = nullptr) noexcept;
// The binary64 gather of the `count` ports at `inputs` into `destination`
// (room for `count`), reading the `slot_count` graph values at `slots`; each
// sum is formed exactly when `binary64_mapping`. Pointers, not spans: it runs
// for every node of every voice each sample.
void wide_gather_inputs(const InputBinding* inputs, std::size_t count, const double* slots, std::size_t slot_count,
                        const WideNoteContext& note, bool binary64_mapping, double* destination) noexcept;

}  // namespace orrin::synth
