#include "orrin/service/signals/sources.hpp"

#include <gtest/gtest.h>

#include "live_output.hpp"

namespace orrin::service {
namespace {

using namespace testing;

// Each track's list names the program it runs, the new one once a
// replacement committed.
TEST(SignalSources, OneListPerTrackWithTheProgramItRuns) {
    LiveOutput live;
    const CompiledPatchHandle first = compiled(oscillators());
    ASSERT_NO_FATAL_FAILURE(live.open(first, gains(1), 2));
    const auto expect_programs = [&](const CompiledPatchHandle& program) {
        const auto lists = signal_sources(live.output->renderer.engine());
        ASSERT_EQ(lists.size(), 2u);
        for (const auto& list : lists) {
            ASSERT_EQ(list.size(), 1u);
            ASSERT_TRUE(list[0].program.has_value());
            EXPECT_TRUE(list[0].program->same_block(program));
            EXPECT_EQ(list[0].voices, 4u);
        }
    };
    ASSERT_NO_FATAL_FAILURE(expect_programs(first));

    // 129 values on two tracks are too many for one batch: a new graph.
    const CompiledPatchHandle edited = compiled(oscillators(129));
    PlaybackGraph graph = live.graph(design(first, gains(1), 1), {0, 1});
    ASSERT_TRUE(std::holds_alternative<graph_outcome::Applied>(graph.apply_update(design(edited, gains(1), 2))));
    for (int i = 0; i < 4; ++i) {
        live.play();
        ASSERT_TRUE(graph.poll());
    }
    ASSERT_EQ(live.replacement->generation(1), 1u);
    ASSERT_NO_FATAL_FAILURE(expect_programs(edited));
}

}  // namespace
}  // namespace orrin::service
