/*
 * Gives bounds-checked access to the source tables of a mixture and supplies the counter
 * arithmetic for work budgets. source_tables gathers the tables from a geometry, and reader_view
 * goes through them only after checking the geometry and its rate.
 */
#include "orrin/synth/phase_reconstruction/panel/context.hpp"

#include <cmath>
#include <limits>

namespace orrin::synth {

namespace {
constexpr std::uint64_t kCounterMax = std::numeric_limits<std::uint32_t>::max();
}

// Entries are stored level by level: with 100 frames, level 2 and frame 5 give index 205. The
// separate frame test matters because frame 105 of level 1 would otherwise read that same entry.
const HarmonicSource* MixtureSourceTables::source(std::uint64_t level, std::uint64_t frame) const noexcept {
    if (level >= levels || frame >= frames || level * frames + frame >= sources.size()) return nullptr;
    return &sources[level * frames + frame];
}

std::optional<ReaderView> MixtureSourceTables::view(std::uint64_t level, std::uint64_t frame) const noexcept {
    if (level >= levels || frame >= frames || level * frames + frame >= views.size()) return std::nullopt;
    return views[level * frames + frame];
}

const ReaderRecord* MixtureSourceTables::record(std::uint64_t level, std::uint64_t frame) const noexcept {
    if (level >= levels || frame >= frames || level * frames + frame >= records.size()) return nullptr;
    return &records[level * frames + frame];
}

MixtureSourceTables source_tables(const MixtureGeometry& geometry) noexcept {
    const auto& tables = geometry.mixture_template().tables;
    if (!tables) return {};
    const ReconstructionTables& t = **tables;
    return {t.level_count(), t.frame_count(), t.sources(), t.views(), t.records()};
}

std::optional<ReaderView> reader_view(const MixtureControls& controls, std::uint64_t level,
                                      std::uint64_t frame) noexcept {
    if (controls.geometry == nullptr) return std::nullopt;
    const double rate = controls.geometry->rate();
    // The negated comparison also covers zero and negative rates.
    if (!std::isfinite(rate) || !(rate > 0.0)) return std::nullopt;
    return controls.tables.view(level, frame);
}

bool guarded_add(std::uint32_t& counter, std::uint64_t by) noexcept {
    const std::uint64_t sum = counter + by;
    // The test on by is needed because the 64-bit sum can wrap: counter 5 plus 2^64 - 1 gives 4,
    // which would pass the second test. On overflow the counter stays at its maximum.
    if (by > kCounterMax || sum > kCounterMax) {
        counter = static_cast<std::uint32_t>(kCounterMax);
        return false;
    }
    counter = static_cast<std::uint32_t>(sum);
    return true;
}

void saturating_add(std::uint32_t& counter, std::uint64_t by) noexcept { (void)guarded_add(counter, by); }

}  // namespace orrin::synth
