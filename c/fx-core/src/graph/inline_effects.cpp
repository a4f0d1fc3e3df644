/*
 * Builds and runs the effect processors whose state sits behind an owning pointer. Each build()
 * checks that the planned storage shape is the one it needs and creates the state from the node's
 * value slots. Where a refresh() is defined here, it compares new values with the copies kept in
 * the state and recomputes just the groups that changed. matches() tells whether existing state
 * fits a shape, and allocation() reports its size, so both depend on what build() made. The slot
 * numbers in build() and refresh() must stay the same.
 */
#include "orrin/fx/graph/inline_effects.hpp"

#include <algorithm>
#include <type_traits>

#include "orrin/fx/graph/processor.hpp"

namespace orrin::fx {
namespace {

// The same slot numbers index the values at build and at refresh, so the two names must mean one
// type.
static_assert(std::is_same_v<InlineValues, NodeValues>);

template <class Shape>
const Shape& planned_shape(const NodeBuild& node) noexcept {
    // The reference returned points into node.shape and is valid only while the node lives. A
    // shape of another alternative fails the check.
    const Shape* shape = std::get_if<Shape>(&node.shape);
    check(shape != nullptr, kPlannedLayoutMessage);
    return *shape;
}

double value_at(const NodeBuild& node, std::size_t i) noexcept {
    check(i < node.values.size(), "effect slot index out of range");
    return node.values[i];
}

template <std::size_t N>
std::array<double, N> values_from(std::span<const double> values, std::size_t first) noexcept {
    // Tests the far end of the range: three values from slot 7 need at least ten values, and then
    // slots 7, 8 and 9 are copied.
    check(values.size() >= first + N, "effect slot index out of range");
    std::array<double, N> out{};
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first), N, out.begin());
    return out;
}

// Stores `next` when any value differs from `applied` (a NaN always does).
template <std::size_t N>
bool changed(std::array<double, N>& applied, const std::array<double, N>& next) noexcept {
    bool differs = false;
    // Written as !(a == b) so that a NaN counts as different. 0.0 and -0.0 compare equal, so a
    // change of sign on zero alone is not stored.
    for (std::size_t i = 0; i < N; ++i) differs = differs || !(applied[i] == next[i]);
    if (differs) applied = next;
    return differs;
}

EchoSettings echo_settings(const std::array<double, 6>& v) noexcept {
    // Slot 5 is an on/off switch carried as a number: 0.5 turns it on, 0.49 leaves it off, and a
    // NaN compares false and so is off.
    return {v[0], v[1], v[2], v[3], v[4], v[5] >= 0.5};
}

// Four bytes for each unit of capacity.
std::uint64_t history_bytes(const HistoryBuffer& b) noexcept { return 4 * b.capacity(); }

dsp::StorageSize record_with(std::uint64_t record, std::uint64_t bytes, std::uint64_t buffers) noexcept {
    // The record itself counts as one allocation. A 100-byte record with 800 bytes in 2 buffers
    // gives {900, 3}.
    return {record + bytes, 1 + buffers};
}

}  // namespace

SoftClipperProcessor SoftClipperProcessor::build(const NodeBuild& node) {
    check(std::holds_alternative<StateShape>(node.shape), kPlannedLayoutMessage);
    SoftClipperProcessor p;
    p.held = std::make_unique<SoftClipperState>(
        soft_clipper_new(node.kind.soft_clipper_mode(), value_at(node, 0), value_at(node, 1)));
    return p;
}

bool SoftClipperProcessor::matches(const EffectKind&, const StorageShape& shape) const noexcept {
    return std::holds_alternative<StateShape>(shape);
}

dsp::StorageSize SoftClipperProcessor::allocation() const noexcept {
    return record_with(sizeof(SoftClipperState), 0, 0);
}

PhaserProcessor PhaserProcessor::build(const NodeBuild& node) {
    const PhaserShape& shape = planned_shape<PhaserShape>(node);
    PhaserProcessor p;
    // Stages and sample rate come from the planned shape, and matches() compares those same two.
    // The controls come from slots 0 to 3.
    p.held = std::make_unique<PhaserState>(phaser_new(shape.stages, shape.sample_rate, values_from<4>(node.values, 0)));
    return p;
}

