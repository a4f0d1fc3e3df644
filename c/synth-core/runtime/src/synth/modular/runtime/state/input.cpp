#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/row_stores.hpp"
#include "orrin/synth/modular/runtime/input_binding.hpp"
#include "orrin/synth/modular/runtime/state/timing.hpp"
#include "orrin/synth/modular/runtime/wide/binary64_carrier.hpp"
#include "orrin/synth/modular/runtime/wide/input.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

namespace {

template <class T>
T limited(T sum) noexcept {
    constexpr T kLimit = static_cast<T>(1'000'000.0);
    if (!std::isfinite(sum)) return T(0);
    return sum < -kLimit ? -kLimit : (sum > kLimit ? kLimit : sum);
}

// limited() with the common case first: the node outputs' clamp, whose
// limit and treatment of non-finite values are the same, and whose rare
// case is out of line.
inline float limited_fast(float sum) noexcept { return node_runtime::clamped_output(sum); }

// `gathered` holds the `count` ports gathered before this one.
template <class T, class Note>
T default_value(const InputBinding& binding, const Note& note, const T* gathered, std::size_t count) noexcept {
    switch (binding.default_kind) {
        case InputDefault::Frequency: return note.frequency;
        case InputDefault::Gate: return note.gate;
        case InputDefault::One: return T(1);
        case InputDefault::Input:
            check(binding.default_argument < count, "index out of bounds");
            return gathered[binding.default_argument];
        case InputDefault::Zero: break;
    }
    return T(0);
}

template <class T>
T slot(std::span<const T> slots, std::uint64_t source) noexcept {
    check(source < slots.size(), "index out of bounds");
    return slots[source];
}

// The binary32 gather over the first `count` ports: the number of terms a
// port sums (port), a source reader (port, term, cable) and a gate reader for
// unwired note-gate ports (port).
template <class Terms, class Source, class Gate>
void gather_narrow(std::span<const InputBinding> inputs, std::size_t count, const NoteContext& note,
                   std::span<float> destination, Terms terms, Source source, Gate gate) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        check(i < destination.size(), "index out of bounds");
        const InputBinding& binding = inputs[i];
        float value;
        if (binding.cables.empty()) {
            value = binding.default_kind == InputDefault::Gate
                        ? gate(i)
                        : default_value<float>(binding, note, destination.data(), i);
        } else {
            float sum = -0.0f;
            const std::size_t n = terms(i);
            for (std::size_t t = 0; t < n; ++t) {
                const compile::SignalTerm& cable = binding.cables[t];
                const float scale = static_cast<float>(legacy_reading(cable.scale));
                const float offset = static_cast<float>(legacy_reading(cable.offset));
                sum += scale * source(i, t, cable) + offset;
            }
            value = limited(sum);
        }
        destination[i] = value;
    }
}

}  // namespace

void gather_inputs(std::span<const InputBinding> inputs, std::span<const float> slots, const NoteContext& note,
                   std::span<float> destination) noexcept {
    gather_narrow(
        inputs, inputs.size(), note, destination, [&](std::size_t i) { return inputs[i].cables.size(); },
        [&](std::size_t, std::size_t, const compile::SignalTerm& cable) { return slot(slots, cable.source_slot); },
        [&](std::size_t) { return note.gate; });
}

