/*
 * Checks how a controller keeps count of its views, cleans up those that were retired, and
 * overlays host-edited values on an editor's copy of the sound. A view double records each
 * clean-up attempt, so the tests can tell a skipped view from one that failed or was forced.
 * Registered and retired views are held in separate lists: registration limits how many views
 * exist at once, while preflight works through the retired ones. The overlay tests give the
 * editor's copy values that differ from the controller's, so that the origin of each result can be
 * told.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controller_fixture.hpp"
#include "orrin/plugin/controller/host_gestures.hpp"
#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"

namespace orrin::plugin::controller {
namespace {

// The view side of the services, as a plug view offers it.
class DoubleView final : public RegisteredView {
public:
    explicit DoubleView(std::uint64_t number) : number_(number) {}
    std::uint64_t view_number() const override { return number_; }
    bool attached() const override { return attached_; }
    bool watching() const override { return watching_; }
    // The token owns only an int, so holding it does not prolong the life of this view.
    std::shared_ptr<void> keep() override { return std::make_shared<int>(0); }
    bool can_let_go() override { return let_go; }
    // Counts the attempt before it can fail, so cleanups includes failed tries. On success the
    // view takes itself off the retired list, but only when shared is set; with a null shared it
    // stays wherever it is listed.
    Status<std::string> clean_up() override {
        ++cleanups;
        if (!cleanup_error.empty()) return fail(cleanup_error);
        if (shared) unretire_view(*shared, *this);
        return {};
    }
    void forced_clean_up() override { ++forced; }

    bool attached_ = false;
    bool watching_ = false;
    bool let_go = true;
    std::string cleanup_error;
    int cleanups = 0;
    int forced = 0;
    ControllerShared* shared = nullptr;

private:
    std::uint64_t number_;
};

// Reads the size under the list's lock, and gives 0 if the lock cannot be had.
std::size_t retired_views(ControllerShared& shared) {
    auto list = shared.views.retired.lock();
    return list ? (*list)->size() : 0;
}

TEST(ControllerViews, EightViewsRegisterAndANinthWaitsUntilOneGoes) {
    HeldController held;
    std::vector<std::shared_ptr<DoubleView>> views;
    for (std::uint64_t n = 1; n <= 8; ++n) {
        views.push_back(std::make_shared<DoubleView>(n));
        EXPECT_TRUE(register_view(held.shared(), views.back())) << n;
    }
    auto ninth = std::make_shared<DoubleView>(9);
    EXPECT_FALSE(register_view(held.shared(), ninth));
    // Drops the only strong reference to view 3. The registry does not keep a view alive, so the
    // place is free for the ninth without any call to unregister.
    views[2].reset();
    EXPECT_TRUE(register_view(held.shared(), ninth));

    // Live: attached and watching, in registry order.
    views[0]->attached_ = views[0]->watching_ = true;
    // View 2 is attached but not watching, so it is missing from the live list below.
    views[1]->attached_ = true;
    ninth->attached_ = ninth->watching_ = true;
    EXPECT_EQ(live_views(held.shared()), (std::vector<std::uint64_t>{1, 9}));
}

TEST(ControllerViews, PreflightNeedsAnInitializedControllerAndCleansRetiredViews) {
    HeldController held;
    const auto refused = preflight(held.shared());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "controller is not initialized");
    EXPECT_EQ(held.ec->createView("editor"), nullptr);

    // A null host context is enough to initialize the controller here.
    ASSERT_EQ(held.ec->initialize(nullptr), host::kResultOk);
    EXPECT_TRUE(preflight(held.shared()));

    // Retired views are cleaned once they may be let go; a failure stops
    // the preflight and the next one tries again.
    auto waiting = std::make_shared<DoubleView>(1);
    auto failing = std::make_shared<DoubleView>(2);
    waiting->let_go = false;
    failing->cleanup_error = "child still registered";
    failing->shared = &held.shared();
    retire_view(held.shared(), waiting);
    // Retiring the same view twice lists it once, so the three calls leave two entries.
    retire_view(held.shared(), waiting);
    retire_view(held.shared(), failing);
    EXPECT_EQ(retired_views(held.shared()), 2u);
    const auto failed = preflight(held.shared());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "child still registered");
    failing->cleanup_error.clear();
    // The second attempt succeeds and unretires the failing view, which brings its cleanups to 2.
    // The waiting view may not be let go yet, so it was never asked to clean up and is the one
    // entry left.
    EXPECT_TRUE(preflight(held.shared()));
    EXPECT_EQ(failing->cleanups, 2);
    EXPECT_EQ(waiting->cleanups, 0);
    EXPECT_EQ(retired_views(held.shared()), 1u);

    // The editor view: made while initialized, counted among the views.
    auto* view = held.ec->createView("editor");
    ASSERT_NE(view, nullptr);
    // A view that was created but not attached counts towards the limit without being live.
    EXPECT_TRUE(live_views(held.shared()).empty());
    EXPECT_EQ(held.ec->createView("other"), nullptr);
    // Each of these views is released at once and gives its place back. If it did not, the first
    // view and these seven would fill all eight places and the doubles below could not register.
    for (int i = 0; i < 7; ++i) {
        auto* more = held.ec->createView("editor");
        ASSERT_NE(more, nullptr);
        vst::release(more);
    }
    std::vector<std::shared_ptr<DoubleView>> seven;
    for (std::uint64_t n = 0; n < 7; ++n) {
        seven.push_back(std::make_shared<DoubleView>(10 + n));
        EXPECT_TRUE(register_view(held.shared(), seven.back()));
    }
    // The editor view and the seven doubles make eight, so createView gives null although the
    // controller is initialized.
    EXPECT_EQ(held.ec->createView("editor"), nullptr);

    // terminate cleans every registered view; a failed clean-up is forced.
    seven[1]->cleanup_error = "still attached";
    ASSERT_EQ(held.ec->terminate(), host::kResultOk);
    EXPECT_EQ(seven[0]->cleanups, 1);
    EXPECT_EQ(seven[0]->forced, 0);
    EXPECT_EQ(seven[1]->forced, 1);
    // Released only after terminate, so that terminate meets an editor view which is still alive.
    // The count of 0 shows that the controller kept no reference of its own.
    EXPECT_EQ(view->release(), 0u);

    const auto after = preflight(held.shared());
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "controller is not initialized");
    EXPECT_EQ(held.ec->createView("editor"), nullptr);
}

TEST(ControllerViews, TheFingerprintMovesWithTheModelOnly) {
    HeldController held;
    const std::uint64_t start = model_fingerprint(held.shared());
    EXPECT_EQ(model_fingerprint(held.shared()), start);
    const auto slot = held.slot_of(synth_host::BindingLaw::Kind::ModuleParameter);
    ASSERT_TRUE(slot);
    // Reading a value and formatting a text must leave the fingerprint as it was; otherwise a mere
    // query by the host would look like an edit.
    static_cast<void>(held.ec->getParamNormalized(*slot));
    static_cast<void>(held.text(*slot, 0.5));
    EXPECT_EQ(model_fingerprint(held.shared()), start);

    ASSERT_EQ(held.ec->setParamNormalized(*slot, 0.25), host::kResultOk);
    const std::uint64_t edited = model_fingerprint(held.shared());
    EXPECT_NE(edited, start);

    // The same document again: its values and flags come back, the
    // generation does not.
    ASSERT_EQ(held.adopt(held.state()), host::kResultOk);
    const std::uint64_t adopted = model_fingerprint(held.shared());
    EXPECT_NE(adopted, edited);
    EXPECT_NE(adopted, start);
    EXPECT_EQ(model_fingerprint(held.shared()), adopted);
}

TEST(ControllerViews, AHostEditedMacroSlotShowsItsHostValueInTheOverlaidPatch) {
    HeldController held;
    std::optional<std::uint32_t> slot;
    {
        // The inner block ends the model lock before the calls below go back to the same
        // controller. The loop has no break, so the last macro binding in the bank is the one
        // used.
        auto model = held.shared().model.lock();
        for (const auto& binding : (*model)->bank.iter()) {
            if (binding && binding->target().kind() == synth_host::HostTargetKind::Macro) slot = binding->slot();
        }
    }
    ASSERT_TRUE(slot);
    const auto binding = held.binding(*slot);
    const std::uint32_t id = binding.target().macro_id();
    // Finds the macro by its id and widens its value to double, so that both precisions compare
    // alike. A missing macro gives -1.0.
    const auto value_in = [&](const synth::Patch& patch) {
        for (const auto& macro : patch.macros) {
            if (macro.id == id) return macro.value.widened();
        }
        return -1.0;
    };
    // The editor's copy holds another value.
    synth::Patch shown = held.state().patch;
    // 0.125 is exact in binary32, so widening it gives 0.125 again and the comparison below needs
    // no tolerance.
    for (auto& macro : shown.macros) macro.value = synth::MappingValue::binary32(0.125f);
    const double stored = value_in(held.state().patch);
    ASSERT_NE(stored, 0.125);

    // Unedited: the state's value.
    EXPECT_EQ(value_in(overlay_host_values(held.shared(), shown)), stored);

    // Edited by the host: its value, in the patch's mapping precision.
    ASSERT_EQ(held.ec->setParamNormalized(*slot, 0.75), host::kResultOk);
    // The expected value takes the binding's own path, from normalized to plain to macro value,
    // because the patch may store it in 32 bits and then would not equal the plain double.
    const auto host_value = binding.macro_value(binding.plain_of_normalized(0.75));
    ASSERT_TRUE(host_value);
    const double expected =
        host_value->precision == synth::MapPrecision::Binary64 ? host_value->f64 : double{host_value->f32};
    // Guards the last check: if the edit gave the stored value again, an overlay that ignored it
    // would pass too.
    EXPECT_NE(expected, stored);
    EXPECT_EQ(value_in(overlay_host_values(held.shared(), shown)), expected);
}

TEST(ControllerViews, HostEditedGlobalAndEffectSlotsShowTheirHostValues) {
    HeldController held;
    const synth_host::State state = with_bound_effects(held);
    ASSERT_EQ(held.adopt(state), host::kResultOk);
    const auto global = held.slot_of(synth_host::BindingLaw::Kind::Global);
    // The test relies on effect bindings in slots 1000 and 1001. The first is edited by the host
    // and the second is left alone, so one overlay shows both cases.
    ASSERT_TRUE(global && state.bindings[1000] && state.bindings[1001]);
    const auto global_binding = held.binding(*global);
    const auto edited = held.binding(1000);
    const auto unedited = held.binding(1001);
    const auto control = static_cast<synth::GlobalControl>(global_binding.target().global_id());
    ASSERT_EQ(held.ec->setParamNormalized(*global, 0.8), host::kResultOk);
    ASSERT_EQ(held.ec->setParamNormalized(1000, 0.3), host::kResultOk);

    // The editor's copies hold other values.
    synth::Patch shown = held.state().patch;
    auto shown_globals = synth::global_controls::project_state(shown);
    ASSERT_TRUE(synth::global_controls::set(shown_globals, control, global_binding.plain_of_normalized(0.1)));
    synth::global_controls::write_patch(shown_globals, shown);
    fx::EffectDocument effects = *state.output_effects;
    // Only the unedited slot's parameter is changed in the copy. It must come back from the
    // adopted state, so 0.123 may not survive the overlay.
    for (auto& node : effects.nodes) {
        if (node.id == unedited.target().effect_key().node)
            node.parameters[unedited.target().effect_key().parameter] = 0.123;
    }

    const synth::Patch patch = overlay_host_values(held.shared(), shown);
    // The expected side is set and read through the global controls as well, so both sides have
    // the form in which a patch holds the value. The host's 0.8 must win over the 0.1 in the copy.
    EXPECT_EQ(synth::global_controls::value(synth::global_controls::project_state(patch), control),
              synth::global_controls::value(
                  [&] {
                      auto g = synth::global_controls::project_state(state.patch);
                      synth::global_controls::set(g, control, global_binding.plain_of_normalized(0.8));
                      return g;
                  }(),
                  control));

    const fx::EffectDocument overlaid = overlay_host_values(held.shared(), effects);
    // Looks the value up by node id in the overlaid document; an absent node gives an empty
    // optional, which cannot equal a number.
    const auto value_of = [&](const synth_host::LiveBinding& b) {
        for (const auto& node : overlaid.nodes) {
            if (node.id == b.target().effect_key().node) return node.parameter_value(b.target().effect_key().parameter);
        }
        return std::optional<double>();
    };
    EXPECT_EQ(value_of(edited), edited.plain_of_normalized(0.3));
    const auto stored = [&] {
        for (const auto& node : state.output_effects->nodes) {
            if (node.id == unedited.target().effect_key().node)
                return node.parameter_value(unedited.target().effect_key().parameter);
        }
        return std::optional<double>();
    }();
    EXPECT_EQ(value_of(unedited), stored);
    EXPECT_NE(value_of(unedited), std::optional<double>(0.123));
}

}  // namespace
}  // namespace orrin::plugin::controller
