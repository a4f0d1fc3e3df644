/*
 * Checks how the saved slot bindings of a state are resolved into live bindings that carry a
 * title, a current value and a way to build value records. Each test takes the small state from
 * the fixture, edits it, and builds either a whole bank, a single binding, or a binding through
 * the resolver. The output effects are derived from the state after the edits, so both describe
 * the same sound. The bank reports a refusal as text, which is compared word for word, so changing
 * a message means changing it here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "live_fixture.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth_host/runtime/live/bank.hpp"

namespace orrin::synth_host {
namespace {

using synth::NodeId;

// Slots 0 to 3 get one target of each kind and the rest stay vacant, so titles and values can be
// checked for every kind in one bank.
TEST(LiveBank, BindingsTitlesAndValues) {
    State state = live_fixture_state();
    state.bindings[0] = HostTarget::macro(0);
    state.bindings[1] = HostTarget::global(0);
    state.bindings[2] = HostTarget::parameter(vca_key());
    state.bindings[3] = HostTarget::output_effect(gain_key());
    const auto bank = LiveBank::from_state(state, output_effects_of(state));
    ASSERT_TRUE(bank) << bank.error();
    EXPECT_EQ(bank->iter().size(), 1024u);
    // Both lookups give a null pointer, for different reasons: slot 1024 is past the end, while
    // slot 4 exists but is vacant. `iter` still counts the vacant slots.
    EXPECT_EQ(bank->binding(1024), nullptr);
    EXPECT_EQ(bank->binding(4), nullptr);

    const LiveBinding& macro = *bank->binding(0);
    EXPECT_EQ(macro.title(), "Macro 1 \u00b7 Brightness");
    EXPECT_EQ(macro.current_value(), 0.25);
    // A macro binding builds macro records only. Asking it for a parameter record gives an empty
    // result, which the next check relies on.
    EXPECT_TRUE(std::holds_alternative<synth::modular_update::Macro>(*macro.macro_value_record(0.5)));
    EXPECT_FALSE(macro.parameter_value_record(0.5));

    const LiveBinding& parameter = *bank->binding(2);
    EXPECT_EQ(parameter.slot(), 2u);
    EXPECT_EQ(parameter.title(), "1 \u00b7 " + std::string(vca_key().parameter.text().view()));
    EXPECT_EQ(parameter.current_value(), static_cast<double>(vca_descriptor().default_value));
    const auto record = parameter.parameter_value_record(0.1);
    ASSERT_TRUE(record);
    // The record stores the double 0.1 narrowed to a float, so the comparison must use 0.1f. The
    // float and the double 0.1 are not equal.
    EXPECT_EQ(std::get<synth::modular_update::Parameter>(*record).value, 0.1f);

    EXPECT_EQ(bank->binding(3)->title(), "FX 1 \u00b7 " + std::string(gain_descriptor().label));
    EXPECT_EQ(bank->binding(3)->current_value(), gain_descriptor().minimum);
    EXPECT_EQ(bank->binding(1)->title(), synth::ControlLaw::of(*synth::global_control(0)).label);
}

// Each case makes a fresh valid state and breaks it in one way, so the message can be traced to
// that edit.
TEST(LiveBank, RefusalsInOrder) {
    struct Case {
        void (*edit)(State&);
        const char* message;
    };
    // In the duplicate case slots 5 and 9 both name macro 0, which is a valid target by itself.
    // Only its second use is refused.
    const Case cases[] = {
        {[](State& s) { s.bindings[0] = HostTarget::global(6); },
         "cold global controls cannot own automation identities"},
        {[](State& s) { s.bindings.pop_back(); }, "state must contain exactly 1024 control bindings"},
        {[](State& s) { s.bindings[5] = s.bindings[9] = HostTarget::macro(0); }, "duplicate control target"},
        {[](State& s) { s.bindings[0] = HostTarget::macro(3); }, "control references a missing macro"},
        {[](State& s) {
             // The fixture has no effect node 7. The parameter is a real one of the gain, so only
             // the node lookup can fail.
             s.bindings[0] = HostTarget::output_effect({7, gain_key().parameter});
         },
         "control references a missing effect node"},
        {[](State& s) {
             // Node 1 does exist, but it is a gain and has no delay parameter, so the failure
             // comes one step later than in the case above.
             s.bindings[0] = HostTarget::output_effect({1, synth::EffectParameter::DelayMs});
         },
         "control references an unsupported effect parameter"},
        {[](State& s) {
             s.bindings[0] = HostTarget::parameter({NodeId{9}, vca_key().parameter});
         },
         "control references a missing node"},
        {[](State& s) {
             s.bindings[0] = HostTarget::parameter({NodeId{1}, foreign_parameter()});
         },
         "control references an unsupported parameter"},
        {[](State& s) {
             // The gain loses its input and the output names node 5, which does not exist. No slot
             // is bound here, so the effects are checked even when nothing refers to them.
             s.output_effects->nodes.back().inputs.clear();
             s.output_effects->output = 5;
         },
         "invalid output effects"},
    };
    for (const Case& c : cases) {
        State state = live_fixture_state();
        c.edit(state);
        const auto bank = LiveBank::from_state(state, output_effects_of(state));
        ASSERT_FALSE(bank) << c.message;
        EXPECT_EQ(bank.error(), c.message);
    }

    // Binary64 storage under the binary32 target law: the bank's precision
    // gate names it first; a binding made alone names its own rule.
    State wide = live_fixture_state();
    wide.patch.nodes[0].parameters.convert_precision(true);
    EXPECT_EQ(LiveBank::from_state(wide, output_effects_of(wide)).error(),
              "parameter map precision does not match saved target precision");
    EXPECT_EQ(LiveBinding::make(wide, output_effects_of(wide), 0, HostTarget::parameter(vca_key())).error(),
              "module parameter storage does not match physical-target law");
}

// Compares two ways to build the same binding: `LiveBinding::make` straight from the state, and a
// resolver built once and asked many times. They must agree on results and on error texts.
TEST(LiveBank, ResolverFindsWhatALinearScanFinds) {
    // Repeated identities: the first in document order counts, for both.
    State state = live_fixture_state();
    synth::NodeSpec lfo;
    lfo.id = NodeId{1};
    lfo.kind = synth::NodeKind::lfo(synth::LfoShape::Sine);
    // The LFO repeats node id 1 and comes after the VCA, so a lookup that picks the later node
    // would look for the VCA's parameter on the wrong kind.
    state.patch.nodes.push_back(lfo);
    synth::MacroSpec second = state.patch.macros.front();
    // The copy keeps macro id 0 but holds 0.75 instead of 0.25, so the value shows which of the
    // two was found.
    second.value = synth::MappingValue::binary32(0.75f);
    state.patch.macros.push_back(second);
    const fx::EffectDocument effects = output_effects_of(state);
    const TargetResolver resolver(state, effects);
    // The list mixes targets that resolve with ones that must fail, such as node 7, macro 4,
    // effect node 3 and global 6, so both branches of the loop run.
    const HostTarget targets[] = {
        HostTarget::parameter(vca_key()),
        HostTarget::parameter({NodeId{1}, foreign_parameter()}),
        HostTarget::parameter({NodeId{7}, vca_key().parameter}),
        HostTarget::macro(0),
        HostTarget::macro(4),
        HostTarget::output_effect(gain_key()),
        HostTarget::output_effect({3, gain_key().parameter}),
        HostTarget::global(0),
        HostTarget::global(6),
    };
    for (const HostTarget& t : targets) {
        const auto linear = LiveBinding::make(state, effects, 5, t);
        const auto halving = resolver.make(5, t);
        // This must stop the test on a mismatch, because the branches below read the value or the
        // error of both results after looking only at `linear`.
        ASSERT_EQ(linear.has_value(), halving.has_value());
        if (linear) {
            EXPECT_EQ(halving->title(), linear->title());
            EXPECT_EQ(halving->current_value(), linear->current_value());
            EXPECT_EQ(halving->slot(), 5u);
        } else {
            EXPECT_EQ(halving.error(), linear.error());
        }
    }
    // The loop shows only that both ways agree. This pins the answer itself: 0.25 is the first
    // macro's value, where the second would give 0.75.
    EXPECT_EQ(resolver.make(0, HostTarget::macro(0))->current_value(), 0.25);
}

}  // namespace
}  // namespace orrin::synth_host
