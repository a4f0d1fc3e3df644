// The output-effects strip drawn by the reference renderer against golden
// PNGs: five effects, one selected, and the second dragged over the fourth
// with its ghost and the swap target's highlight, in both themes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "golden_capture.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/vale/workbench/effects/strip.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using fx::EffectKind;
using fx::EffectKindCode;
using gui::testing::Harness;

// Input 0 → 1 → … → 5, each kind its own label.
fx::EffectDocument five_effects() {
    const EffectKind kinds[] = {EffectKind::plain(EffectKindCode::Gain),
                                EffectKind::plain(EffectKindCode::MultibandCompressor),
                                EffectKind::plain(EffectKindCode::RotarySpeaker),
                                EffectKind::plain(EffectKindCode::StereoPhaser), EffectKind::echo(1000.0f)};
    fx::EffectDocument document;
    // Ids start at 1 because 0 stands for the chain's input, while kinds is indexed from 0: node 1
    // is kinds[0] and reads from 0, node 2 is kinds[1] and reads from 1.
    for (std::uint32_t id = 1; id <= 5; ++id) {
        const EffectKind kind = kinds[id - 1];
        document.nodes.push_back(fx::EffectNodeSpec(id, kind).with_input(id - 1, 1.0));
        // The version can only rise here and ends no lower than the newest since_version among the
        // five kinds.
        document.schema_version = std::max(document.schema_version, fx::effect_kind_record(kind.code()).since_version);
    }
    document.output = 5;
    return document;
}

gui::testing::Drawing strip_drawing(bool dark) {
    auto session = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 64, 1u << 24);
    // EXPECT rather than ASSERT, because ASSERT leaves with a bare return, which does not compile
    // in a function that returns a value.
    EXPECT_TRUE(session.has_value());
    auto prepared = session->begin("Effects").replace_sound(nullptr, five_effects());
    EXPECT_TRUE(prepared.has_value());
    EXPECT_TRUE(session->commit(std::move(prepared).value()).has_value());
    // page lives across the frames and carries selection and drag from one to the next, while
    // output is cleared before each draw.
    EffectPageState page;
    PanelOutput output;
    // Positions come from the last frame drawn, so the script below makes its first lookup only at
    // frame 2.
    const auto slot = [&](std::uint32_t id) {
        const ElementRecord* found = output.elements.find("effect-preview-node:" + std::to_string(id));
        EXPECT_NE(found, nullptr) << id;
        return found ? found->interact_rect.center() : gui::Pos2{};
    };
    // Select the third effect, then drag the second over the fourth.
    gui::Pos2 pressed;
    // No release follows the second press, so the drag is still held when the drawing is captured.
    const auto input = [&](int frame) -> std::vector<gui::Event> {
        switch (frame) {
            case 2: return {Harness::move(slot(3)), Harness::press(slot(3))};
            case 3: return {Harness::release(slot(3))};
            case 5: pressed = slot(2); return {Harness::move(pressed), Harness::press(pressed)};
            // Measured from the stored press point, so the travel is 30 across and 1 down wherever
            // the slot is drawn by now.
            case 6: return {Harness::move({pressed.x + 30.0f, pressed.y + 1.0f})};
            case 8: return {Harness::move(slot(4))};
            default: return {};
        }
    };
    auto drawing = vale::testing::themed_drawing(
        "effect_strip_drag", orrin::testing::build_path(ORRIN_VALE_GOLDENS), {1040.0f, 96.0f}, dark, 9,
        [&](gui::Ui& u) {
            output = {};
            effect_chain_overview(u, *session, page, true, output);
        },
        input);
    // Pressing the second effect to drag it must leave the third one selected. These checks name a
    // missing state directly, which a differing picture would not.
    EXPECT_EQ(page.selected_slot, 3u);
    EXPECT_EQ(page.drag_effect, 2u);
    EXPECT_NE(output.elements.find("effect-swap-target:4"), nullptr);
    EXPECT_NE(output.elements.find("effect-drag-ghost"), nullptr);
    return drawing;
}

TEST(EffectStripGolden, FiveEffectsOneSelectedAndADragGhostOverASwapTargetInBothThemes) {
    for (const bool dark : {true, false}) {
        const auto drawing = strip_drawing(dark);
        // A match gives an empty string, so on failure the comparison prints the returned message.
        // Each theme starts from its own session and page state.
        EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
