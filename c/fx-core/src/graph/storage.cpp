/*
 * Works out how much memory effect nodes need at a sample rate; it computes sizes and allocates no
 * audio buffers. node_storage_shape picks a sizing rule from the kind's record, handles some rules
 * itself and passes the rest to effect_storage_layout. The resulting shape feeds two separate
 * counts: processor_storage gives bytes and allocations including the state record, while
 * node_buffer_bytes gives buffer bytes alone. graph_buffer_bytes adds up the latter over a
 * document and enforces the cap. Arithmetic that could exceed 64 bits is reported as a
 * StorageLayoutError, which the node and graph functions turn into an EffectGraphError.
 */
#include "orrin/fx/graph/storage.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/fft/prepared/fft.hpp"
#include "orrin/fx/graph/descriptor.hpp"

namespace orrin::fx {
namespace {

using S = ShapeRule;
using Layout = StorageLayoutError;

constexpr std::uint64_t kMaxCount = std::uint64_t{1} << 61;
constexpr std::uint64_t kU64Max = ~std::uint64_t{0};

EffectGraphError layout_error(StorageLayoutError e) { return EffectGraphError::storage_layout(e); }

// Ceiling of a binary32 value as a count: NaN and negatives give 0, values
// beyond the 64-bit range the largest count.
std::uint64_t ceil_count(float value) noexcept {
    const float c = std::ceil(value);
    // Written as a negation because NaN fails every comparison and must end up here.
    if (!(c > 0.0f)) return 0;
    // The constant is 2^64. Converting a float that large to a 64-bit integer is undefined, so the
    // test has to come before the cast.
    if (c >= 18446744073709551616.0f) return kU64Max;
    return static_cast<std::uint64_t>(c);
}

Result<std::uint64_t, Layout> checked_mul(std::uint64_t a, std::uint64_t b) {
    // a * b wraps exactly when b is greater than the rounded-down quotient kU64Max / a; a zero `a`
    // must not reach the division.
    if (a != 0 && b > kU64Max / a) return fail(Layout::CapacityOverflow);
    return a * b;
}

Result<std::uint64_t, Layout> checked_add(std::uint64_t a, std::uint64_t b) {
    if (b > kU64Max - a) return fail(Layout::CapacityOverflow);
    return a + b;
}

Result<StorageSize, Layout> add(StorageSize a, StorageSize b) { return StorageSize::sum({a, b}); }

// A rate as the clamped-rate shapes keep it.
float clamped_rate(float rate) noexcept {
    return std::isfinite(rate) ? std::clamp(rate, 8000.0f, 384000.0f) : 48000.0f;
}

Result<EchoShape, Layout> echo_shape(const EffectKind& kind, float rate) {
    // fmax returns the other operand when one is NaN, so a NaN rate becomes 1000 here.
    const float history_rate = std::fmax(rate, 1000.0f);
    const std::uint64_t e = ceil_count(std::fmax(kind.maximum_delay_ms(), 1.0f) * history_rate / 1000.0f);
    // The delay in frames, rounded up and at least 12, with 4 more added below. A maximum of 500
    // ms at 48000 Hz gives 24000, so the capacity is 24004 frames, 96016 bytes per channel and
    // 192032 for both.
    const std::uint64_t c = std::max<std::uint64_t>(e, 12);
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t capacity, checked_add(c, 4));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t channel, checked_mul(capacity, 4));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t both, checked_mul(capacity, 8));
    return EchoShape{capacity, channel, both, 2, history_rate};
}

Result<ChorusShape, Layout> chorus_shape(float rate) {
    // The second test also turns away zero and negative rates, which would otherwise pass as a
    // line of 8 frames.
    if (!std::isfinite(rate) || !(rate > 0.0f)) return fail(Layout::InvalidShape);
    // 60 ms of frames: 2880 at 48000 Hz, which makes 2888 frames and 11552 bytes per channel after
    // the 8 extra.
    const std::uint64_t w = ceil_count(60.0f * rate / 1000.0f);
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t frames, checked_add(w, 8));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t channel, checked_mul(frames, 4));
    // The product is not kept, but proving that it fits lets shape_buffers double channel_bytes
    // without a check of its own.
    ORRIN_TRY(checked_mul(frames, 8));
    return ChorusShape{frames, channel, rate};
}

