/*
 * Keeps the delay lines from which node inputs read signals of earlier samples. All lines share
 * one flat buffer, one write position and one mask; a line is just an offset into that buffer.
 * write stores at the current position and read looks back from it, so a value must be written
 * before a read with delay 0 can see it. No function here steps the position on to the next
 * sample.
 */
#include "orrin/synth/modular/runtime/state/timing.hpp"

#include <algorithm>
#include <bit>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/runtime/input_binding.hpp"

namespace orrin::synth {

std::optional<std::uint64_t> gate_line_of(const compile::SourceTransportPlan& transport) noexcept {
    for (const compile::NodeTransport& node : transport.nodes) {
        for (const compile::InputTransport& input : node.inputs) {
            // One delayed unconnected input anywhere is enough to need the gate line.
            if (input.unconnected_delay != 0) return transport.zero_line_offset;
        }
    }
    return std::nullopt;
}

DelayLines DelayLines::create(const compile::SourceTransportPlan& transport) {
    // The mask is the length less one, which wraps an index only for powers of two: 8 frames give
    // mask 7.
    check(std::has_single_bit(transport.line_frames), "delay lines are a power of two long");
    DelayLines lines;
    lines.values.assign(transport.storage_frames, 0.0f);
    lines.mask = transport.line_frames - 1;
    lines.gate_line = gate_line_of(transport);
    return lines;
}

void DelayLines::copy_from(const DelayLines& other) noexcept {
    check(values.size() == other.values.size(), "length mismatch");
    std::copy(other.values.begin(), other.values.end(), values.begin());
    position = other.position;
    mask = other.mask;
}

void DelayLines::clear() noexcept {
    std::fill(values.begin(), values.end(), 0.0f);
    position = 0;
}

float DelayLines::read(std::uint64_t offset, std::uint16_t delay) const noexcept {
    // With mask 7, position 2 and delay 5, (2 - 5) & 7 is 5, the slot written five samples ago.
    const std::uint64_t index = offset + ((position - delay) & mask);
    check(index < values.size(), "index out of bounds");
    return values[index];
}

void DelayLines::write(std::uint64_t offset, float value) noexcept {
    const std::uint64_t index = offset + position;
    check(index < values.size(), "index out of bounds");
    values[index] = value;
}

namespace {

float slot(std::span<const float> signals, std::uint64_t source) noexcept {
    check(source < signals.size(), "index out of bounds");
    return signals[source];
}

}  // namespace

// gather_timed_inputs shares the binary32 cable sum of gather_inputs (input.cpp).

void write_node_lines(DelayLines& lines, const compile::NodeTransport& timing, std::span<const float> signals,
                      std::uint64_t output_base) noexcept {
    for (const compile::LineSlot& line : timing.lines) lines.write(line.offset, slot(signals, output_base + line.slot));
}

}  // namespace orrin::synth