void PhaserProcessor::reset() noexcept {
    phaser_channel_reset(held->left);
    phaser_channel_reset(held->right);
}

bool PhaserProcessor::at_rest() const noexcept {
    // Both channels must be at rest; one that is still active keeps the whole processor from
    // reporting rest.
    return phaser_channel_at_rest(held->left) && phaser_channel_at_rest(held->right);
}

bool PhaserProcessor::matches(const EffectKind&, const StorageShape& shape) const noexcept {
    const auto* s = std::get_if<PhaserShape>(&shape);
    // The null test comes first because get_if gives null for any other shape. The left channel's
    // sample rate serves for both, as phaser_new() received a single one.
    return s != nullptr && s->stages == held->stages && s->sample_rate == held->left.sample_rate;
}

dsp::StorageSize PhaserProcessor::allocation() const noexcept {
    return record_with(sizeof(PhaserState), std::uint64_t{32} * held->stages, 8);
}

ChorusProcessor ChorusProcessor::build(const NodeBuild& node) {
    const ChorusShape& shape = planned_shape<ChorusShape>(node);
    ChorusProcessor p;
    p.held = std::make_unique<Chorus>(chorus_new(shape.frames, shape.sample_rate, node.values));
    return p;
}

WideFrame ChorusProcessor::process(WideFrame frame, const InlineValues&) noexcept {
    // The chorus works on floats in place: the frame is narrowed, the two locals are passed to it,
    // and their values afterwards are widened again on return.
    float left = static_cast<float>(frame.left);
    float right = static_cast<float>(frame.right);
    chorus_process(*held, left, right);
    return {left, right};
}

void ChorusProcessor::reset() noexcept {
    chorus_channel_reset(held->left);
    chorus_channel_reset(held->right);
}

bool ChorusProcessor::matches(const EffectKind&, const StorageShape& shape) const noexcept {
    const auto* s = std::get_if<ChorusShape>(&shape);
    return s != nullptr && s->frames == held->left.buffer.capacity() && s->sample_rate == held->left.sample_rate;
}

dsp::StorageSize ChorusProcessor::allocation() const noexcept {
    // Sizes are taken from the live buffers, left and right added up, so the result follows the
    // capacity they really have.
    return record_with(sizeof(Chorus), history_bytes(held->left.buffer) + history_bytes(held->right.buffer), 2);
}

StereoWidthProcessor StereoWidthProcessor::build(const NodeBuild& node) {
    check(std::holds_alternative<StateShape>(node.shape), kPlannedLayoutMessage);
    const std::array<double, 8> values = values_from<8>(node.values, 0);
    StereoWidthProcessor p;
    // The values are stored beside the state made from them, giving refresh() a baseline; without
    // it the first refresh could not tell whether anything had changed.
    p.held = std::make_unique<StereoWidthNode>(StereoWidthNode{stereo_width_new(node.sample_rate, values), values});
    return p;
}

void StereoWidthProcessor::refresh(const InlineValues& values) noexcept {
    // changed() has already stored the new values when it returns true, so the update reads them
    // from held.
    if (changed(held->values, values_from<8>(values, 0))) stereo_width_update(held->width, held->values);
}

bool StereoWidthProcessor::matches(const EffectKind&, const StorageShape& shape) const noexcept {
    return std::holds_alternative<StateShape>(shape);
}

dsp::StorageSize StereoWidthProcessor::allocation() const noexcept {
    return record_with(sizeof(StereoWidthNode), 0, 0);
}

EchoProcessor EchoProcessor::build(const NodeBuild& node) {
    const EchoShape& shape = planned_shape<EchoShape>(node);
    EchoProcessor p;
    const std::array<double, 6> settings = values_from<6>(node.values, 0);
    const std::array<double, 3> filter = values_from<3>(node.values, 7);
    // The slots are 0 to 5 settings, 6 offset, 7 to 9 filter. Copies of the three groups are kept
    // next to the echo for refresh().
    p.held = std::make_unique<EchoNode>(EchoNode{echo_new(shape.capacity, node.sample_rate, echo_settings(settings)),
                                                 settings, value_at(node, 6), filter});
    EchoNode& h = *p.held;
    // echo_new() receives the settings but neither offset nor filter. They must be applied here,
    // because refresh() sees them as unchanged and would not do it later.
    echo_set_offset(h.echo, h.offset);
    h.echo.wet_filter.set(filter[0], filter[1], filter[2]);
    return p;
}

