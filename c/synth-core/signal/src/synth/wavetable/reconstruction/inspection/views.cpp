/*
 * Looks up a table's pieces by level and frame, and evaluates one channel over a cell window,
 * returning nullopt when the request cannot be met.
 */
#include "orrin/synth/wavetable/reconstruction/inspection/views.hpp"

#include <cmath>

namespace orrin::synth {

std::optional<ReaderView> reader_view(const MixtureGeometry& geometry, std::uint64_t level,
                                      std::uint64_t frame) noexcept {
    const double rate = geometry.rate();
    // The rate does not affect the view, but a geometry without a positive finite rate is treated
    // as not bound and yields nothing.
    if (!(std::isfinite(rate) && rate > 0.0)) return std::nullopt;
    const auto& frames = geometry.mixture_template().frames;
    if (!frames) return std::nullopt;
    const auto levels = (*frames)->levels();
    if (level >= levels.size()) return std::nullopt;
    const auto& tables = levels[level].tables;
    if (frame >= tables.size()) return std::nullopt;
    return ReaderView{tables[frame].pieces()};
}

std::optional<Enclosure> amplitude_window(const ChannelPolynomials& channels,
                                          std::span<TableCell, kValueRowCells> value_row) noexcept {
    const auto window = cell_window(0, 0.0, 1.0);
    if (!window) return std::nullopt;
    const ChannelPolynomial& amplitude = channels.channels[1];
    const ChannelView view(amplitude.coefficients(), value_row, TableShape::ValueRow, amplitude.degree);
    const Enclosure value = enclosure_product(view.value_at(*window), Enclosure{1.0, 1.0});
    // An infinite or NaN end counts as no window, so a returned enclosure has two finite ends.
    if (!(std::isfinite(value.lower) && std::isfinite(value.upper))) return std::nullopt;
    return value;
}

}  // namespace orrin::synth
