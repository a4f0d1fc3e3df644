#include "orrin/synth/modular/nodes/mseg/node.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// Two segments by default: 100 ms up to 1, 100 ms down to 0.
std::vector<double> parameters(std::vector<std::array<double, 3>> segments) {
    std::vector<double> p = {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, double(segments.size()), 1.0, 2.0, 0.5};
    for (const auto& s : segments) p.insert(p.end(), s.begin(), s.end());
    return p;
}

struct Node {
    NativeFunctionState state;
    std::vector<double> p;
    std::vector<double> in = std::vector<double>(5, 0.0);
    std::vector<double> out = std::vector<double>(kFunctionOutputs, 0.0);

    explicit Node(std::vector<double> params)
        : state(function_generator_new_binary64((params.size() - kFunctionFirstSegment) / 3, params, 48000.0f)),
          p(std::move(params)) {}
    const std::vector<double>& step() {
        function_generator_step(state, in, p, out, 48000.0f);
        return out;
    }
};

TEST(FunctionGenerator, OutputsFollowTheEngine) {
    Node n(parameters({{100.0, 1.0, 0.0}, {100.0, 0.0, 0.0}}));
    EXPECT_EQ(n.step()[3], 0.0);  // idle: no segment
    n.in[0] = 1.0;
    n.step();
    EXPECT_EQ(n.out[3], 1.0);
    EXPECT_EQ(n.out[4], 1.0);
    for (int i = 0; i < 2399; ++i) n.step();
    EXPECT_NEAR(n.out[1], 0.5, 1e-3);
    EXPECT_EQ(n.out[0], 2.0 * n.out[1] + 0.5);
    EXPECT_NEAR(n.out[2], 0.5, 1e-3);
    for (int i = 0; i < 2400 * 3 && n.out[7] == 0.0; ++i) n.step();
    EXPECT_EQ(n.out[7], 1.0);
    EXPECT_EQ(n.out[3], 0.0);
    EXPECT_EQ(n.out[2], 1.0);
}

TEST(FunctionGenerator, EditingTheRunningSegmentRetimesItAtOnce) {
    Node n(parameters({{100.0, 1.0, 0.0}, {100.0, 0.0, 0.0}}));
    n.in[0] = 1.0;
    for (int i = 0; i < 10; ++i) n.step();
    n.p[kFunctionFirstSegment] = 1.0;  // 48 samples in all, 10 already run
    int until_end = 0;
    while (n.step()[5] == 0.0 && until_end < 1000) ++until_end;
    EXPECT_NEAR(until_end, 38, 1);
}

TEST(FunctionGenerator, ZeroTimeLoopBlocksUntilAnEdit) {
    std::vector<double> p = parameters({{0.0, 1.0, 0.0}, {0.0, -1.0, 0.0}});
    p[2] = 2.0;  // loop always
    p[4] = 1.0;  // over both segments
    Node n(p);
    n.in[1] = 1.0;
    n.step();
    n.step();
    EXPECT_EQ(n.out[8], 1.0);
    EXPECT_EQ(n.out[4], 1.0);
    EXPECT_EQ(n.out[2], 0.0);
    n.p[kFunctionFirstSegment + 3] = 10.0;
    n.step();
    EXPECT_EQ(n.out[8], 0.0);
}

TEST(FunctionGenerator, StartsFromTheInitialOrThePresentLevel) {
    std::vector<double> p = parameters({{100.0, 1.0, 0.0}});
    p[0] = -1.0;
    Node from_initial(p);
    p[7] = 0.0;
    Node from_present(p);
    for (Node* n : {&from_initial, &from_present}) {
        function_generator_start(n->state);
        for (int i = 0; i < 2400; ++i) n->step();
        function_generator_start(n->state);
        n->step();
    }
    EXPECT_LT(from_initial.out[1], -0.99);
    EXPECT_GT(from_present.out[1], -0.01);
}

TEST(FunctionGenerator, Binary32FormStepsWithoutAllocating) {
    std::vector<float> p = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, NAN, 20.0f, 20.0f};
    FunctionState s = function_generator_new(1, p, 48000.0f);
    std::vector<float> in = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, out(kFunctionOutputs);
    testing::AllocationGuard guard;
    for (int i = 0; i < 4900; ++i) function_generator_step(s, in, p, out, 48000.0f);
    EXPECT_EQ(guard.counts().allocations, 0u);
    // NaN duration is 100 ms, the target 20 is kept, curvature 20 is 8.
    EXPECT_EQ(s.engine.phase(), MsegPhase::Finished);
    EXPECT_EQ(out[1], 20.0f);
}

TEST(FunctionGenerator, CurvePointsAreFiniteInsideTheRange) {
    struct Case {
        double t, c;
        bool finite;
    };
    for (const Case& c : {Case{0.5, 0.0, true}, Case{1.5, 1.0, false}, Case{0.5, 8.0, true}, Case{0.5, -8.0, true},
                          Case{0.5, 8.5, false}, Case{NAN, 1.0, false}, Case{0.0, 3.0, true}, Case{1e-300, 8.0, true}}) {
        EXPECT_EQ(exponential_curve_is_finite(c.t, c.c), c.finite) << c.t << " " << c.c;
    }
}

}  // namespace
}  // namespace orrin::synth
