/*
 * Plans, builds, resets and copies the buffers of a voice's binary64 signal graph. CarrierShape
 * reduces a compiled patch to the counts that matter, Binary64CarrierPlan turns those into checked
 * byte sizes, and WideGraphState allocates to match the plan. Planning comes first, since build
 * checks the plan against the program it is given. After build, reset and copy_from work in the
 * existing buffers without resizing them.
 */
#include "orrin/synth/modular/runtime/wide/binary64_carrier.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

using dsp::StorageLayoutError;
using dsp::StorageSize;

WideTransport WideTransport::build(const compile::SourceTransportPlan& timing) {
    WideTransport t;
    t.history.assign(timing.storage_frames, 0.0);
    // The mask wraps correctly only when line_frames is a power of two, which is not checked here.
    t.mask = timing.line_frames - 1;
    return t;
}

double WideTransport::read(std::uint64_t base, std::uint16_t lag) const noexcept {
    // Lag 0 reads the slot at the current position. With mask 3, position 1 and lag 3 the slot is
    // (1 - 3) & 3, which is 2.
    const std::uint64_t index = ((position - lag) & mask) + base;
    check(index < history.size(), "index out of bounds");
    return history[index];
}

CarrierShape CarrierShape::of(const compile::CompiledPatch& program) noexcept {
    CarrierShape shape;
    shape.binary64_signals = program.document.signal_precision == PrecisionLaw::Binary64;
    shape.monophonic = !program.document.play_mode.is_polyphonic();
    shape.value_slots = program.slot_count;
    shape.input_slots = program.max_inputs;
    for (const compile::ExecutableNode& node : program.nodes) {
        // One narrow output buffer serves whichever node is running, so it is sized for the node
        // with the most outputs, not for their sum.
        shape.largest_output_count = std::max<std::uint64_t>(shape.largest_output_count, node.planned.output_count);
    }
    // Without a transport plan both history fields keep their defaults, and planning then leaves
    // the history out.
    if (program.transport) {
        shape.history_len = program.transport->storage_frames;
        shape.history_period = program.transport->line_frames;
    }
    return shape;
}

std::expected<std::optional<Binary64CarrierPlan>, StorageLayoutError> Binary64CarrierPlan::plan(
    const CarrierShape& shape) noexcept {
    // An empty optional is not an error: it says that the document's signals are not binary64 and
    // no carrier is needed. Errors are kept for sizes that do not fit.
    if (!shape.binary64_signals) return std::nullopt;
    constexpr std::uint64_t k60 = std::uint64_t{1} << 60;
    constexpr std::uint64_t k61 = std::uint64_t{1} << 61;
    // These bounds keep the multiplications below from overflowing: fewer than 2^60 values of 8
    // bytes, or fewer than 2^61 of 4 bytes, stay under 2^63 bytes. Input slots take the tighter
    // bound because they are also counted at 8 bytes.
    if (shape.value_slots >= k60 || shape.input_slots >= k60 || shape.largest_output_count >= k61) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    Binary64CarrierPlan p;
    // A history of length zero is treated like none, so build will not create a WideTransport for
    // it.
    if (shape.history_len && *shape.history_len > 0) {
        if (*shape.history_len >= k60) return std::unexpected(StorageLayoutError::CapacityOverflow);
        p.transport = true;
        p.history_len = *shape.history_len;
        p.history_bytes = 8 * p.history_len;
        p.history_period = shape.history_period;
    }
    p.value_slots = shape.value_slots;
    p.value_bytes = 8 * p.value_slots;
    p.input_slots = shape.input_slots;
    p.input_bytes = 8 * p.input_slots;
    p.narrow_inputs = shape.input_slots;
    p.narrow_input_bytes = 4 * p.narrow_inputs;
    p.narrow_outputs = shape.largest_output_count;
    p.narrow_output_bytes = 4 * p.narrow_outputs;

    const StorageSize none{};
    // Each part is bounded above, but their sum may still overflow; the macro then returns that
    // error to the caller. Parts that do not apply add an empty size, so the list keeps one form.
    ORRIN_ASSIGN_OR_RETURN(const auto total, StorageSize::sum({
                                                 StorageSize::of_record(sizeof(WideGraphState)),
                                                 StorageSize::of_buffer(p.value_bytes),
                                                 StorageSize::of_buffer(p.input_bytes),
                                                 StorageSize::of_buffer(p.narrow_input_bytes),
                                                 StorageSize::of_buffer(p.narrow_output_bytes),
                                                 shape.monophonic ? StorageSize::of_record(sizeof(WideGlide)) : none,
                                                 p.transport ? StorageSize::of_buffer(p.history_bytes) : none,
                                             }));
    p.bytes = total.bytes;
    p.allocations = total.allocations;
    return p;
}