std::uint32_t gather_inputs_run(std::span<const InputBinding> inputs, std::span<const float> signals,
                                std::size_t stride, std::span<const NoteContext> notes, std::span<float> destination,
                                bool sparse, std::size_t distinct_notes, std::uint32_t direct,
                                node_runtime::DirectInputs* taken) noexcept {
    const std::size_t count = inputs.size();
    const std::size_t samples = notes.size();
    check(samples * count <= destination.size() && samples * stride <= signals.size(), "index out of bounds");
    if (taken != nullptr) *taken = {};
    if (taken == nullptr || samples == 0) direct = 0;
    if (samples == 0) return 0;
    std::uint32_t held = 0;
    const auto offered = [&](std::size_t i) { return i < node_runtime::kDirectPorts && (direct >> i & 1) != 0; };
    const auto is_taken = [&](std::size_t i) {
        return taken != nullptr && i < node_runtime::kDirectPorts && (taken->ports >> i & 1) != 0;
    };
    // A default of the same bits at every sample: in the first row only
    // when the reader takes it from there.
    const auto hold = [&](std::size_t i, float value) {
        float* const to = destination.data() + i;
        if (sparse && i < 32) {
            held |= std::uint32_t{1} << i;
            to[0] = value;
        } else {
            for (std::size_t s = 0; s < samples; ++s) to[s * count] = value;
        }
    };
    // A note field, held when the reader takes held ports from the first row
    // and every sample has the first one's bits.
    const auto note_field = [&](std::size_t i, float NoteContext::*field) {
        const std::uint32_t first = orrin::bit_cast<std::uint32_t>(notes[0].*field);
        bool same = sparse;
        const std::size_t distinct = std::min(samples, std::max<std::size_t>(distinct_notes, 1));
        for (std::size_t s = 1; same && s < distinct; ++s)
            same = orrin::bit_cast<std::uint32_t>(notes[s].*field) == first;
        if (same) return hold(i, notes[0].*field);
        float* const to = destination.data() + i;
        for (std::size_t s = 0; s < samples; ++s) to[s * count] = notes[s].*field;
    };
    // Port by port, so a port defaulting to another one finds it gathered;
    // a port's cables are summed in their order at every sample.
    for (std::size_t i = 0; i < count; ++i) {
        const InputBinding& binding = inputs[i];
        float* const to = destination.data() + i;
        if (binding.cables.empty()) {
            // The default's kind is chosen once for the run.
            switch (binding.default_kind) {
                case InputDefault::Input: {
                    check(binding.default_argument < i, "index out of bounds");
                    const float* const from = destination.data() + binding.default_argument;
                    if (is_taken(binding.default_argument)) {
                        // The same value as the port it defaults to: read from
                        // the same slot, or gathered from it here.
                        const std::uint32_t source = taken->slots[binding.default_argument];
                        if (offered(i)) {
                            taken->ports |= std::uint32_t{1} << i;
                            taken->slots[i] = source;
                        } else {
                            node_runtime::copy_down(signals.data() + source, stride, to, count, samples);
                        }
                    } else if (binding.default_argument < 32 && (held >> binding.default_argument & 1) != 0) {
                        hold(i, from[0]);
                    } else {
                        for (std::size_t s = 0; s < samples; ++s) to[s * count] = from[s * count];
                    }
                    break;
                }
                case InputDefault::Frequency: note_field(i, &NoteContext::frequency); break;
                case InputDefault::Gate: note_field(i, &NoteContext::gate); break;
                case InputDefault::One: hold(i, 1.0f); break;
                case InputDefault::Zero: hold(i, 0.0f); break;
            }
            continue;
        }
        if (binding.cables.size() == 1) {
            const compile::SignalTerm& cable = binding.cables[0];
            check(cable.source_slot < stride, "index out of bounds");
            const float scale = static_cast<float>(legacy_reading(cable.scale));
            const float offset = static_cast<float>(legacy_reading(cable.offset));
            const float* const from = signals.data() + cable.source_slot;
            const bool plain = orrin::bit_cast<std::uint32_t>(scale) == orrin::bit_cast<std::uint32_t>(1.0f) &&
                               orrin::bit_cast<std::uint32_t>(offset) == 0;
            if (plain && offered(i)) {
                taken->ports |= std::uint32_t{1} << i;
                taken->slots[i] = static_cast<std::uint32_t>(cable.source_slot);
            } else if (plain) {
                // -0 + (1 × x + 0) is x + 0 bit for bit (a NaN stays one, and
                // the limit makes every NaN 0): one add instead of three.
                node_runtime::copy_down(from, stride, to, count, samples);
            } else {
                for (std::size_t s = 0; s < samples; ++s)
                    to[s * count] = limited_fast(-0.0f + (scale * from[s * stride] + offset));
            }
            continue;
        }
        for (std::size_t s = 0; s < samples; ++s) to[s * count] = -0.0f;
        for (const compile::SignalTerm& cable : binding.cables) {
            check(cable.source_slot < stride, "index out of bounds");
            const float scale = static_cast<float>(legacy_reading(cable.scale));
            const float offset = static_cast<float>(legacy_reading(cable.offset));
            const float* const from = signals.data() + cable.source_slot;
            for (std::size_t s = 0; s < samples; ++s) to[s * count] += scale * from[s * stride] + offset;
        }
        for (std::size_t s = 0; s < samples; ++s) to[s * count] = limited_fast(to[s * count]);
    }
    return held;
}

