// Reader views of a rate-bound geometry and the block's amplitude window.
#include "orrin/synth/wavetable/reconstruction/inspection/views.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "orrin/synth/wavetable/reconstruction/reads/enclosure.hpp"

namespace orrin::synth {
namespace {

// Builds a template by hand from two frames and binds it to 48000 Hz. With attach false the
// template keeps its harmonic list and frame count but has no stored tables behind them.
MixtureGeometry geometry_with_frames(bool attach) {
    WavetableSpec spec{3, {}};
    for (std::size_t f = 0; f < 2; ++f) {
        std::vector<float> frame(256);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // The factor f + 1 makes frame 0 harmonic 1 and frame 1 harmonic 2, so the two frames
            // have different content.
            frame[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i * (f + 1)) / 256.0));
        }
        spec.frames.push_back(std::move(frame));
    }
    const auto plan = ReconstructionStorage::plan(spec);
    EXPECT_TRUE(plan);
    MixtureTemplate t;
    for (const StorageLevelPlan& level : plan->levels) t.highest_harmonics.push_back(level.highest_harmonic);
    // One factor per level, so the list must be as long as the list of highest harmonics.
    t.crossfade_error_factors.assign(t.highest_harmonics.size(), 0.5);
    t.frame_count = 2;
    if (attach) attach_template_frames(t, ReconstructionStorage::build(*plan, std::nullopt));
    auto binding = bind_template_rate(MixtureTemplateHandle(std::nullopt, std::move(t)), 48000.0);
    EXPECT_TRUE(binding);
    auto geometry = bind_rate_geometry(std::move(*binding), std::nullopt);
    EXPECT_TRUE(geometry);
    return std::move(*geometry);
}

TEST(ReaderViews, EveryLevelAndFrameHasItsTableAndNothingElse) {
    const MixtureGeometry g = geometry_with_frames(true);
    const auto& levels = (*g.mixture_template().frames)->levels();
    ASSERT_EQ(levels.size(), 7u);
    for (std::uint64_t level = 0; level < 7; ++level) {
        for (std::uint64_t frame = 0; frame < 2; ++frame) {
            const auto view = reader_view(g, level, frame);
            ASSERT_TRUE(view) << level << " " << frame;
            EXPECT_EQ(view->cells.data(), levels[level].tables[frame].pieces().data());
            // A population count of 1 means that the size is a power of two.
            EXPECT_EQ(std::popcount(view->size()), 1);
        }
    }
    EXPECT_EQ(reader_view(g, 0, 0)->size(), 4096u);
    EXPECT_EQ(reader_view(g, 6, 1)->size(), 64u);
    EXPECT_FALSE(reader_view(g, 7, 0));
    EXPECT_FALSE(reader_view(g, 0, 2));
    // The indices are valid here; the view is refused because no frames were attached.
    EXPECT_FALSE(reader_view(geometry_with_frames(false), 0, 0));
}

ChannelPolynomials amplitude(Enclosure c0, Enclosure c1) {
    ChannelPolynomials channels;
    channels.channels[1].cells[0] = c0;
    channels.channels[1].cells[1] = c1;
    // The degree has to match the cells: a zero slope makes a constant polynomial of degree 0,
    // otherwise cell 1 counts too.
    channels.channels[1].degree = c1 == Enclosure{0.0, 0.0} ? 0 : 1;
    return channels;
}

TEST(AmplitudeWindow, EnclosesTheFirstCellOfTheBlock) {
    std::array<TableCell, kValueRowCells> row{};
    // 0.5 + t over the first cell, centred block time [-1/2, -1/2 + 1/32].
    const auto rising = amplitude_window(amplitude({0.5, 0.5}, {1.0, 1.0}), row);
    ASSERT_TRUE(rising);
    // At t = -1/2 the value is 0 and at -1/2 + 1/32 it is 0.03125. The window must contain both
    // ends, and the width check allows just 0.00005 of slack.
    EXPECT_LE(rising->lower, 0.0);
    EXPECT_GE(rising->upper, 0.03125);
    EXPECT_LT(rising->upper - rising->lower, 0.0313);
    // Cleared before each call, so that no cells from the previous window can influence the next.
    row = {};
    const auto silent = amplitude_window(amplitude({0.0, 0.0}, {0.0, 0.0}), row);
    ASSERT_TRUE(silent);
    EXPECT_EQ(*silent, (Enclosure{0.0, 0.0}));
    row = {};
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite coefficient has no finite window, so the result is empty.
    EXPECT_FALSE(amplitude_window(amplitude({0.5, inf}, {1.0, 1.0}), row));
}

}  // namespace
}  // namespace orrin::synth