Result<PhaserShape, Layout> phaser_shape(const EffectKind& kind, float rate) {
    const std::uint32_t s = kind.stages();
    if (s < 2 || s > 12) return fail(Layout::InvalidShape);
    return PhaserShape{s, std::uint64_t{4} * s, rate};
}

Result<ResonanceShape, Layout> resonance_shape(float sample_rate) {
    const double rate = sample_rate;
    // Rates from 72000 Hz up are divided by a whole number, which keeps the analysis rate at 36000
    // or more: 96000 / 2 = 48000. Lower rates are analysed as they are.
    const double decimation = std::max(1.0, std::floor(rate / 36000.0));
    const double analysis = rate / decimation;
    // Catches bad rates too: an infinite rate gives infinity / infinity, which is NaN, and a NaN
    // rate stays NaN.
    if (!std::isfinite(analysis)) return fail(Layout::CapacityOverflow);
    // At 48000 Hz this is 1264 points, which bit_ceil raises to an FFT size of 2048. Fewer than 2
    // points leave the size at 1.
    const double points = std::ceil(analysis / 38.0);
    std::uint64_t n = 1;
    if (points >= 2.0) {
        // 16 bytes per point must stay countable.
        if (points > static_cast<double>(std::uint64_t{1} << 59)) return fail(Layout::CapacityOverflow);
        // The bound above is itself a power of two, so rounding up cannot pass 2^59.
        n = std::bit_ceil(static_cast<std::uint64_t>(points));
    }
    return ResonanceShape{analysis, static_cast<std::uint64_t>(decimation), n, sample_rate};
}

// The analyzer at FFT size N: four full-size buffers (28 N bytes), two half
// spectra and the prepared FFT's three tables, one allocation each that is not empty.
Result<StorageSize, Layout> resonance_analyzer(std::uint64_t n) {
    // Table lengths are asked for only from size 2 up; a size of 1 has empty tables.
    const fft::FftTableLengths tables = n >= 2 ? fft::PreparedFft<float>::table_lengths(n) : fft::FftTableLengths{};
    // The largest product is checked, so the smaller ones below fit as well. For n = 2048 the four
    // full-size buffers take 32768 + 3 * 8192 = 57344 bytes and the half spectra 8200 + 8208.
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t complex_bytes, checked_mul(n, 16));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t real_bytes, checked_mul(n, 4));
    const std::uint64_t half = n / 2;
    return StorageSize::sum({
        StorageSize::of_buffer(complex_bytes),
        StorageSize::of_buffer(real_bytes),
        StorageSize::of_buffer(real_bytes),
        StorageSize::of_buffer(real_bytes),
        StorageSize::of_buffer(8 * (half + 1)),
        StorageSize::of_buffer(8 * (half + 2)),
        StorageSize::of_buffer(4 * tables.cos_entries),
        StorageSize::of_buffer(4 * tables.sin_entries),
        StorageSize::of_buffer(8 * tables.swap_pairs),
    });
}

// The bytes and allocations of a history layout allocated `copies` times.
Result<StorageSize, Layout> lines_storage(const HistoryLayout& layout, std::uint64_t copies) {
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t bytes, checked_mul(layout.bytes, copies));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t allocations, checked_mul(layout.allocations, copies));
    return StorageSize{bytes, allocations};
}

Result<StorageSize, Layout> room_storage(const RoomLayout& room) {
    StorageSize total;
    for (const HistoryLayout& l : room.layouts) {
        ORRIN_ASSIGN_OR_RETURN(total, add(total, StorageSize{l.bytes, l.allocations}));
    }
    return total;
}

