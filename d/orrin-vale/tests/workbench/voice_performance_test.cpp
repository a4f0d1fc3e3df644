#include "orrin/vale/workbench/panels/voice_performance.hpp"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "orrin/synth/modular/global_controls/controls.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gc = synth::global_controls;

TEST(VoiceEnvelopeSection, ATypedAttackIsOneEditOfThatControlAloneAndAQuietFrameNothing) {
    testing::PanelFixture f;
    GlobalControlsPanel panel;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        voice_envelope_section(ui, GlobalControlsDesign{f.session(), false}, panel, output);
    };
    f.frame(draw);
    f.frame(draw);
    EXPECT_TRUE(f.take_actions().empty());
    ASSERT_TRUE(panel.transaction.has_value());
    for (const char* id :
         {"voice-attack", "voice-decay", "voice-sustain", "voice-release", "voice-velocity", "voice-gain"}) {
        EXPECT_NE(f.element(id), nullptr) << id;
    }

    const double before =
        gc::value(gc::project_state(f.session().current().patch()->document), synth::GlobalControl::Attack);
    ASSERT_TRUE(f.type("voice-attack", "10", draw));
    const std::vector<PanelAction> actions = f.take_actions();
    ASSERT_EQ(actions.size(), 1u);
    const auto& edit = std::get<panel_actions::TransactionEdit>(actions[0]);
    EXPECT_EQ(edit.label, "Voice envelope");
    EXPECT_EQ(edit.controls, std::vector<synth::GlobalControl>{synth::GlobalControl::Attack});
    const auto& set = std::get<sound_design::edits::SetGlobalControls>(edit.edit);
    EXPECT_NE(before, 10.0);
    EXPECT_EQ(gc::value(set.state, synth::GlobalControl::Attack), 10.0);
}

TEST(VoiceEnvelopeSection, LabelsStandAboveTheFieldsBelow280Points) {
    for (const float width : {279.0f, 280.0f}) {
        testing::PanelFixture f;
        GlobalControlsPanel panel;
        const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
            const ulvar::gui::Rect area{ui.max_rect().min, {ui.max_rect().min.x + width, ui.max_rect().max.y}};
            ui.scope(ulvar::gui::UiBuilder{.max_rect = area}, [&](ulvar::gui::Ui& inner) {
                voice_envelope_section(inner, GlobalControlsDesign{f.session(), false}, panel, output);
            });
        };
        f.frame(draw);
        f.frame(draw);
        const ElementRecord* attack = f.element("voice-attack");
        ASSERT_NE(attack, nullptr);
        const float left = 0.0f;
        if (width < kGlobalFieldLabelsBesideWidth) {
            EXPECT_LT(attack->rect.min.x - left, 20.0f) << width;
        } else {
            EXPECT_GT(attack->rect.min.x - left, 40.0f) << width;
        }
    }
}

const panel_actions::TransactionEdit* only_transaction(const std::vector<PanelAction>& actions) {
    if (actions.size() != 1) return nullptr;
    return std::get_if<panel_actions::TransactionEdit>(&actions[0]);
}

TEST(PerformanceControls, MonophonicShowsItsChoicesAndTheGlideLawPicksTheRateFields) {
    testing::PanelFixture f;
    GlobalControlsPanel panel;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        performance_controls_section(ui, GlobalControlsDesign{f.session(), false}, panel, output);
    };
    f.frame(draw);
    ASSERT_EQ(gc::value(gc::project_state(f.session().current().patch()->document), synth::GlobalControl::PlayMode),
              0.0);
    EXPECT_EQ(f.elements().find("performance-priority"), nullptr);
    // The click frame itself shows the choices (the fixture's click ends with a quiet frame).
    ASSERT_TRUE(f.click("performance-mono", draw));
    const std::vector<PanelAction> actions = f.take_actions();
    const auto* edit = only_transaction(actions);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->label, "Performance law");
    EXPECT_EQ(edit->controls, std::vector<synth::GlobalControl>{synth::GlobalControl::PlayMode});
    EXPECT_EQ(
        gc::value(std::get<sound_design::edits::SetGlobalControls>(edit->edit).state, synth::GlobalControl::PlayMode),
        1.0);
}

TEST(MasterPitch, TheOverrideShowsTheReferenceField) {
    testing::PanelFixture f;
    GlobalControlsPanel panel;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        master_pitch_panel(ui, GlobalControlsDesign{f.session(), false}, panel, output);
    };
    f.frame(draw);
    f.frame(draw);
    EXPECT_TRUE(f.take_actions().empty());
    EXPECT_NE(f.element("tuning-transpose"), nullptr);
    EXPECT_NE(f.element("tuning-fine"), nullptr);
    EXPECT_EQ(f.elements().find("tuning-reference-hz"), nullptr);
    ASSERT_TRUE(f.click("tuning-reference-enable", draw));
    const std::vector<PanelAction> actions = f.take_actions();
    const auto* edit = only_transaction(actions);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->label, "Master tuning");
    EXPECT_EQ(edit->controls, std::vector<synth::GlobalControl>{synth::GlobalControl::OverrideReference});
}

TEST(GlobalControlsPanelSync, ReopensOnAStaleSessionOrTheLockAndKeepsOtherwise) {
    testing::PanelFixture f;
    GlobalControlsPanel panel;
    panel.sync_baseline({f.session(), false});
    ASSERT_TRUE(panel.transaction.has_value());
    const std::uint64_t first = panel.counter;
    panel.sync_baseline({f.session(), false});
    EXPECT_EQ(panel.counter, first);
    panel.sync_baseline({f.session(), true});  // the lock begins
    EXPECT_EQ(panel.counter, first + 1);
    panel.sync_baseline({f.session(), true});  // still locked: no reopening
    EXPECT_EQ(panel.counter, first + 1);
    panel.remembered = std::array<double, 3>{1.0, 0.0, 0.0};  // as if Play mode changed
    panel.sync_baseline({f.session(), false});
    EXPECT_EQ(panel.counter, first + 2);
}

}  // namespace
}  // namespace orrin::vale::workbench
