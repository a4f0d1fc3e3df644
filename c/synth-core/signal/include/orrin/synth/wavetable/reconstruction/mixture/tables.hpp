// The prepared tables the phase integrator reads from a built reconstruction:
// per level and frame (level outer) the harmonic record of the band-limited
// series, the reader view (the level table's degree-7 cells) and the reader
// record (the moment tree over those cells), plus one shared derivative
// factor table. Built once on the compiling thread; immutable afterwards.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/dsp/periodic/harmonic/certificate.hpp"
#include "orrin/dsp/periodic/moment_tree/tree.hpp"
#include "orrin/synth/phase_reconstruction/taylor/batch.hpp"
#include "orrin/synth/wavetable/reconstruction/storage/plan.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orrin::synth {

enum class ReconstructionPreparationError : std::uint8_t {
    InvalidRate = 0,
    UnsupportedArithmetic = 1,
    HarmonicPreparation = 2,
    TaylorPreparation = 3,
    ReaderPreparation = 4,
    Nonfinite = 5,
    Bounds = 6,
};

// The variant name ("Nonfinite").
std::string message(ReconstructionPreparationError error);

// A source's waveform as n degree-7 table cells, n a power of two.
struct ReaderView {
    std::span<const dsp::TablePiece> cells;  // power-basis coefficients c0..c7 per table cell
    std::uint64_t size() const noexcept { return cells.size(); }
};

struct ReaderRecord {
    dsp::MomentTree tree;
};

// What the readers and the Taylor stages need of one source besides its
// record: the certificate's error terms.
struct SourceErrors {
    double table_error = 0.0;   // table polynomial against the series (reader error)
    double sample_error = 0.0;  // series against the table's own samples (base error)
    double magnitude = 0.0;     // bound of |series| over the cycle
};

class ReconstructionTables {
public:
    std::uint64_t level_count() const noexcept { return levels_; }
    std::uint64_t frame_count() const noexcept { return frames_; }
    // Level outer, frame inner.
    std::span<const HarmonicSource> sources() const noexcept { return sources_; }
    std::span<const ReaderView> views() const noexcept { return views_; }
    std::span<const SourceErrors> errors() const noexcept { return errors_; }
    std::span<const ReaderRecord> records() const noexcept { return records_; }
    // Null outside the tables.
    const HarmonicSource* source(std::uint64_t level, std::uint64_t frame) const noexcept;
    const ReaderRecord* reader_record(std::uint64_t level, std::uint64_t frame) const noexcept;
    const DerivativeFactorTable& factors() const noexcept { return *factors_; }
    const ReconstructionStorageHandle& storage() const noexcept { return storage_; }

    // HarmonicPreparation when a level table has no harmonic certificate,
    // TaylorPreparation when a record's bounds are not finite,
    // ReaderPreparation when a moment tree cannot be certified.
    static Result<ReconstructionTables, ReconstructionPreparationError> build(ReconstructionStorageHandle storage);

    ReconstructionTables(ReconstructionTables&&) noexcept = default;

private:
    explicit ReconstructionTables(ReconstructionStorageHandle storage) noexcept : storage_(std::move(storage)) {}
    ReconstructionStorageHandle storage_;
    std::unique_ptr<DerivativeFactorTable> factors_;  // fixed address: every record points to it
    std::vector<std::vector<dsp::HarmonicCoefficient>> coefficients_;
    std::vector<HarmonicSource> sources_;
    std::vector<ReaderView> views_;
    std::vector<ReaderRecord> records_;
    std::vector<SourceErrors> errors_;
    std::uint64_t levels_ = 0;
    std::uint64_t frames_ = 0;
};

using ReconstructionTablesHandle = dsp::SharedHandle<ReconstructionTables>;

// The a-priori bounds B_0..B_24 of the Taylor coefficients of
// sum_k 2 Re(c_k e^(2 pi i k d)) in the phase deviation d (turns):
// B_j >= sum_k 2 (|Re c_k| + |Im c_k|) (2 pi k)^j / j!, rounded upwards.
std::array<double, kTaylorOrders> harmonic_taylor_bounds(std::span<const dsp::HarmonicCoefficient> coefficients,
                                                         dsp::RoundedInterval two_pi) noexcept;

}  // namespace orrin::synth