// The buffers a shape adds to its processor's state record.
Result<StorageSize, Layout> shape_buffers(const StorageShape& shape) {
    // Echo, chorus and phaser report no allocations here, because processor_storage adds theirs
    // from the record's `buffers`. The plate, lines, room, resonance and lookahead shapes carry
    // their own counts.
    if (const auto* s = std::get_if<EchoShape>(&shape)) return StorageSize{s->bytes, 0};
    if (const auto* s = std::get_if<PlateShape>(&shape)) return s->layout->storage;
    if (const auto* s = std::get_if<ChorusShape>(&shape)) return StorageSize{2 * s->channel_bytes, 0};
    if (const auto* s = std::get_if<PhaserShape>(&shape)) return StorageSize{std::uint64_t{32} * s->stages, 0};
    if (const auto* s = std::get_if<LinesShape>(&shape)) return lines_storage(s->layout, s->copies);
    if (const auto* s = std::get_if<RoomShape>(&shape)) return room_storage(*s->layout);
    if (const auto* s = std::get_if<ResonanceShape>(&shape)) return resonance_analyzer(s->fft_size);
    if (const auto* s = std::get_if<LookaheadShape>(&shape)) return StorageSize::of_buffer(16 * s->frames);
    // Shapes without buffers of their own, such as StateShape and RateShape, add nothing.
    return StorageSize{};
}

// The delay-line and history bytes a shape holds (the buffer sizing, not the
// allocation count: the resonance counts 16 bytes per point).
Result<std::uint64_t, Layout> shape_buffer_bytes(const EffectKind& kind, const StorageShape& shape) {
    if (const auto* s = std::get_if<ChorusShape>(&shape)) return checked_mul(s->frames, 8);
    if (const auto* s = std::get_if<ResonanceShape>(&shape)) return checked_mul(s->fft_size, 16);
    if (std::holds_alternative<PlateShape>(shape) || std::holds_alternative<LinesShape>(shape) ||
        std::holds_alternative<RoomShape>(shape) || std::holds_alternative<EchoShape>(shape) ||
        std::holds_alternative<PhaserShape>(shape) || std::holds_alternative<LookaheadShape>(shape)) {
        ORRIN_ASSIGN_OR_RETURN(const StorageSize buffers, shape_buffers(shape));
        return buffers.bytes;
    }
    // A RateShape ends up here: its size does not depend on the rate, so the record supplies a
    // fixed number.
    return effect_kind_record(kind.code()).storage.fixed_buffer_bytes;
}

}  // namespace

Result<PlateLayout, StorageLayoutError> plate_reverb_layout(float sample_rate) {
    const float r = clamped_rate(sample_rate);
    const double rate = r;
    // Lengths are given in samples at 48000 Hz and scaled to the actual rate, never below 1. A
    // length of 672 becomes 1344 at 96000 Hz and 617 at 44100 Hz.
    const auto scaled = [rate](double length) -> std::uint64_t {
        return static_cast<std::uint64_t>(std::max(1.0, std::round(length * rate / 48000.0)));
    };
    PlateLayout p;
    p.sample_rate = r;
    std::vector<StorageSize> parts;
    // One predelay and four groups of four: input allpasses, tank allpasses, lines and outputs.
    parts.reserve(17);
    // Creates a buffer and records its size in `parts` in one step. A buffer made any other way
    // would be missing from p.storage.
    const auto buffer = [&parts](std::uint64_t samples) -> Result<PlateLayout::Buffer, Layout> {
        // Below 2^61 samples, the multiplication by 4 cannot wrap.
        if (samples >= kMaxCount) return fail(Layout::CapacityOverflow);
        const PlateLayout::Buffer b{samples, samples * 4};
        parts.push_back(StorageSize::of_buffer(b.bytes));
        return b;
    };
    const auto whole_rate = static_cast<std::uint64_t>(std::trunc(rate));
    // Adds a fifth of a second to the scaled length: 3072 + 9600 = 12672 samples at 48000 Hz, or
    // 50688 bytes.
    ORRIN_ASSIGN_OR_RETURN(p.predelay, buffer(scaled(3072) + whole_rate / 5));
    constexpr std::array<double, 4> kBases = {142, 107, 379, 277};
    constexpr std::array<double, 4> kLines = {672, 4453, 1800, 3720};
    constexpr std::array<float, 4> kIncrements = {0.00053f, 0.00089f, 0.00101f, 0.00121f};
    for (std::size_t i = 0; i < 4; ++i) {
        ORRIN_ASSIGN_OR_RETURN(p.input_allpasses[i], buffer(scaled(kBases[i] + 5)));
    }
    // Has to be set before the loop below, which adds it to each tank length.
    p.excursion = scaled(4);
    for (std::size_t i = 0; i < 4; ++i) {
        p.tank_bases[i] = scaled(kBases[i]);
        // Room for the base delay, the excursion on top of it and one more sample: 142 + 4 + 1 =
        // 147 at 48000 Hz. The parts are scaled separately, so 96000 Hz gives 284 + 8 + 1 = 293.
        ORRIN_ASSIGN_OR_RETURN(p.tank_allpasses[i], buffer(p.tank_bases[i] + p.excursion + 1));
    }
    for (std::size_t i = 0; i < 4; ++i) {
        ORRIN_ASSIGN_OR_RETURN(p.lines[i], buffer(scaled(kLines[i])));
    }
    for (std::size_t side = 0; side < 2; ++side) {
        ORRIN_ASSIGN_OR_RETURN(p.output_first[side], buffer(scaled(677)));
        ORRIN_ASSIGN_OR_RETURN(p.output_second[side], buffer(scaled(913)));
    }
    // The step per sample shrinks as the rate grows, so the modulation keeps its speed in time; at
    // 96000 Hz each increment is halved.
    for (std::size_t i = 0; i < 4; ++i) p.phase_increments[i] = kIncrements[i] * (48000.0f / r);
    ORRIN_ASSIGN_OR_RETURN(p.storage, StorageSize::sum(parts));
    return p;
}

