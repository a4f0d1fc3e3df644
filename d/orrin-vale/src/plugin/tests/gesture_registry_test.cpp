// The gesture registry on its own, and the value check of a host gesture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "controller_fixture.hpp"
#include "orrin/plugin/controller/host_gestures.hpp"

namespace orrin::plugin::controller {
namespace {

using synth_host::BindingLaw;
using synth_host::HostTarget;
using testing::HandlerCall;
using Kind = HandlerCall::Kind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs check_gesture_value over laws of both precisions and of real and whole-number domains. An
// admitted value must come back exactly as the law's own normalize gives it, and the refusals in
// the table share one message, whether the cause is NaN, range or a fraction.
TEST(GestureValue, EachDomainAdmitsOnlyItsValues) {
    const synth::ParameterDescriptor ranged{
        "level", -1.0f, 0.1f, 0.0f, 0.0f, {}, synth::ParameterUnit::Plain, synth::ParameterScale::Linear};
    synth::ParameterDescriptor stepped = ranged;
    stepped.minimum = 0.0f;
    stepped.maximum = 8.0f;
    stepped.scale = synth::ParameterScale::Discrete;
    fx::EffectParameterDescriptor real;
    real.minimum = -24.0;
    real.maximum = 24.0;
    fx::EffectParameterDescriptor whole = real;
    whole.integer = true;
    const BindingLaw macro = BindingLaw::macro(synth::MapPrecision::Binary64);
    const BindingLaw parameter = BindingLaw::module_parameter(ranged, synth::MapPrecision::Binary32);
    const BindingLaw parameter_steps = BindingLaw::module_parameter(stepped, synth::MapPrecision::Binary64);
    const BindingLaw effect = BindingLaw::output_effect(real);
    const BindingLaw effect_steps = BindingLaw::output_effect(whole);
    // Widening 0.1f gives about 0.1000000015, and nextafter takes one binary64 step past that.
    // Narrowed first, the value would equal the maximum and pass, so the case holds only while the
    // range is checked in binary64.
    const double above_max = std::nextafter(static_cast<double>(0.1f), 1.0);  // rounds to the binary32 maximum
    struct Case {
        const char* name;
        const BindingLaw& law;
        double plain;
        bool admitted;
    };
    // Plain 0.1 lies just under the widened maximum of about 0.1000000015 and is admitted, while
    // 1e39 exceeds the largest finite binary32 value, about 3.4e38. The whole-number laws refuse
    // 2.5 at either precision; the real law takes the same 2.5.
    const Case cases[] = {
        {"NaN", macro, kNaN, false},
        {"infinity", effect, kInf, false},
        {"minus infinity", parameter, -kInf, false},
        {"normalized 0", macro, 0.0, true},
        {"normalized 1", macro, 1.0, true},
        {"normalized above 1", macro, 1.0000001, false},
        {"normalized below 0", macro, -0.0000001, false},
        {"integer 2.5", effect_steps, 2.5, false},
        {"integer 3", effect_steps, 3.0, true},
        {"real 2.5", effect, 2.5, true},
        {"real past its maximum", effect, 24.000001, false},
        {"binary32 0.1 below its widened maximum", parameter, 0.1, true},
        {"binary32 value above its widened maximum", parameter, above_max, false},
        {"binary32 past binary32's range", parameter, 1e39, false},
        {"binary32 integer 2.5", parameter_steps, 2.5, false},
        {"binary32 integer 8", parameter_steps, 8.0, true},
    };
    for (const Case& c : cases) {
        const auto checked = check_gesture_value(c.law, c.plain);
        EXPECT_EQ(checked.has_value(), c.admitted) << c.name;
        if (checked) {
            EXPECT_EQ(*checked, c.law.normalize(c.plain)) << c.name;
        } else {
            EXPECT_EQ(message(checked.error()), "physical parameter is outside its descriptor domain") << c.name;
        }
    }
    // A global control's own law decides, with its binary32 rounding.
    const synth::ControlLaw& attack = synth::ControlLaw::of(synth::GlobalControl::Attack);
    const BindingLaw global = BindingLaw::global(attack);
    EXPECT_TRUE(check_gesture_value(global, attack.minimum));
    // Doubling and adding one lands above any maximum greater than -1, so the case does not depend
    // on the exact range.
    EXPECT_FALSE(check_gesture_value(global, attack.maximum * 2 + 1));
}

// Members are destroyed in reverse order, so the handler outlives the controller and the registry,
// which may still hold references to it. A failed assertion in SetUp keeps the test body from
// running.
struct Registry : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(held.ec->initialize(nullptr), host::kResultOk);
        ASSERT_TRUE(registry.record_gesture_thread());
    }
    // The static_cast picks the interface subobject of the recorder; the reinterpret_cast then
    // views that address through the other declaration of the interface, which works only while
    // both have the same binary layout.
    HandlerRef handler_ref() {
        return HandlerRef::retain(
            reinterpret_cast<vst::IComponentHandler*>(static_cast<host::IComponentHandler*>(&handler)));
    }

