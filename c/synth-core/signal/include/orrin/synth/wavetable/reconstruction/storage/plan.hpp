// Reconstruction storage of a wavetable: per band-limited level, one densely
// sampled periodic table of every frame (bin 0 removed, harmonics up to the
// level's limit), planned against the synthesis budget before anything is
// built. Built once on the compiling thread and shared read-only.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/dsp/periodic/entry/table.hpp"
#include "orrin/fft/prepared/fft.hpp"
#include "orrin/synth/modular/patch/assets.hpp"
#include "orrin/synth/wavetable/bank.hpp"
#include "orrin/synth/wavetable/shape_error.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orrin::synth {

// One level, richest first.
struct StorageLevelPlan {
    std::uint64_t frames = 0;             // F
    std::uint64_t handle_list_bytes = 0;  // 16 F
    std::uint64_t table_length = 0;       // N = 32 (H + 1)
    std::uint64_t table_bytes = 0;        // 64 N
    std::uint64_t highest_harmonic = 0;   // H
    std::uint64_t transform_size = 0;     // N
    friend bool operator==(const StorageLevelPlan&, const StorageLevelPlan&) = default;
};

struct ReconstructionStoragePlan {
    std::vector<StorageLevelPlan> levels;
    const WavetableSpec* spec = nullptr;
    std::uint64_t level_count = 0;
    std::uint64_t level_list_bytes = 0;  // 24 L
    std::uint64_t total_bytes = 0;
    std::uint64_t total_allocations = 0;
};

struct ReconstructionLevel {
    std::vector<dsp::PeriodicTable> tables;  // one per frame, in frame order
    std::uint64_t highest_harmonic = 0;
};

// The forward spectrum of one source frame (unscaled), split real/imaginary.
struct SourceSpectrum {
    std::vector<double> re;
    std::vector<double> im;
};

class ReconstructionStorage;
using ReconstructionStorageHandle = dsp::SharedHandle<ReconstructionStorage>;

class ReconstructionStorage {
public:
    // Validates the wavetable alone (any refusal is InvalidShape) and plans its levels.
    static Result<ReconstructionStoragePlan, ConstructionShapeError> plan(const WavetableSpec& spec);

    // A present lease must hold exactly the plan's totals (else the process
    // stops); no lease is allowed.
    static ReconstructionStorageHandle build(const ReconstructionStoragePlan& plan,
                                             std::optional<dsp::SynthesisReservation> lease);

    std::span<const ReconstructionLevel> levels() const noexcept { return levels_; }
    std::uint32_t id() const noexcept { return id_; }
    // 2 with AVX2 and AVX-512F, 1 with AVX, else 0.
    std::uint8_t mode() const noexcept { return mode_; }
    const std::optional<dsp::SynthesisReservation>& lease() const noexcept { return lease_; }

    ReconstructionStorage(ReconstructionStorage&&) noexcept = default;

private:
    ReconstructionStorage() = default;
    // First, so that it goes last: the tables are freed before their cost
    // returns to the budget.
    std::optional<dsp::SynthesisReservation> lease_;
    std::vector<ReconstructionLevel> levels_;
    std::uint32_t id_ = 0;
    std::uint8_t mode_ = 0;
};

// The periodic tables of one level from the source spectra of size S (the
// level's transform has size N).
std::vector<dsp::PeriodicTable> build_level_tables(const StorageLevelPlan& level,
                                                   std::span<const SourceSpectrum> spectra,
                                                   const fft::PreparedFft<double>& transform);

// The storage of one wavetable built without a lease: the wavetable must pass
// the bank checks on its own (their refusal is returned); a validated
// wavetable whose storage then cannot be planned stops the process.
Result<ReconstructionStorageHandle, WavetableError> prepare_reconstruction(const WavetableSpec& spec);

// The complete reconstruction plan of one wavetable: storage, harmonic records,
// frame references and moment trees, with grand totals.
struct ReconstructionPlan {
    ReconstructionStoragePlan storage;
    dsp::StorageSize records;         // harmonic records with their coefficient pairs
    dsp::StorageSize record_scratch;  // 384 bytes per harmonic of the richest level
    dsp::StorageSize frame_references;
    dsp::StorageSize moment_trees;
    std::uint64_t total_bytes = 0;
    std::uint64_t total_allocations = 0;

    static Result<ReconstructionPlan, ConstructionShapeError> plan(const WavetableSpec& spec);
};

}  // namespace orrin::synth