void gather_timed_inputs(const DelayLines& lines, std::span<const InputBinding> inputs,
                         const compile::NodeTransport& timing, std::span<const float> signals, const NoteContext& note,
                         std::span<float> destination) noexcept {
    const std::size_t count = std::min(inputs.size(), timing.inputs.size());
    check(count <= destination.size(), "index out of bounds");
    gather_narrow(
        inputs, count, note, destination,
        [&](std::size_t i) {
            const compile::InputTransport& delays = timing.inputs[i];
            return std::min({inputs[i].cables.size(), delays.delays.size(), delays.offsets.size()});
        },
        [&](std::size_t i, std::size_t t, const compile::SignalTerm& cable) {
            const compile::InputTransport& delays = timing.inputs[i];
            return delays.delays[t] == 0 ? slot(signals, cable.source_slot)
                                         : lines.read(delays.offsets[t], delays.delays[t]);
        },
        [&](std::size_t i) {
            const std::uint16_t lag = timing.inputs[i].unconnected_delay;
            if (lag == 0) return note.gate;
            check(lines.gate_line.has_value(), "compiler bound gate history");
            return lines.read(*lines.gate_line, lag);
        });
}

namespace {

// The binary64 gather over a source reader (port index, cable index, cable)
// and a gate reader for unwired note-gate ports (port index). It runs for
// every node each sample, so it reads its views through pointers and takes
// its readers by reference: under the sanitizers a view, reader or lambda
// made inside the loop (a span's or a member's call) is kept in memory and
// poisoned and unpoisoned at every port.
template <class Source, class Gate>
void gather_wide(const InputBinding* inputs, std::size_t count, const WideNoteContext& note, bool binary64_mapping,
                 double* destination, const Source& source, const Gate& gate) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const InputBinding& binding = inputs[i];
        const compile::SignalTerm* const cables = binding.cables.data();
        const std::size_t terms = binding.cables.size();
        double value;
        if (terms == 0) {
            value = binding.default_kind == InputDefault::Gate ? gate(i)
                                                               : default_value<double>(binding, note, destination, i);
        } else if (binary64_mapping) {
            value = limited(dd::collapse(wide_input_sum_of(i, cables, terms, source)));
        } else {
            double sum = -0.0;
            for (std::size_t t = 0; t < terms; ++t) {
                const compile::SignalTerm& cable = cables[t];
                const double product = legacy_reading(cable.scale) * source(i, t, cable);
                sum += legacy_reading(cable.offset) + product;
            }
            value = limited(sum);
        }
        destination[i] = value;
    }
}

// A source slot of the graph's values.
struct SlotReader {
    const double* slots;
    std::size_t count;
    double operator()(std::size_t, std::size_t, const compile::SignalTerm& cable) const noexcept {
        check(cable.source_slot < count, "index out of bounds");
        return slots[cable.source_slot];
    }
};

// The note's gate, for every unwired note-gate port.
struct NoteGate {
    double gate;
    double operator()(std::size_t) const noexcept { return gate; }
};

}  // namespace

void wide_gather_inputs(const InputBinding* inputs, std::size_t count, const double* slots, std::size_t slot_count,
                        const WideNoteContext& note, bool binary64_mapping, double* destination) noexcept {
    const SlotReader source{slots, slot_count};
    const NoteGate gate{note.gate};
    gather_wide(inputs, count, note, binary64_mapping, destination, source, gate);
}

void wide_gather_inputs_transport(std::span<const InputBinding> inputs, std::span<const double> slots,
                                  const WideNoteContext& note, bool binary64_mapping, std::span<double> destination,
                                  const std::optional<WideTransport>& transport,
                                  std::span<const compile::InputTransport> table,
                                  std::optional<std::uint64_t> gate_base) noexcept {
    check(transport.has_value(), "compiled wide transport");
    check(table.size() >= inputs.size(), "index out of bounds");
    check(inputs.size() <= destination.size(), "index out of bounds");
    gather_wide(
        inputs.data(), inputs.size(), note, binary64_mapping, destination.data(),
        [&](std::size_t port, std::size_t term, const compile::SignalTerm& cable) {
            const compile::InputTransport& delays = table[port];
            check(term < delays.delays.size() && term < delays.offsets.size(), "index out of bounds");
            const std::uint16_t lag = delays.delays[term];
            return lag == 0 ? slot(slots, cable.source_slot) : transport->read(delays.offsets[term], lag);
        },
        [&](std::size_t port) {
            const std::uint16_t lag = table[port].unconnected_delay;
            if (lag == 0) return note.gate;
            check(gate_base.has_value(), "gate history");
            return transport->read(*gate_base, lag);
        });
}

}  // namespace orrin::synth