    testing::RecordingHandler handler;
    HeldController held;
    GestureRegistry registry{7};
};

// Three gestures open on slots 2, 0 and 1, and the first and third are acknowledged. The handler
// must see endEdit for 2 and then 1: opening order, not slot order, with slot 0 skipped because
// its gesture was not acknowledged.
TEST_F(Registry, EndingAllCallsEndEditOnlyForAcknowledgedGesturesInNumberOrder) {
    std::vector<GestureToken> tokens;
    for (std::uint32_t slot : {2u, 0u, 1u}) tokens.push_back(*registry.open(held.binding(slot), handler_ref()));
    registry.live(tokens[0])->acknowledged = true;
    registry.live(tokens[2])->acknowledged = true;
    const auto generation = registry.generation();
    std::atomic<std::uint64_t> depth{0};
    std::vector<std::uint64_t> depth_during;
    // The hook runs inside each handler call, so it samples the depth while the host is being
    // called: 1 both times, and 0 again afterwards.
    handler.during = [&](const HandlerCall&) { depth_during.push_back(depth.load()); };
    end_gestures(depth, registry.take_active_gestures());
    EXPECT_EQ(handler.calls, (std::vector<HandlerCall>{{Kind::end_edit, 2}, {Kind::end_edit, 1}}));
    EXPECT_EQ(depth_during, (std::vector<std::uint64_t>{1, 1}));
    EXPECT_EQ(depth.load(), 0u);
    EXPECT_EQ(registry.size(), 0u);
    // Taking three gestures at once advances the generation by one, not by three.
    EXPECT_EQ(registry.generation(), *generation + 1);
    // The recorder's own reference is the one left, so the gestures' references to the handler are
    // dropped whether they were acknowledged or not.
    EXPECT_EQ(handler.references(), 1);
    for (const auto& token : tokens) EXPECT_EQ(registry.live(token), nullptr);
}

// The number max - 1 is the last one handed out. The maximum itself is refused, so the counter
// does not wrap round to numbers that earlier tokens may carry, and the refused open leaves the
// one live gesture in place.
TEST_F(Registry, NumbersRunOutAtTheMaximum) {
    registry.set_next_number_for_testing(std::numeric_limits<std::uint64_t>::max() - 1);
    const auto last = registry.open(held.binding(0), handler_ref());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->number, std::numeric_limits<std::uint64_t>::max() - 1);
    const auto refused = registry.open(held.binding(1), handler_ref());
    ASSERT_FALSE(refused);
    EXPECT_EQ(message(refused.error()), "editor revision identities exhausted");
    EXPECT_EQ(registry.size(), 1u);
}