std::expected<std::optional<Binary64CarrierPlan>, StorageLayoutError> Binary64CarrierPlan::plan(
    const compile::CompiledPatch& program) noexcept {
    return plan(CarrierShape::of(program));
}

std::expected<StorageSize, StorageLayoutError> wide_storage_plan(const compile::CompiledPatch& program) noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto planned, Binary64CarrierPlan::plan(program));
    // Here the caller has asked for wide storage outright, so a program that needs none is refused
    // as an invalid shape.
    if (!planned) return std::unexpected(StorageLayoutError::InvalidShape);
    return planned->size();
}

WideGraphState WideGraphState::build(const compile::CompiledPatch& program, const Binary64CarrierPlan& plan,
                                     float sample_rate) {
    // The plan must come from this same program. A plan made for another patch would size the
    // buffers for other slot counts, and the graph indexes them by this program's slots.
    check(program.document.signal_precision == PrecisionLaw::Binary64, "compiled wide carrier domain");
    check(plan.value_slots == program.slot_count, "planned wide value slots");
    check(plan.input_slots == program.max_inputs, "planned wide input slots");
    WideGraphState state;
    state.values.assign(plan.value_slots, 0.0);
    state.inputs.assign(plan.input_slots, 0.0);
    state.narrow_inputs.assign(plan.narrow_inputs, 0.0f);
    state.narrow_outputs.assign(plan.narrow_outputs, 0.0f);
    if (plan.transport) {
        check(program.transport.has_value(), "wide timing plan");
        state.transport = WideTransport::build(*program.transport);
    }
    state.pitch = WidePitch::create(program.document.play_mode, sample_rate);
    return state;
}

void WideGraphState::reset() noexcept {
    // Only values and history are cleared here; the input and narrow scratch buffers keep their
    // old contents.
    std::fill(values.begin(), values.end(), 0.0);
    if (transport) {
        std::fill(transport->history.begin(), transport->history.end(), 0.0);
        transport->position = 0;
    }
    pitch.reference = 440.0;
    pitch.offset = 0.0;
    pitch.note = 69.0;
    // All 64 bits set is a NaN pattern in binary64, so it differs from the bits of the 440.0 and
    // 0.0 set above.
    pitch.cache_reference = ~std::uint64_t{0};
    pitch.cache_offset = ~std::uint64_t{0};
    pitch.cache_hz = 0.0;
    if (pitch.glide) {
        WideGlide& g = *pitch.glide;
        // The glide object stays in place and its law returns to its own reset control, not to
        // zero. With has_note false and settled true, no earlier note or unfinished glide is
        // carried over.
        g.law.value = static_cast<double>(g.law.reset_control);
        g.law.residue = 0.0;
        g.legato = false;
        g.start_hz = 440.0;
        g.current = 0.0;
        g.target = 0.0;
        g.has_note = false;
        g.settled = true;
    }
}

namespace {

template <class T>
void copy_same_length(std::vector<T>& to, const std::vector<T>& from) noexcept {
    // Copying never resizes, so it cannot allocate. Both states must therefore have buffers of
    // equal length, as two states built from one plan do.
    check(to.size() == from.size(), "length mismatch");
    std::copy(from.begin(), from.end(), to.begin());
}

}  // namespace

void WideGraphState::copy_from(const WideGraphState& other) noexcept {
    copy_same_length(values, other.values);
    copy_same_length(inputs, other.inputs);
    copy_same_length(narrow_inputs, other.narrow_inputs);
    copy_same_length(narrow_outputs, other.narrow_outputs);
    check(transport.has_value() == other.transport.has_value(), "compiled signal domain binds transport");
    if (transport) {
        copy_same_length(transport->history, other.transport->history);
        // The position goes with the history: the same samples read from another position would
        // come out with the wrong lag.
        transport->position = other.transport->position;
        transport->mask = other.transport->mask;
    }
    pitch_delivery_copy(pitch, other.pitch);
}

}  // namespace orrin::synth
