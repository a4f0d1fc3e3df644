// What one call of the panel route reads: the rate-bound geometry, the
// validated control channels, the settings and the prepared per-source
// tables (harmonic records and reader views, per level and frame), and the
// three-way answer of the panel's readers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/dsp/periodic/entry/table.hpp"
#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/integration_error.hpp"
#include "orrin/synth/phase_reconstruction/panel/lanes.hpp"
#include "orrin/synth/phase_reconstruction/records.hpp"
#include "orrin/synth/phase_reconstruction/taylor/batch.hpp"
#include "orrin/synth/wavetable/reconstruction/inspection/views.hpp"
#include "orrin/synth/wavetable/reconstruction/mixture/geometry.hpp"

namespace orrin::synth {

// Per level and frame (level outer), as the reconstruction tables lay them out.
struct MixtureSourceTables {
    std::uint64_t levels = 0;
    std::uint64_t frames = 0;
    std::span<const HarmonicSource> sources;  // levels x frames
    std::span<const ReaderView> views;        // levels x frames, or empty
    std::span<const ReaderRecord> records;    // levels x frames, or empty

    // Null outside the table.
    const HarmonicSource* source(std::uint64_t level, std::uint64_t frame) const noexcept;
    std::optional<ReaderView> view(std::uint64_t level, std::uint64_t frame) const noexcept;
    const ReaderRecord* record(std::uint64_t level, std::uint64_t frame) const noexcept;
};

// The tables prepared with the geometry's template; empty when the template
// was built without them.
MixtureSourceTables source_tables(const MixtureGeometry& geometry) noexcept;
MixtureSourceTables source_tables(const MixtureGeometry&& geometry) = delete;

// The record the control validation builds for the cell loop.
struct MixtureControls {
    const MixtureGeometry* geometry = nullptr;
    const ControlChannels* channels = nullptr;
    PhaseMixtureSettings settings;
    MixtureSourceTables tables;
};

// A source's reader view; none unless the geometry's rate is positive and
// finite and the level and frame exist.
std::optional<ReaderView> reader_view(const MixtureControls& controls, std::uint64_t level,
                                      std::uint64_t frame) noexcept;

// Declined (the panel goes on), completed with eight lanes, or failed.
struct PanelOutcome {
    enum class Kind : std::uint8_t { Declined, Completed, Failed };
    Kind kind = Kind::Declined;
    Lanes lanes{};
    PhaseMixtureFailure failure = PhaseMixtureFailure::WorkBudgetExceeded;

    static PanelOutcome declined() noexcept { return {}; }
    static PanelOutcome completed(const Lanes& l) noexcept { return {Kind::Completed, l, {}}; }
    static PanelOutcome failed(PhaseMixtureFailure f) noexcept { return {Kind::Failed, {}, f}; }
};

// counter += by, unless that passes 2^32 - 1: then the counter stays at the
// maximum and the answer is false (the work budget is spent).
bool guarded_add(std::uint32_t& counter, std::uint64_t by) noexcept;
// counter += by, stopping at 2^32 - 1.
void saturating_add(std::uint32_t& counter, std::uint64_t by) noexcept;

}  // namespace orrin::synth
