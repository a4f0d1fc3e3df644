#include "orrin/synth/modular/runtime/state/timing.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/runtime/input_binding.hpp"

namespace orrin::synth {

std::optional<std::uint64_t> gate_line_of(const compile::SourceTransportPlan& transport) noexcept {
    for (const compile::NodeTransport& node : transport.nodes) {
        for (const compile::InputTransport& input : node.inputs) {
            if (input.unconnected_delay != 0) return transport.zero_line_offset;
        }
    }
    return std::nullopt;
}

DelayLines DelayLines::create(const compile::SourceTransportPlan& transport) {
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

float limited(float sum) noexcept {
    if (!std::isfinite(sum)) return 0.0f;
    return std::clamp(sum, -1'000'000.0f, 1'000'000.0f);
}

float slot(std::span<const float> signals, std::uint64_t source) noexcept {
    check(source < signals.size(), "index out of bounds");
    return signals[source];
}

}  // namespace

void gather_timed_inputs(const DelayLines& lines, std::span<const InputBinding> inputs,
                         const compile::NodeTransport& timing, std::span<const float> signals,
                         const NoteContext& note, std::span<float> destination) noexcept {
    const std::size_t count = std::min(inputs.size(), timing.inputs.size());
    check(count <= destination.size(), "index out of bounds");
    for (std::size_t i = 0; i < count; ++i) {
        const InputBinding& binding = inputs[i];
        const compile::InputTransport& delays = timing.inputs[i];
        float value = 0.0f;
        if (!binding.cables.empty()) {
            const std::size_t terms = std::min({binding.cables.size(), delays.delays.size(), delays.offsets.size()});
            float sum = -0.0f;
            for (std::size_t t = 0; t < terms; ++t) {
                const compile::SignalTerm& cable = binding.cables[t];
                const float source = delays.delays[t] == 0 ? slot(signals, cable.source_slot)
                                                           : lines.read(delays.offsets[t], delays.delays[t]);
                const float scale = static_cast<float>(legacy_reading(cable.scale));
                const float offset = static_cast<float>(legacy_reading(cable.offset));
                sum += scale * source + offset;
            }
            value = limited(sum);
        } else {
            switch (binding.default_kind) {
                case InputDefault::Frequency: value = note.frequency; break;
                case InputDefault::Gate:
                    if (delays.unconnected_delay == 0) {
                        value = note.gate;
                    } else {
                        check(lines.gate_line.has_value(), "compiler bound gate history");
                        value = lines.read(*lines.gate_line, delays.unconnected_delay);
                    }
                    break;
                case InputDefault::One: value = 1.0f; break;
                case InputDefault::Input:
                    check(binding.default_argument < i, "index out of bounds");
                    value = destination[binding.default_argument];
                    break;
                case InputDefault::Zero: break;
            }
        }
        destination[i] = value;
    }
}

void write_node_lines(DelayLines& lines, const compile::NodeTransport& timing, std::span<const float> signals,
                      std::uint64_t output_base) noexcept {
    for (const compile::LineSlot& line : timing.lines) lines.write(line.offset, slot(signals, output_base + line.slot));
}

}  // namespace orrin::synth