void EchoProcessor::refresh(const InlineValues& values) noexcept {
    EchoNode& h = *held;
    if (changed(h.settings, values_from<6>(values, 0))) echo_apply_settings(h.echo, echo_settings(h.settings));
    // A single value, so it is compared directly, in the same form as changed(): a NaN is applied
    // at every refresh.
    if (!(h.offset == values[6])) {
        h.offset = values[6];
        echo_set_offset(h.echo, h.offset);
    }
    if (changed(h.filter, values_from<3>(values, 7))) h.echo.wet_filter.set(h.filter[0], h.filter[1], h.filter[2]);
}

bool EchoProcessor::matches(const EffectKind&, const StorageShape& shape) const noexcept {
    const auto* s = std::get_if<EchoShape>(&shape);
    return s != nullptr && s->capacity == held->echo.left_history.capacity();
}

dsp::StorageSize EchoProcessor::allocation() const noexcept {
    const EchoState& e = held->echo;
    return record_with(sizeof(EchoNode), history_bytes(e.left_history) + history_bytes(e.right_history), 2);
}

PlateReverbProcessor PlateReverbProcessor::build(const NodeBuild& node) {
    const PlateShape& shape = planned_shape<PlateShape>(node);
    // The shape can hold a null layout, and it is dereferenced just below.
    check(shape.layout != nullptr, kPlannedLayoutMessage);
    PlateReverbProcessor p;
    p.held = std::make_unique<PlateNode>(PlateNode{plate_reverb_new(*shape.layout), values_from<4>(node.values, 0),
                                                   values_from<2>(node.values, 4), values_from<3>(node.values, 6)});
    PlateNode& h = *p.held;
    // plate_reverb_new() gets the layout alone, so controls, diffusion and filter are applied from
    // the stored copies. refresh() would skip them, as its comparison starts from these values.
    plate_reverb_set_controls(h.plate, h.controls);
    plate_reverb_set_diffusion(h.plate, h.diffusion[0], h.diffusion[1]);
    h.plate.wet_filter.set(h.filter[0], h.filter[1], h.filter[2]);
    return p;
}

void PlateReverbProcessor::refresh(const InlineValues& values) noexcept {
    PlateNode& h = *held;
    // The three groups, slots 0 to 3, 4 to 5 and 6 to 8, are compared separately, so moving one
    // filter value does not recompute the controls or the diffusion.
    if (changed(h.controls, values_from<4>(values, 0))) plate_reverb_set_controls(h.plate, h.controls);
    if (changed(h.diffusion, values_from<2>(values, 4)))
        plate_reverb_set_diffusion(h.plate, h.diffusion[0], h.diffusion[1]);
    if (changed(h.filter, values_from<3>(values, 6))) h.plate.wet_filter.set(h.filter[0], h.filter[1], h.filter[2]);
}

bool PlateReverbProcessor::matches(const EffectKind&, const StorageShape& shape) const noexcept {
    const auto* s = std::get_if<PlateShape>(&shape);
    // The tests run left to right, so the layout is read only once it is known to exist.
    return s != nullptr && s->layout != nullptr && s->layout->sample_rate == held->plate.sample_rate &&
           s->layout->lines[1].samples == held->plate.lines[1].capacity();
}

dsp::StorageSize PlateReverbProcessor::allocation() const noexcept {
    std::uint64_t bytes = 0;
    const PlateReverb& p = held->plate;
    for (const PlateAllpass& a : p.tank_allpasses) bytes += history_bytes(a.buffer);
    for (const PlateAllpass& a : p.input_allpasses) bytes += history_bytes(a.buffer);
    for (const HistoryBuffer& line : p.lines) bytes += history_bytes(line);
    for (const PlateAllpass& a : p.output_allpasses) bytes += history_bytes(a.buffer);
    bytes += history_bytes(p.predelay);
    // The byte total follows the containers, but the 17 is written by hand: adding or removing a
    // buffer means changing it too.
    return record_with(sizeof(PlateNode), bytes, 17);
}

}  // namespace orrin::fx