// The host reloading the processor's state from inside its own beginEdit or
// performEdit ends every gesture; the call in flight still gets its endEdit,
// and the controller keeps the reloaded value.
TEST(GestureReload, AReloadDuringAHostCallClosesTheHostsGesture) {
    testing::RecordingHandler handler;
    HeldController held;
    ASSERT_EQ(held.ec->initialize(nullptr), host::kResultOk);
    ASSERT_EQ(held.ec->setComponentHandler(&handler), host::kResultOk);
    ControllerShared& shared = held.shared();
    const HostTarget target = held.binding(0).target();
    const synth_host::State state = held.state();
    auto reload_during = [&](Kind kind) {
        // kind is captured by value because the parameter is gone once reload_during returns,
        // while the hook stays installed.
        handler.during = [&, kind](const HandlerCall& call) {
            if (call.kind == kind) {
                EXPECT_EQ(held.adopt(state), host::kResultOk);
            }
        };
    };

    reload_during(Kind::begin_edit);
    // The reload happens before begin_gesture gets its answer back, so no token comes out, yet the
    // host has seen beginEdit and is owed an endEdit for parameter 0.
    const auto begun = begin_gesture(shared, target);
    ASSERT_FALSE(begun);
    EXPECT_EQ(message(begun.error()), "stale or foreign parameter gesture");
    EXPECT_EQ(handler.calls[0], (HandlerCall{Kind::begin_edit, 0}));
    EXPECT_EQ(handler.calls.back(), (HandlerCall{Kind::end_edit, 0}));

    handler.during = nullptr;
    auto token = begin_gesture(shared, target);
    ASSERT_TRUE(token);
    const double before = held.ec->getParamNormalized(0);
    handler.calls.clear();
    reload_during(Kind::perform_edit);
    // The edit aims at normalized 0.9, converted because perform_gesture takes a plain value. The
    // reload inside performEdit wins: the parameter reads as before and the depth is back at 0.
    const auto performed = perform_gesture(shared, *token, held.binding(0).plain_of_normalized(0.9));
    ASSERT_FALSE(performed);
    EXPECT_EQ(message(performed.error()), "stale or foreign parameter gesture");
    EXPECT_EQ(handler.calls.back(), (HandlerCall{Kind::end_edit, 0}));
    EXPECT_EQ(held.ec->getParamNormalized(0), before);
    EXPECT_EQ(shared.depth.load(), 0u);
    // state is destroyed before held and the hook refers to both, so it is removed before either
    // goes.
    handler.during = nullptr;
}

// A token names its gesture through the target's identity: a parameter's
// index byte counts only for the indexed families.
TEST(GestureTokens, TargetsCompareByWhatTheirKindUses) {
    auto parameter = [](std::uint32_t node, std::uint8_t code, std::uint8_t index) {
        return HostTarget::parameter({synth::NodeId{node}, *synth::ParameterId::from_bytes(code, index)});
    };
    auto effect = [](std::uint32_t node, synth::EffectParameter key) { return HostTarget::output_effect({node, key}); };
    struct Case {
        HostTarget held;
        HostTarget asked;
        bool same;
    };
    // Code 170 ignores its index, so 0 and 9 name one target; code 171 is indexed, so 0 and 1
    // differ. The last row pairs a macro and a parameter that share the number 3 and must differ
    // by kind.
    const Case cases[] = {
        {parameter(3, 170, 0), parameter(3, 170, 9), true},
        {parameter(3, 171, 0), parameter(3, 171, 1), false},
        {parameter(3, 20, 0), parameter(4, 20, 0), false},
        {parameter(3, 20, 0), parameter(3, 21, 0), false},
        {HostTarget::macro(5), HostTarget::macro(5), true},
        {HostTarget::macro(5), HostTarget::macro(6), false},
        {effect(9, synth::EffectParameter::Level), effect(9, synth::EffectParameter::Level), true},
        {effect(9, synth::EffectParameter::Level), effect(8, synth::EffectParameter::Level), false},
        {HostTarget::global(2), HostTarget::global(2), true},
        {HostTarget::global(2), HostTarget::global(3), false},
        {HostTarget::macro(3), parameter(3, 0, 0), false},
    };
    for (const Case& c : cases) {
        // The first two fields are the same on both sides, so the target alone decides the
        // comparison.
        const GestureToken held{1, 2, c.held};
        const GestureToken asked{1, 2, c.asked};
        EXPECT_EQ(held == asked, c.same);
    }
}

}  // namespace
}  // namespace orrin::plugin::controller
