/*
 * Adds up the memory a compiled patch will need at run time, before that memory is allocated, and
 * later builds parameter tables that follow the same plan. voice_program_shape reduces the patch
 * to one row per node, from which the size of a voice is planned. plan_runtime_storage then
 * combines voices, parameter tables, node records, asset references and resources into a recipe.
 * Sums and products are checked for overflow, and a refusal is recorded in the recipe's status.
 * build_parameter_rows must be given the recipe of the same program.
 */
#include "orrin/synth/modular/storage/plan.hpp"

#include <algorithm>
#include <bit>

#include "orrin/base/assert.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/kinds/records.hpp"
#include "orrin/synth/modular/nodes/resources/program_assets.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"
#include "orrin/synth/modular/runtime/wide/binary64_carrier.hpp"
#include "orrin/synth/voice/mono/state/held.hpp"
#include "orrin/synth/voice/pool/voice_pool.hpp"

namespace orrin::synth {
namespace {

using dsp::StorageLayoutError;
using dsp::StorageSize;

// Record sizes the recipe counts: they are this implementation's own.
constexpr std::uint64_t kRowHeaderBytes = sizeof(ParameterValueTable);
constexpr std::uint64_t kAssetReferenceBytes = sizeof(compile::WavetableHandle);
// Per node: its kind and staging byte, and its parameter-row plan.
constexpr std::uint64_t kNodeRecordBytes[2] = {8, sizeof(ParameterRowPlan)};
// The mono voice's own state beside its modular voice: held notes, the
// monophonic configuration and the current note.
constexpr std::uint64_t kMonoStateBytes = sizeof(HeldNotes) + sizeof(MonoConfig) + 32;
// Staged frames of both channels and the per-voice checkpoint flags.
constexpr std::uint64_t kStagedBoxBytes = 256 * 2 * sizeof(float) + 64 * 8 + 64;

// The largest counts accepted: (2^60 - 1) values of 8 bytes and (2^61 - 1) of 4 bytes both stay
// just under 2^63 bytes, so the row size can be multiplied without a check.
constexpr std::uint64_t kMaxBinary64Values = (std::uint64_t{1} << 60) - 1;
constexpr std::uint64_t kMaxBinary32Values = (std::uint64_t{1} << 61) - 1;
// Unlike the two limits above, this count is itself refused.
constexpr std::uint64_t kMaxAssetReferences = std::uint64_t{1} << 59;

SynthesisStorageError layout_error(StorageLayoutError e) { return dsp::SynthesisResourceError(e); }

std::expected<StorageSize, StorageLayoutError> times(StorageSize size, std::uint64_t n) noexcept {
    StorageSize out;
    // Bytes and allocations are both multiplied, and either one overflowing fails the whole
    // product.
    if (__builtin_mul_overflow(size.bytes, n, &out.bytes) ||
        __builtin_mul_overflow(size.allocations, n, &out.allocations)) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    return out;
}

std::uint64_t asset_references(const compile::CompiledPatch& program) noexcept {
    return program.assets.wavetables.size() + program.assets.spectra.size() + program.assets.samples.size();
}

}  // namespace

std::uint64_t planned_voice_count(std::uint64_t requested) noexcept {
    // A request for 0 voices gives 1, and a request for 200 gives 64.
    return std::clamp<std::uint64_t>(requested, 1, 64);
}

bool requires_staged_storage(const compile::CompiledPatch& program) noexcept {
    return std::ranges::any_of(program.nodes, [](const compile::ExecutableNode& node) {
        return node.planned.phase_source_law == PhaseSourceLaw::Moment20;
    });
}

VoiceProgramShape voice_program_shape(const compile::CompiledPatch& program,
                                      std::span<PlannedNodeShape> rows) noexcept {
    // The caller owns the rows and the returned shape only views them, so they must outlive it. If
    // there are fewer rows than nodes, the nodes beyond them are left out.
    const std::size_t count = std::min(rows.size(), program.nodes.size());
    bool wide = false;
    for (std::size_t i = 0; i < count; ++i) {
        const compile::PlannedNode& node = program.nodes[i].planned;
        PlannedNodeShape& row = rows[i];
        // Clearing the row first means that fields set only for some kinds, such as numerics,
        // never keep a value from an earlier use.
        row = PlannedNodeShape{};
        row.kind = node.kind;
        row.binary64 = node.parameter_precision == ParameterPrecision::Binary64;
        row.in_binary64_graph = node.signal_precision == PrecisionLaw::Binary64;
        row.phase_source_law = static_cast<std::uint8_t>(node.phase_source_law);
        // The kind's record says which of the node's numerics settings counts; other kinds leave
        // the field at its default.
        switch (kinds::record(node.kind.code()).wide_law) {
            case kinds::WideLaw::FmNumerics: row.numerics = static_cast<std::uint8_t>(node.fm_numerics); break;
            case kinds::WideLaw::FilterNumerics: row.numerics = static_cast<std::uint8_t>(node.filter_numerics); break;
            case kinds::WideLaw::FunctionNumerics:
                row.numerics = static_cast<std::uint8_t>(node.function_numerics);
                break;
            default: break;
        }
        if (node.kind.code() == NodeKindCode::Granular) {
            // Rounded up to a power of two: a count of 3 gives 192 and so 256, and a kind without
            // a count gives 64.
            row.grain_schedule_capacity = std::bit_ceil(std::uint64_t{64} * node.kind.count().value_or(1));
        }
        if (node.bank) row.resource = static_cast<std::uint16_t>(*node.bank);
        wide = wide || row.in_binary64_graph;
    }
    VoiceProgramShape shape;
    shape.nodes = rows.first(count);
    // One binary64 node is enough to make the shape wide, even when the document's own signal
    // precision is not binary64.
    shape.wide = wide || program.document.signal_precision == PrecisionLaw::Binary64;
    if (shape.wide) {
        // On failure wide_storage stays empty, and the caller asks wide_storage_plan again for the
        // reason. A shape that is wide only because of a node ends here, since that plan goes by
        // the document's precision.
        if (auto storage = wide_storage_plan(program)) shape.wide_storage = *storage;
    }
    shape.monophonic = !program.document.play_mode.is_polyphonic();
    shape.slot_count = program.slot_count;
    shape.largest_input_count = program.max_inputs;
    return shape;
}

RuntimeStorageRecipe plan_runtime_storage(const compile::CompiledPatch& program, std::uint64_t voice_count,
                                          const VoiceLayout& voice_layout, float sample_rate) noexcept {
    RuntimeStorageRecipe recipe;
    const bool mono = std::holds_alternative<MonoVoiceLayout>(voice_layout);
    recipe.voice_layout = voice_layout;
    // A mono layout has one voice whatever count was requested.
    recipe.voice_count = mono ? 1 : planned_voice_count(voice_count);
    recipe.sample_rate = instrument_factory::clean_rate(sample_rate);
    recipe.node_count = program.nodes.size();
    recipe.requires_staged = requires_staged_storage(program);
    // Stores the error and returns the recipe as filled so far. Later fields keep their defaults,
    // so the status must be read before any size is used.
    auto refuse = [&](StorageLayoutError e) {
        recipe.status = std::unexpected(layout_error(e));
        return recipe;
    };
    // This must come before the rows are filled: the local array, like the parameter rows indexed
    // below, has room for kMaxPlannedNodes entries.
    if (program.nodes.size() > kMaxPlannedNodes) return refuse(StorageLayoutError::InvalidShape);

    std::array<PlannedNodeShape, kMaxPlannedNodes> rows{};
    const VoiceProgramShape shape = voice_program_shape(program, rows);
    if (shape.wide && !shape.wide_storage) {
        return refuse(wide_storage_plan(program).error());
    }
    // Voices are planned at the rate that the document's quality setting gives, while the program
    // resources further down use the recipe's own sample rate.
    const float internal_rate = static_cast<float>(voice_transport_rate(recipe.sample_rate, program.document.quality));
    auto voice_plan = VoiceStoragePlan::plan(shape, internal_rate);
    if (!voice_plan) return refuse(voice_plan.error());
    recipe.voice_plan = *voice_plan;

    const bool binary64 = program.document.target_precision == PrecisionLaw::Binary64;
    StorageSize table;
    if (__builtin_mul_overflow(recipe.node_count, kRowHeaderBytes, &table.bytes)) {
        return refuse(StorageLayoutError::CapacityOverflow);
    }
    // One allocation holds the row headers and each row that is not empty adds another. Three
    // nodes with 2, 0 and 4 binary32 parameters need three headers plus 24 bytes, in 3
    // allocations.
    table.allocations = recipe.node_count != 0 ? 1 : 0;
    for (std::size_t i = 0; i < program.nodes.size(); ++i) {
        const compile::PlannedNode& node = program.nodes[i].planned;
        const auto descriptors = parameter_catalog::descriptors(parameter_catalog::key_of(node.kind));
        const std::uint64_t count = node.parameters.size();
        // A node must carry exactly one value for each descriptor in the catalog, as rows are
        // matched by index.
        if (descriptors.size() != count) return refuse(StorageLayoutError::InvalidShape);
        if (count > (binary64 ? kMaxBinary64Values : kMaxBinary32Values)) {
            return refuse(StorageLayoutError::CapacityOverflow);
        }
        const ParameterRowPlan row{binary64 ? ParameterRowWidth::Binary64 : ParameterRowWidth::Binary32, count,
                                   count * (binary64 ? 8u : 4u)};
        recipe.parameter_rows[i] = row;
        if (__builtin_add_overflow(table.bytes, row.bytes, &table.bytes)) {
            return refuse(StorageLayoutError::CapacityOverflow);
        }
        if (count != 0) table.allocations += 1;
    }
    recipe.parameter_tables = table;

    const std::uint64_t assets = asset_references(program);
    if (assets >= kMaxAssetReferences) return refuse(StorageLayoutError::CapacityOverflow);

    recipe.voice_state = mono ? StorageSize::of_record(kMonoStateBytes) : VoicePool::storage_for(recipe.voice_count);
    auto voices = times(recipe.voice_plan.per_voice(), recipe.voice_count);
    if (!voices) return refuse(voices.error());
    recipe.voices = *voices;

    StorageSize records;
    // Each record size stands for an array with one entry per node. times gives the checked byte
    // count, but its allocations are replaced by 1 because the array is a single block. A program
    // without nodes adds no array.
    for (const std::uint64_t bytes : kNodeRecordBytes) {
        auto array = times(StorageSize::of_record(bytes), recipe.node_count);
        if (!array) return refuse(array.error());
        if (recipe.node_count == 0) continue;
        auto sum = StorageSize::sum({records, StorageSize{array->bytes, 1}});
        if (!sum) return refuse(sum.error());
        records = *sum;
    }
    recipe.node_records = records;

    // The parameter tables are counted twice in the mutable share.
    auto tables = times(table, 2);
    // The references are multiplied with 0 allocations, as they share one block; that block is
    // added below only when there are assets.
    auto references = times(StorageSize{kAssetReferenceBytes, 0}, assets);
    if (!tables) return refuse(tables.error());
    if (!references) return refuse(references.error());
    if (assets != 0) references->allocations = 1;
    auto mutable_share = StorageSize::sum({recipe.voices, recipe.voice_state, *tables, *references, records});
    if (!mutable_share) return refuse(mutable_share.error());
    recipe.mutable_share = *mutable_share;

    // The staged share is the whole mutable share again plus the staged box. It is worked out for
    // every recipe but enters the total only when requires_staged is set.
    auto staged = StorageSize::sum({recipe.mutable_share, StorageSize::of_record(kStagedBoxBytes)});
    if (!staged) return refuse(staged.error());
    recipe.staged_share = *staged;

    const auto resources = plan_program_resources(program, recipe.sample_rate);
    if (!resources) {
        // Too many nodes or banks is a matter of shape; any other refusal is reported as overflow.
        return refuse(resources.error() == ResourcePlanRefusal::TooManyNodesOrBanks
                          ? StorageLayoutError::InvalidShape
                          : StorageLayoutError::CapacityOverflow);
    }
    recipe.node_resources = resources->total();

    // With staging the total holds the mutable share twice, once by itself and once inside the
    // staged share. Node resources are counted once either way.
    const StorageSize staged_part = recipe.requires_staged ? recipe.staged_share : StorageSize{};
    auto total = StorageSize::sum({recipe.mutable_share, staged_part, recipe.node_resources});
    if (!total) return refuse(total.error());
    recipe.total = *total;
    return recipe;
}

std::vector<ParameterValueTable> build_parameter_rows(const RuntimeStorageRecipe& recipe,
                                                      const compile::CompiledPatch& program, std::size_t node_count) {
    // Every row read below must have been planned for this very program. A refused recipe may have
    // stopped before filling its rows, so only one with a good status belongs here.
    check(recipe.node_count == node_count && program.nodes.size() == node_count && node_count <= kMaxPlannedNodes,
          "parameter rows follow the storage recipe");
    std::vector<ParameterValueTable> rows;
    rows.reserve(node_count);
    for (std::size_t i = 0; i < node_count; ++i) {
        const ParameterRowPlan& plan = *recipe.parameter_rows[i];
        const MapPrecision precision =
            plan.width == ParameterRowWidth::Binary64 ? MapPrecision::Binary64 : MapPrecision::Binary32;
        // The program's values are laid out again at the planned width, so the tables match the
        // sizes counted in the recipe.
        rows.push_back(ParameterValueTable::relayout(program.nodes[i].planned.parameters,
                                                     {precision, static_cast<std::size_t>(plan.count)}));
    }
    return rows;
}

}  // namespace orrin::synth