std::uint64_t plate_reverb_bytes(float sample_rate) noexcept {
    const auto layout = plate_reverb_layout(sample_rate);
    // The rate is clamped to 384000 Hz at most, where the longest buffer, the predelay, has 24576
    // + 76800 = 101376 samples, far below kMaxCount. A failure therefore means a broken invariant
    // and is not returned to the caller.
    if (!layout) stop("reverb histories must have addressable storage layouts");
    return layout->storage.bytes;
}

Result<RoomLayout, StorageLayoutError> room_storage_layout(double sample_rate) {
    // Late base lengths doubled (largest room size) plus 2 ms for the deepest modulation.
    constexpr std::array<double, 8> kLateBase = {21.48, 25.77, 31.23, 36.1, 41.65, 48.73, 55.9, 62.98};
    std::array<double, 8> late{};
    // The shortest line becomes 2 * 21.48 + 2 = 44.96 ms, the longest 127.96 ms.
    for (std::size_t i = 0; i < 8; ++i) late[i] = 2.0 * kLateBase[i] + 2.0;
    constexpr double kPredelay[] = {250.0, 250.0};
    constexpr double kEarly[] = {54.6, 63.4};
    constexpr double kDiffusers[] = {2.31, 4.93, 8.17, 2.83, 5.59, 9.71};
    RoomLayout room;
    // Unlike the plate, the room takes the rate as given, without clamping.
    room.sample_rate = sample_rate;
    ORRIN_ASSIGN_OR_RETURN(room.layouts[0], history_layout(kPredelay, sample_rate));
    ORRIN_ASSIGN_OR_RETURN(room.layouts[1], history_layout(kEarly, sample_rate));
    ORRIN_ASSIGN_OR_RETURN(room.layouts[2], history_layout(kDiffusers, sample_rate));
    ORRIN_ASSIGN_OR_RETURN(room.layouts[3], history_layout(late, sample_rate));
    return room;
}

Result<StorageShape, StorageLayoutError> effect_storage_layout(const EffectKind& kind, float sample_rate) {
    const EffectKindRecord& record = effect_kind_record(kind.code());
    // Kinds without a studio entry have no layout here; node_storage_shape deals with the
    // non-studio rules before it calls this.
    if (!record.studio) return fail(Layout::InvalidShape);
    const StudioKind studio = *record.studio;
    switch (record.storage.shape) {
        case S::Rate: return RateShape{studio, record.studio_mode, sample_rate};
        case S::Lines: {
            // The record decides whether the rate is clamped. The same value goes into the layout
            // and the shape, so the two agree.
            const double rate = record.storage.clamps_rate ? clamped_rate(sample_rate) : sample_rate;
            ORRIN_ASSIGN_OR_RETURN(const HistoryLayout layout, history_layout(record.storage.line_ms, rate));
            return LinesShape{studio, layout, record.storage.line_copies, rate};
        }
        case S::Room: {
            ORRIN_ASSIGN_OR_RETURN(RoomLayout room, room_storage_layout(sample_rate));
            return RoomShape{studio, std::make_unique<const RoomLayout>(room), sample_rate};
        }
        case S::Resonance: return resonance_shape(sample_rate);
        case S::Lookahead: {
            const std::span<const std::uint32_t> frames = record.latency.by_field;
            // The field bits index the latency table, so a value past its end is rejected before
            // the lookup.
            if (kind.field_bits() >= frames.size()) return fail(Layout::InvalidShape);
            return LookaheadShape{kind.lookahead(), frames[kind.field_bits()], sample_rate};
        }
        default: return fail(Layout::InvalidShape);
    }
}

