#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/runtime/wide/input.hpp"
#include "orrin/synth/modular/runtime/input_binding.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

namespace {

template <class T>
T limited(T sum) noexcept {
    constexpr T kLimit = static_cast<T>(1'000'000.0);
    if (!std::isfinite(sum)) return T(0);
    return sum < -kLimit ? -kLimit : (sum > kLimit ? kLimit : sum);
}

template <class T, class Note>
T default_value(const InputBinding& binding, const Note& note, std::span<const T> gathered) noexcept {
    switch (binding.default_kind) {
        case InputDefault::Frequency:
            return note.frequency;
        case InputDefault::Gate:
            return note.gate;
        case InputDefault::One:
            return T(1);
        case InputDefault::Input:
            check(binding.default_argument < gathered.size(), "index out of bounds");
            return gathered[binding.default_argument];
        case InputDefault::Zero:
            break;
    }
    return T(0);
}

template <class T>
T slot(std::span<const T> slots, std::uint64_t source) noexcept {
    check(source < slots.size(), "index out of bounds");
    return slots[source];
}

}  // namespace

void gather_inputs(std::span<const InputBinding> inputs, std::span<const float> slots, const NoteContext& note,
                   std::span<float> destination) noexcept {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        check(i < destination.size(), "index out of bounds");
        const InputBinding& binding = inputs[i];
        float value;
        if (binding.cables.empty()) {
            value = default_value<float>(binding, note, destination.first(i));
        } else {
            float sum = -0.0f;
            for (const CableTerm& cable : binding.cables) {
                const float scale = static_cast<float>(cable.scale.legacy());
                const float offset = static_cast<float>(cable.offset.legacy());
                sum += scale * slot(slots, cable.source) + offset;
            }
            value = limited(sum);
        }
        destination[i] = value;
    }
}

void wide_gather_inputs(std::span<const InputBinding> inputs, std::span<const double> slots,
                        const WideNoteContext& note, bool binary64_mapping, std::span<double> destination) noexcept {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        check(i < destination.size(), "index out of bounds");
        const InputBinding& binding = inputs[i];
        double value;
        if (binding.cables.empty()) {
            value = default_value<double>(binding, note, destination.first(i));
        } else if (binary64_mapping) {
            value = limited(dd::collapse(wide_input_sum(binding.cables, slots)));
        } else {
            double sum = -0.0;
            for (const CableTerm& cable : binding.cables) {
                const double product = cable.scale.legacy() * slot(slots, cable.source);
                sum += cable.offset.legacy() + product;
            }
            value = limited(sum);
        }
        destination[i] = value;
    }
}

}  // namespace orrin::synth
