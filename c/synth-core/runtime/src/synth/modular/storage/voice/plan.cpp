/*
 * Works out, before a voice is built, how many bytes and separate allocations it will take.
 * VoiceStoragePlan::plan adds up the voice-wide buffers, then calls plan_row for each node, which
 * goes through choose_state and the kKindStates table to pick the state variant and add what that
 * state owns. Sizes flow through Total, which holds on to its first failure, so callers add freely
 * and look at the result at the end. Shape errors return at once as InvalidShape, while arithmetic
 * that does not fit 64 bits surfaces as CapacityOverflow.
 */
#include "orrin/synth/modular/storage/voice/plan.hpp"

#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/comb_memory/layout.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

namespace {

using dsp::StorageLayoutError;
using dsp::StorageSize;
using Error = StorageLayoutError;

// Counts of 2^61 or more do not fit any entry size once multiplied.
constexpr std::uint64_t kCountLimit = std::uint64_t{1} << 61;

// Both fields are checked, because the allocation count can overflow independently of the bytes.
std::expected<StorageSize, Error> sum(StorageSize a, StorageSize b) noexcept {
    StorageSize out;
    if (__builtin_add_overflow(a.bytes, b.bytes, &out.bytes) ||
        __builtin_add_overflow(a.allocations, b.allocations, &out.allocations)) {
        return std::unexpected(Error::CapacityOverflow);
    }
    return out;
}

// One contiguous array. An empty array costs neither bytes nor an allocation, so callers can pass
// a zero count without a special case. The limit applies whatever the entry size: 2^61 entries of
// 8 bytes would already be 2^64, and the same count of 4-byte entries is refused too. For example,
// 10 entries of 8 bytes give 80 bytes and 1 allocation.
std::expected<StorageSize, Error> buffer(std::uint64_t count, std::uint64_t entry_bytes) noexcept {
    std::uint64_t bytes = 0;
    if (count >= kCountLimit || __builtin_mul_overflow(count, entry_bytes, &bytes)) {
        return std::unexpected(Error::CapacityOverflow);
    }
    return StorageSize{bytes, count == 0 ? 0u : 1u};
}

// Unlike buffer, this counts one allocation whatever the size.
StorageSize record(std::uint64_t bytes) noexcept { return {bytes, 1}; }

// Adds `part` to `total`, keeping the first failure.
class Total {
public:
    void add(std::expected<StorageSize, Error> part) noexcept {
        // The order matters: a failed part sets error_ here, so the return below guards the
        // dereference of part further down. After a first failure, later parts are ignored and
        // size_ stays as it was.
        if (!error_ && !part) error_ = part.error();
        if (error_) return;
        auto next = sum(size_, *part);
        if (!next) {
            error_ = next.error();
        } else {
            size_ = *next;
        }
    }
    void add(StorageSize part) noexcept { add(std::expected<StorageSize, Error>(part)); }
    std::expected<StorageSize, Error> result() const noexcept {
        if (error_) return std::unexpected(*error_);
        return size_;
    }

private:
    StorageSize size_{};
    std::optional<Error> error_;
};

// Both ends are inclusive.
bool in_range(std::uint8_t count, std::uint8_t low, std::uint8_t high) noexcept {
    return count >= low && count <= high;
}

// The state a node of each kind runs and what that state owns besides its
// record: one row per kind, in code order.
using K = NodeKindCode;
using S = NodeStateIndex;
using Choice = std::expected<void, Error> (*)(const PlannedNodeShape& node, float rate, NodeStateShape& shape,
                                              Total& storage) noexcept;

struct KindState {
    // Not read when a node is planned; it lets the compile-time check prove that each row sits at
    // the index equal to its code.
    NodeKindCode code;
    Choice choose;
};

constexpr std::unexpected<Error> kInvalid{Error::InvalidShape};

// One working table of a reconstructed FM or moment wavetable source.
constexpr std::uint64_t kPhaseSourceTableBytes = 1024;

// A kind that always runs state S and owns nothing besides.
template <NodeStateIndex Index>
std::expected<void, Error> plain(const PlannedNodeShape&, float, NodeStateShape& shape, Total&) noexcept {
    shape.index = Index;
    return {};
}

// The utility kinds keep their operation in the second byte.
std::expected<void, Error> utility(const PlannedNodeShape& node, float, NodeStateShape& shape, Total&) noexcept {
    shape.index = S::Utility;
    // Replaces the settings choice that choose_state stored in this byte. A kind without an
    // operation is recorded as Add.
    shape.second = static_cast<std::uint8_t>(node.kind.operation().value_or(MathOperation::Add));
    return {};
}

// The value kinds run the wide value state in a graph of binary64 signals.
template <NodeStateIndex Index>
std::expected<void, Error> value(const PlannedNodeShape& node, float, NodeStateShape& shape, Total&) noexcept {
    // In a binary64 graph the value kinds share one state, so the kind code goes into the second
    // byte to tell them apart. Otherwise each has its own state and the byte keeps the settings
    // choice.
    if (node.in_binary64_graph) {
        shape.index = S::WideValue;
        shape.second = static_cast<std::uint8_t>(node.kind.code());
    } else {
        shape.index = Index;
    }
    return {};
}

// The delay memory depends on the sample rate and the lowest frequency the node must reach, which
// makes this the one choice that uses rate. A missing minimum frequency is passed on as 0, and
// whatever the layout refuses becomes InvalidShape. Each frame takes 8 bytes.
std::expected<void, Error> comb(const PlannedNodeShape& node, float rate, NodeStateShape& shape,
                                Total& storage) noexcept {
    const auto layout =
        CombMemoryLayout::create(static_cast<double>(rate), node.kind.minimum_frequency_hz().value_or(0));
    if (!layout) return kInvalid;
    shape.index = S::Comb;
    shape.comb_frames = layout->frames;
    storage.add(buffer(layout->frames, 8));
    return {};
}

// With 96-byte voice records, a count of 4 adds 384 bytes in 4 allocations, where buffer would
// have counted a single one.
std::expected<void, Error> unison(const PlannedNodeShape&, float, NodeStateShape& shape, Total& storage) noexcept {
    if (!in_range(shape.count, 1, 16)) return kInvalid;
    shape.index = S::Unison;
    // One voice record per oscillator, each its own allocation.
    storage.add(StorageSize{shape.count * voice_records::unison_voice_bytes(), shape.count});
    return {};
}

// Numerics must be 0 or 1 and picks between the two FM states. Law 0 needs no tables, law 1 adds
// 2048 bytes in two allocations, and other laws are refused, including the law 2 that wavetable
// accepts.
std::expected<void, Error> fm(const PlannedNodeShape& node, float, NodeStateShape& shape, Total& storage) noexcept {
    if (node.numerics > 1) return kInvalid;
    shape.index = node.numerics == 1 ? S::NativeFm : S::Fm;
    if (node.phase_source_law == 1) {
        // The reconstructed source's two working tables.
        storage.add(StorageSize{2 * kPhaseSourceTableBytes, 2});
    } else if (node.phase_source_law != 0) {
        return kInvalid;
    }
    return {};
}

// At the upper limit of 64, the extra buffer is 64 * 32 = 2048 bytes.
std::expected<void, Error> additive(const PlannedNodeShape&, float, NodeStateShape& shape, Total& storage) noexcept {
    if (!in_range(shape.count, 1, 64)) return kInvalid;
    shape.index = S::Additive;
    storage.add(buffer(shape.count, 32));
    return {};
}

// Accepts law 0 or law 2, the latter adding four tables, 4096 bytes in all. A node without a
// resource is refused before its law is looked at.
std::expected<void, Error> wavetable(const PlannedNodeShape& node, float, NodeStateShape& shape,
                                     Total& storage) noexcept {
    if (!node.resource) return kInvalid;
    shape.index = S::Wavetable;
    if (node.phase_source_law == 2) {
        storage.add(StorageSize{4 * kPhaseSourceTableBytes, 4});
    } else if (node.phase_source_law != 0) {
        return kInvalid;
    }
    return {};
}

std::expected<void, Error> state_variable(const PlannedNodeShape& node, float, NodeStateShape& shape, Total&) noexcept {
    shape.index = node.numerics == 0 ? S::StateVariable : S::NativeStateVariable;
    return {};
}

std::expected<void, Error> ladder(const PlannedNodeShape& node, float, NodeStateShape& shape, Total&) noexcept {
    if (node.numerics > 1) return kInvalid;
    shape.index = node.numerics == 0 ? S::Ladder : S::NativeLadder;
    return {};
}

// Colored and physical noise share a state; the second byte tells them apart.
template <std::uint8_t Flavour>
std::expected<void, Error> noise(const PlannedNodeShape&, float, NodeStateShape& shape, Total&) noexcept {
    shape.index = S::ColoredNoise;
    shape.second = Flavour;
    return {};
}

// The count sets the buffer length and the numerics its entry size: 8 entries take 128 bytes with
// numerics 0 and 256 bytes otherwise.
std::expected<void, Error> function(const PlannedNodeShape& node, float, NodeStateShape& shape,
                                    Total& storage) noexcept {
    if (!in_range(shape.count, 1, 64)) return kInvalid;
    shape.index = node.numerics == 0 ? S::Function : S::NativeFunction;
    storage.add(buffer(shape.count, node.numerics == 0 ? 16 : 32));
    return {};
}

// Needs both a valid count and a resource; either one missing makes the shape invalid.
std::expected<void, Error> spectral(const PlannedNodeShape& node, float, NodeStateShape& shape,
                                    Total& storage) noexcept {
    if (!in_range(shape.count, 1, 64) || !node.resource) return kInvalid;
    shape.index = S::SpectralMorph;
    storage.add(buffer(shape.count, 32));
    return {};
}

std::expected<void, Error> sample_player(const PlannedNodeShape& node, float, NodeStateShape& shape, Total&) noexcept {
    if (!node.resource) return kInvalid;
    shape.index = S::SamplePlayer;
    return {};
}

// From four grains up, the node also owns a 4-byte entry per grain and a schedule of 8-byte
// entries. With 8 grains and a schedule capacity of 100 that is 512 + 32 + 800 = 1344 bytes in 3
// allocations, while 3 grains take just 192 bytes in one. The capacity is stored in the shape in
// either case.
std::expected<void, Error> granular(const PlannedNodeShape& node, float, NodeStateShape& shape,
                                    Total& storage) noexcept {
    const std::uint8_t count = shape.count;
    if (!in_range(count, 1, 64) || !node.resource) return kInvalid;
    shape.index = S::Granular;
    shape.grain_schedule_capacity = node.grain_schedule_capacity;
    storage.add(buffer(count, 64));  // grain records
    if (count >= 4) {
        storage.add(buffer(count, 4));
        storage.add(buffer(node.grain_schedule_capacity, 8));
    }
    return {};
}

// clang-format off
constexpr KindState kKindStates[] = {
    {K::Performance, utility},
    {K::Oscillator, plain<S::Oscillator>},
    {K::SyncOscillator, plain<S::SyncOscillator>},
    {K::MultiWaveOscillator, plain<S::MultiWave>},
    {K::Wavefolder, plain<S::Wavefolder>},
    {K::CombResonator, comb},
    {K::Unison, unison},
    {K::FmOperator, fm},
    {K::Additive, additive},
    {K::Wavetable, wavetable},
    {K::Lfo, plain<S::Lfo>},
    {K::Envelope, plain<S::Envelope>},
    {K::Filter, plain<S::Filter>},
    {K::StateVariableFilter, state_variable},
    {K::LadderFilter, ladder},
    {K::FilterBank, plain<S::FilterBank>},
    {K::Mixer, utility},
    {K::Vca, utility},
    {K::Math, utility},
    {K::Noise, plain<S::Noise>},
    {K::ColoredNoise, noise<0>},
    {K::PhysicalNoise, noise<1>},
    {K::SampleHold, value<S::SampleHold>},
    {K::SampleHoldBank, value<S::SampleHoldBank>},
    {K::TriggerDelay, plain<S::TriggerDelay>},
    {K::Slew, plain<S::Slew>},
    {K::StepSequencer, plain<S::StepSequencer>},
    {K::MusicalClock, plain<S::MusicalClock>},
    {K::SequentialSwitch, value<S::SequentialSwitch>},
    {K::ControlSequencer, plain<S::ControlSequencer>},
    {K::UnitDelay, value<S::UnitDelay>},
    {K::Constant, utility},
    {K::Output, utility},
    {K::ContourEnvelope, plain<S::ContourEnvelope>},
    {K::FunctionGenerator, function},
    {K::SpectralMorph, spectral},
    {K::SamplePlayer, sample_player},
    {K::Granular, granular},
};
// clang-format on

// Every kind code has exactly one state choice, at its own position.
constexpr bool chooses_for_every_kind() {
    // The size is compared first so that the loop cannot index past the end of the table.
    if (std::size(kKindStates) != kNodeKindCount) return false;
    for (std::size_t i = 0; i < kNodeKindCount; ++i) {
        if (static_cast<std::size_t>(kKindStates[i].code) != i) return false;
#if !defined(__SANITIZE_ADDRESS__)
        // GCC cannot tell a function's address from null at compile time under
        // AddressSanitizer; the ordinary builds keep the check.
        if (kKindStates[i].choose == nullptr) return false;
#endif
    }
    return true;
}
// choose_state indexes the table by kind code without a search or a bounds check, so a missing or
// misplaced row would give a node the wrong state. This stops the build instead.
static_assert(chooses_for_every_kind(), "one state choice per node kind code, in code order");

// Chooses the state variant and counts its out-of-line storage.
std::expected<NodeStateShape, Error> choose_state(const PlannedNodeShape& node, float rate, Total& storage) noexcept {
    NodeStateShape shape;
    // Kinds without a count get 0, which fails the range check of the choices that need at least
    // one.
    shape.count = node.kind.count().value_or(0);
    // A default that utility, noise and the wide value state overwrite, so it has to be set before
    // the choice runs.
    shape.second = node.kind.settings().choice;
    shape.resource = node.resource;
    // Has to come before the record is sized, because the choice is what sets shape.index. On an
    // error the half-filled shape is discarded.
    ORRIN_TRY(kKindStates[static_cast<std::size_t>(node.kind.code())].choose(node, rate, shape, storage));
    // Every state lives in its own record.
    storage.add(record(voice_records::state_record_bytes(shape.index)));
    return shape;
}

// Builds one node's row: its state first, then smoothers, parameter values, change words and
// modulation scratch. Entry counts are stored in the row next to the total, and both come from the
// same numbers, so a change to a count here has to keep the matching storage.add in step.
std::expected<NodeStorageRow, Error> plan_row(const VoiceProgramShape& program, const PlannedNodeShape& node,
                                              float rate) noexcept {
    NodeStorageRow row;
    Total storage;
    ORRIN_ASSIGN_OR_RETURN(auto state, choose_state(node, rate, storage));
    row.state = state;
    row.kind = node.kind;
    row.binary64 = node.binary64;
    row.in_binary64_graph = node.in_binary64_graph;
    row.phase_source_law = node.phase_source_law;

    const std::size_t parameters = parameter_catalog::descriptors(parameter_catalog::key_of(node.kind)).size();
    row.parameter_count = static_cast<std::uint32_t>(parameters);
    row.many_parameters = parameters > 64;

    // Extended smoothing needs a binary64 node as well as binary64 smoothing in the program.
    // Without extended parameters, the program setting alone decides the form, whatever the node's
    // own precision.
    if (node.extended_parameters) {
        if (!node.binary64 || !program.binary64_smoothing) return std::unexpected(Error::InvalidShape);
        row.smoother_form = SmootherForm::Extended;
    } else {
        row.smoother_form = program.binary64_smoothing ? SmootherForm::Binary64 : SmootherForm::Binary32;
    }
    // Indexed by the numeric value of SmootherForm, so the sizes must stay in the order of its
    // enumerators.
    static constexpr std::uint64_t kSmootherBytes[] = {12, 24, 32};
    row.smoother_entries = row.parameter_count;
    storage.add(buffer(parameters, kSmootherBytes[static_cast<int>(row.smoother_form)]));

    // A binary64 node that keeps binary32 values gets both arrays. With 10 parameters that is 40 +
    // 80 bytes in two allocations; other nodes get just one of the arrays, and the unused count
    // adds nothing.
    if (!node.binary64 || node.keeps_binary32_values) row.value_entries = row.parameter_count;
    if (node.binary64) row.binary64_value_entries = row.parameter_count;
    storage.add(buffer(row.value_entries, 4));
    storage.add(buffer(row.binary64_value_entries, 8));
    // Counts the 64-bit words needed beyond the first: 64 parameters give 0, 65 give 1 and 129
    // give 2. It therefore becomes non-zero exactly when many_parameters is true. Zero parameters
    // are handled apart because the unsigned subtraction would wrap around.
    row.change_words = parameters == 0 ? 0 : static_cast<std::uint32_t>((parameters + 63) / 64 - 1);
    storage.add(buffer(row.change_words, 8));

    // Widened before the addition so that the sum is formed in 64 bits.
    const std::uint64_t targets = std::uint64_t{node.direct_targets} + node.group_members;
    // Tests the number of groups, not of targets, so a node whose groups have no members still
    // gets the header record; its target arrays are then empty and cost nothing.
    if (node.direct_targets != 0 || node.group_count != 0) {
        ModulationScratchSize scratch;
        scratch.target_count = targets;
        scratch.expression_count = node.expression_count;
        scratch.target_value_bytes = node.binary64 ? 8 : 4;
        storage.add(record(voice_records::modulation_header_bytes()));
        storage.add(buffer(targets, scratch.target_value_bytes));
        storage.add(buffer(targets, 8));
        // Cached entries are planned only when there are fewer expressions than targets. With 3
        // expressions, 8 targets, and neither binary64 values nor binary64 mapping, the node takes
        // 64 + 32 + 64 + 24 = 184 bytes in 4 allocations. With 8 expressions the last part is left
        // out.
        if (node.expression_count < targets) {
            scratch.cached_entry_bytes = node.binary64_mapping ? 16 : 8;
            storage.add(buffer(node.expression_count, scratch.cached_entry_bytes));
        }
        row.modulation = scratch;
    }
    // Overflows from any of the additions above come out here, before the row receives a total.
    ORRIN_ASSIGN_OR_RETURN(auto total, storage.result());
    row.storage = total;
    return row;
}

}  // namespace