Result<StorageShape, StorageLayoutError> node_storage_shape(const EffectKind& kind, float sample_rate) {
    switch (effect_kind_record(kind.code()).storage.shape) {
        case S::None: return NoShape{};
        case S::State: return StateShape{};
        case S::Echo: return echo_shape(kind, sample_rate);
        case S::Plate: {
            ORRIN_ASSIGN_OR_RETURN(PlateLayout plate, plate_reverb_layout(sample_rate));
            // The shape owns its layout. shape_buffers dereferences the pointer without testing
            // it, so a PlateShape must be built with one.
            return PlateShape{std::make_unique<const PlateLayout>(plate)};
        }
        case S::Chorus: return chorus_shape(sample_rate);
        case S::Phaser: return phaser_shape(kind, sample_rate);
        // The remaining rules belong to studio kinds; a rule unknown there comes back as
        // InvalidShape.
        default: return effect_storage_layout(kind, sample_rate);
    }
}

Result<StorageSize, StorageLayoutError> processor_storage(const EffectKind& kind, const StorageShape& shape) {
    const KindStorage& storage = effect_kind_record(kind.code()).storage;
    // Returns before looking at `shape`. For other rules the shape must come from the same kind,
    // since the state bytes are taken from the kind and the buffers from the shape.
    if (storage.shape == S::None) return StorageSize{};
    ORRIN_ASSIGN_OR_RETURN(const StorageSize buffers, shape_buffers(shape));
    // The leading 1 is the allocation of the state record itself.
    return add(StorageSize{storage.state_bytes, std::uint64_t{1} + storage.buffers}, buffers);
}

Result<std::uint64_t, EffectGraphError> node_buffer_bytes(const EffectKind& kind, float sample_rate) {
    const S rule = effect_kind_record(kind.code()).storage.shape;
    if (rule == S::None || rule == S::State) return 0;
    // Asks for the byte count directly, without building a shape. A plate layout failure calls
    // stop and is not returned.
    if (rule == S::Plate) return plate_reverb_bytes(sample_rate);
    auto shape = node_storage_shape(kind, sample_rate);
    // An echo layout that fails trips this check, whereas the other kinds hand the failure back as
    // an EffectGraphError.
    if (rule == S::Echo) check(shape.has_value(), "echo histories must have an addressable storage layout");
    ORRIN_TRY_WITH(shape, layout_error);
    ORRIN_ASSIGN_OR_RETURN_WITH(auto bytes, shape_buffer_bytes(kind, *shape), layout_error);
    return bytes;
}

Result<std::uint64_t, EffectGraphError> graph_buffer_bytes(const EffectDocument& document, std::uint64_t start,
                                                           float sample_rate) {
    ORRIN_TRY(check_effect_sample_rate(sample_rate));
    // `start` lets the caller carry in bytes already counted, which then use up part of the same
    // cap. A document without nodes returns it unchanged.
    std::uint64_t total = start;
    for (const EffectNodeSpec& node : document.nodes) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint64_t bytes, node_buffer_bytes(node.kind, sample_rate));
        // The first test must come first: it shows that total + bytes cannot wrap, which the
        // comparison with the cap relies on.
        if (bytes > kU64Max - total || total + bytes > kMaxGraphBufferBytes) {
            return fail(EffectGraphError::of(EffectGraphError::Kind::LimitExceeded));
        }
        total += bytes;
    }
    return total;
}

}  // namespace orrin::fx
