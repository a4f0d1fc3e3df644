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

std::expected<StorageSize, Error> sum(StorageSize a, StorageSize b) noexcept {
    StorageSize out;
    if (__builtin_add_overflow(a.bytes, b.bytes, &out.bytes) ||
        __builtin_add_overflow(a.allocations, b.allocations, &out.allocations)) {
        return std::unexpected(Error::CapacityOverflow);
    }
    return out;
}

std::expected<StorageSize, Error> buffer(std::uint64_t count, std::uint64_t entry_bytes) noexcept {
    std::uint64_t bytes = 0;
    if (count >= kCountLimit || __builtin_mul_overflow(count, entry_bytes, &bytes)) {
        return std::unexpected(Error::CapacityOverflow);
    }
    return StorageSize{bytes, count == 0 ? 0u : 1u};
}

StorageSize record(std::uint64_t bytes) noexcept { return {bytes, 1}; }

// Adds `part` to `total`, keeping the first failure.
class Total {
public:
    void add(std::expected<StorageSize, Error> part) noexcept {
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

bool in_range(std::uint8_t count, std::uint8_t low, std::uint8_t high) noexcept {
    return count >= low && count <= high;
}

// Chooses the state variant and counts its out-of-line storage.
std::expected<NodeStateShape, Error> choose_state(const PlannedNodeShape& node, float rate, Total& storage) noexcept {
    using K = NodeKindCode;
    using S = NodeStateIndex;
    NodeStateShape shape;
    const std::uint8_t count = node.kind.count().value_or(0);
    const NodeKind::Settings settings = node.kind.settings();
    shape.count = count;
    shape.second = settings.choice;
    shape.resource = node.resource;
    // Every state lives in its own record (added last); the cases add what it
    // owns besides.
    const auto invalid = std::unexpected(Error::InvalidShape);
    switch (node.kind.code()) {
        case K::Performance:
        case K::Mixer:
        case K::Vca:
        case K::Math:
        case K::Constant:
        case K::Output:
            shape.index = S::Utility;
            shape.second = static_cast<std::uint8_t>(node.kind.operation().value_or(MathOperation::Add));
            break;
        case K::Oscillator: shape.index = S::Oscillator; break;
        case K::SyncOscillator: shape.index = S::SyncOscillator; break;
        case K::MultiWaveOscillator: shape.index = S::MultiWave; break;
        case K::Wavefolder: shape.index = S::Wavefolder; break;
        case K::CombResonator: {
            const auto layout =
                CombMemoryLayout::create(static_cast<double>(rate), node.kind.minimum_frequency_hz().value_or(0));
            if (!layout) return invalid;
            shape.index = S::Comb;
            shape.comb_frames = layout->frames;
            storage.add(buffer(layout->frames, 8));
            break;
        }
        case K::Unison:
            if (!in_range(count, 1, 16)) return invalid;
            shape.index = S::Unison;
            // One voice record per oscillator, each its own allocation.
            storage.add(StorageSize{count * voice_records::unison_voice_bytes(), count});
            break;
        case K::FmOperator: {
            if (node.numerics > 1) return invalid;
            const bool native = node.numerics == 1;
            shape.index = native ? S::NativeFm : S::Fm;
            if (node.phase_source_law == 1) {
                // The reconstructed source's two working tables.
                storage.add(StorageSize{2 * voice_records::state_record_bytes(shape.index), 2});
            } else if (node.phase_source_law != 0) {
                return invalid;
            }
            break;
        }
        case K::Additive:
            if (!in_range(count, 1, 64)) return invalid;
            shape.index = S::Additive;
            storage.add(buffer(count, 32));
            break;
        case K::Wavetable:
            if (!node.resource) return invalid;
            shape.index = S::Wavetable;
            if (node.phase_source_law == 2) {
                storage.add(StorageSize{4 * voice_records::state_record_bytes(S::Wavetable), 4});
            } else if (node.phase_source_law != 0) {
                return invalid;
            }
            break;
        case K::Lfo: shape.index = S::Lfo; break;
        case K::Envelope: shape.index = S::Envelope; break;
        case K::Filter: shape.index = S::Filter; break;
        case K::StateVariableFilter:
            shape.index = node.numerics == 0 ? S::StateVariable : S::NativeStateVariable;
            break;
        case K::LadderFilter:
            if (node.numerics > 1) return invalid;
            shape.index = node.numerics == 0 ? S::Ladder : S::NativeLadder;
            break;
        case K::FilterBank: shape.index = S::FilterBank; break;
        case K::Noise: shape.index = S::Noise; break;
        case K::ColoredNoise:
        case K::PhysicalNoise:
            shape.index = S::ColoredNoise;
            shape.second = node.kind.code() == K::PhysicalNoise ? 1 : 0;
            break;
        case K::SampleHold:
        case K::SampleHoldBank:
        case K::SequentialSwitch:
        case K::UnitDelay:
            if (node.in_binary64_graph) {
                shape.index = S::WideValue;
                shape.second = static_cast<std::uint8_t>(node.kind.code());
            } else if (node.kind.code() == K::SampleHold) {
                shape.index = S::SampleHold;
            } else if (node.kind.code() == K::SampleHoldBank) {
                shape.index = S::SampleHoldBank;
            } else if (node.kind.code() == K::SequentialSwitch) {
                shape.index = S::SequentialSwitch;
            } else {
                shape.index = S::UnitDelay;
            }
            break;
        case K::TriggerDelay: shape.index = S::TriggerDelay; break;
        case K::Slew: shape.index = S::Slew; break;
        case K::StepSequencer: shape.index = S::StepSequencer; break;
        case K::MusicalClock: shape.index = S::MusicalClock; break;
        case K::ControlSequencer: shape.index = S::ControlSequencer; break;
        case K::ContourEnvelope: shape.index = S::ContourEnvelope; break;
        case K::FunctionGenerator:
            if (!in_range(count, 1, 64)) return invalid;
            shape.index = node.numerics == 0 ? S::Function : S::NativeFunction;
            storage.add(buffer(count, node.numerics == 0 ? 16 : 32));
            break;
        case K::SpectralMorph:
            if (!in_range(count, 1, 64) || !node.resource) return invalid;
            shape.index = S::SpectralMorph;
            storage.add(buffer(count, 32));
            break;
        case K::SamplePlayer:
            if (!node.resource) return invalid;
            shape.index = S::SamplePlayer;
            break;
        case K::Granular:
            if (!in_range(count, 1, 64) || !node.resource) return invalid;
            shape.index = S::Granular;
            shape.grain_schedule_capacity = node.grain_schedule_capacity;
            storage.add(buffer(count, 64));  // grain records
            if (count >= 4) {
                storage.add(buffer(count, 4));
                storage.add(buffer(node.grain_schedule_capacity, 8));
            }
            break;
    }
    storage.add(record(voice_records::state_record_bytes(shape.index)));
    return shape;
}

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

    if (node.extended_parameters) {
        if (!node.binary64 || !program.binary64_smoothing) return std::unexpected(Error::InvalidShape);
        row.smoother_form = SmootherForm::Extended;
    } else {
        row.smoother_form = program.binary64_smoothing ? SmootherForm::Binary64 : SmootherForm::Binary32;
    }
    static constexpr std::uint64_t kSmootherBytes[] = {12, 24, 32};
    row.smoother_entries = row.parameter_count;
    storage.add(buffer(parameters, kSmootherBytes[static_cast<int>(row.smoother_form)]));

    if (!node.binary64 || node.keeps_binary32_values) row.value_entries = row.parameter_count;
    if (node.binary64) row.binary64_value_entries = row.parameter_count;
    storage.add(buffer(row.value_entries, 4));
    storage.add(buffer(row.binary64_value_entries, 8));
    row.change_words = parameters == 0 ? 0 : static_cast<std::uint32_t>((parameters + 63) / 64 - 1);
    storage.add(buffer(row.change_words, 8));

    const std::uint64_t targets = std::uint64_t{node.direct_targets} + node.group_members;
    if (node.direct_targets != 0 || node.group_count != 0) {
        ModulationScratchSize scratch;
        scratch.target_count = targets;
        scratch.expression_count = node.expression_count;
        scratch.target_value_bytes = node.binary64 ? 8 : 4;
        storage.add(record(voice_records::modulation_header_bytes()));
        storage.add(buffer(targets, scratch.target_value_bytes));
        storage.add(buffer(targets, 8));
        if (node.expression_count < targets) {
            scratch.cached_entry_bytes = node.binary64_mapping ? 16 : 8;
            storage.add(buffer(node.expression_count, scratch.cached_entry_bytes));
        }
        row.modulation = scratch;
    }
    ORRIN_ASSIGN_OR_RETURN(auto total, storage.result());
    row.storage = total;
    return row;
}

}  // namespace

