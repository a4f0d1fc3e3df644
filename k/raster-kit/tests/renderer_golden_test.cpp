// Every golden drawing of the GUI core, the kit and the data kit drawn by the
// renderer at every level this machine runs, as it is and with the channel
// swap.
#include <gtest/gtest.h>

#include "levels.hpp"
#include "orrin/raster/testing/frames.hpp"
#include "orrin/ulvar/data_kit/testing/drawings.hpp"
#include "orrin/ulvar/gui/testing/scenes.hpp"
#include "orrin/ulvar/kit/testing/drawings.hpp"

namespace orrin::raster {
namespace {

namespace ref = ulvar::gui::testing;

std::vector<ref::Drawing> every_drawing() {
    std::vector<ref::Drawing> out = ref::gui_drawings();
    for (auto& d : ulvar::kit::testing::kit_drawings()) out.push_back(std::move(d));
    for (auto& d : ulvar::data_kit::testing::node_graph_drawings()) out.push_back(std::move(d));
    return out;
}

TEST(RendererGoldens, EveryDrawingEqualsItsGoldenAtEveryLevelAndWithTheSwap) {
    const std::vector<ref::Drawing> drawings = every_drawing();
    ASSERT_GE(drawings.size(), 58u);
    for (const ref::Drawing& d : drawings) {
        for (SimdLevel level : runnable_levels()) {
            for (bool swap : {false, true}) {
                EXPECT_EQ(testing::check_raster(d, level, swap), "")
                    << d.name << " at " << simd_level_name(level) << (swap ? " with the channel swap" : "");
            }
        }
    }
}

}  // namespace
}  // namespace orrin::raster