std::expected<VoiceStoragePlan, StorageLayoutError> VoiceStoragePlan::plan(const VoiceProgramShape& program,
                                                                           float internal_rate) noexcept {
    // Must precede the node loop, which writes rows_ by node index without a further check.
    if (program.nodes.size() > kMaxPlannedNodes) return std::unexpected(Error::InvalidShape);
    VoiceStoragePlan plan;
    plan.wide_ = program.wide;
    plan.node_count_ = program.nodes.size();
    Total total;
    // A wide program brings its own storage size, which is added near the end and must be present.
    // Only the other programs get the 4-byte signal slots and input scratch.
    if (program.wide) {
        if (!program.wide_storage) return std::unexpected(Error::InvalidShape);
    } else {
        plan.signal_slots_ = program.slot_count;
        plan.input_scratch_ = program.largest_input_count;
        total.add(buffer(program.slot_count, 4));
        total.add(buffer(program.largest_input_count, 4));
    }
    total.add(buffer(program.nodes.size(), voice_records::node_state_slot_bytes()));

    bool any_reconstructed = false;
    // One node with a non-zero law is enough to make the voice carry the transport table.
    for (const PlannedNodeShape& node : program.nodes) any_reconstructed |= node.phase_source_law != 0;
    total.add(record(voice_records::voice_record_bytes()));
    if (any_reconstructed) {
        // A program without transport yields zero entries, so the buffer below then adds nothing.
        const std::uint64_t entries = program.transport ? program.transport->entries : 0;
        plan.transport_table_ = entries;
        total.add(buffer(entries, 4));
    }
    // Only the count is set here; its 4-byte entries are added after the nodes.
    if (!program.wide && program.transport && program.transport->signals != 0) {
        plan.transport_values_ = program.transport->signals;
    }
    // Stops before any node is planned if the voice-wide part already overflows.
    ORRIN_TRY(total.result());

    for (std::size_t i = 0; i < program.nodes.size(); ++i) {
        ORRIN_ASSIGN_OR_RETURN(auto row, plan_row(program, program.nodes[i], internal_rate));
        // A failure here does not end the loop; Total keeps it and the last result() reports it.
        total.add(row.storage);
        plan.rows_[i] = row;
    }
    total.add(buffer(plan.transport_values_, 4));
    // Glide storage is planned only for programs that are not wide; a wide one relies on
    // wide_storage for everything of its own.
    if (program.wide) {
        total.add(*program.wide_storage);
    } else if (program.monophonic) {
        plan.mono_glide_ = true;
        total.add(record(voice_records::mono_glide_bytes()));
    }
    ORRIN_ASSIGN_OR_RETURN(auto per_voice, total.result());
    plan.per_voice_ = per_voice;
    return plan;
}

const NodeStorageRow& VoiceStoragePlan::row(std::size_t index) const noexcept {
    // Two separate guards: the index must lie within the table, and the row must have been filled.
    // Rows past the planned nodes pass the first and stop at the second. The reference points into
    // this plan and must not outlive it.
    check(index < kMaxPlannedNodes, "index out of bounds");
    const auto& row = rows_[index];
    if (!row) stop("compiled node storage row");
    return *row;
}

}  // namespace orrin::synth