std::expected<VoiceStoragePlan, StorageLayoutError> VoiceStoragePlan::plan(const VoiceProgramShape& program,
                                                                           float internal_rate) noexcept {
    if (program.nodes.size() > kMaxPlannedNodes) return std::unexpected(Error::InvalidShape);
    VoiceStoragePlan plan;
    plan.wide_ = program.wide;
    plan.node_count_ = program.nodes.size();
    Total total;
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
    for (const PlannedNodeShape& node : program.nodes) any_reconstructed |= node.phase_source_law != 0;
    total.add(record(voice_records::voice_record_bytes()));
    if (any_reconstructed) {
        const std::uint64_t entries = program.transport ? program.transport->entries : 0;
        plan.transport_table_ = entries;
        total.add(buffer(entries, 4));
    }
    if (!program.wide && program.transport && program.transport->signals != 0) {
        plan.transport_values_ = program.transport->signals;
    }
    ORRIN_TRY(total.result());

    for (std::size_t i = 0; i < program.nodes.size(); ++i) {
        ORRIN_ASSIGN_OR_RETURN(auto row, plan_row(program, program.nodes[i], internal_rate));
        total.add(row.storage);
        plan.rows_[i] = row;
    }
    total.add(buffer(plan.transport_values_, 4));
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
    check(index < kMaxPlannedNodes, "index out of bounds");
    const auto& row = rows_[index];
    if (!row) stop("compiled node storage row");
    return *row;
}

}  // namespace orrin::synth
