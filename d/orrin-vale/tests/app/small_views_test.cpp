// The tempo plot's handle filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "orrin/vale/views/workbench/small_views.hpp"

namespace orrin::vale::views {
namespace {

TEST(TempoHandles, AboutAThousandOverALongMap) {
    EXPECT_EQ(tempo_handle_step(0), 1u);
    EXPECT_EQ(tempo_handle_step(1024), 1u);
    EXPECT_EQ(tempo_handle_step(1025), 2u);
    // With 3000 points the step is 3, so the multiples 0, 3, ... 2997 give 1000 handles. Both 1001
    // and the last index, 2999, leave a remainder of 2 and come on top, which makes 1002.
    const std::size_t count = 3000, step = tempo_handle_step(count);
    ASSERT_EQ(step, 3u);
    std::vector<std::size_t> handles;
    for (std::size_t i = 0; i < count; ++i) {
        if (tempo_handle_filter(step, 1001, count, i)) handles.push_back(i);
    }
    EXPECT_EQ(handles.size(), 1000u + 2u);
    EXPECT_EQ(handles[0], 0u);
    EXPECT_EQ(handles[1], 3u);
    EXPECT_NE(std::ranges::find(handles, 1001u), handles.end());
    EXPECT_EQ(handles.back(), 2999u);
    // With no index in the second argument, 1000 is neither a multiple of 3 nor the last point.
    EXPECT_FALSE(tempo_handle_filter(step, std::nullopt, count, 1000));
}

}  // namespace
}  // namespace orrin::vale::views
