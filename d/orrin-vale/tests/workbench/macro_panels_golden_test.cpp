// The macro strip with three faders, the macro editor with two macros and
// their routes, and the voice & performance window in monophonic mode with a
// linear glide, in the dark and the light theme, drawn by the reference
// renderer against golden PNGs.
#include <gtest/gtest.h>

#include <string>

#include "golden_capture.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/vale/workbench/panels/macro_editor.hpp"
#include "orrin/vale/workbench/panels/macro_strip.hpp"
#include "orrin/vale/workbench/panels/voice_performance.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;

// The factory patch with the named macros at the given values, each routed
// like its first macro, the second one twice.
synth::Patch macro_golden_patch(std::initializer_list<std::pair<const char*, float>> macros) {
    synth::Patch patch = synth::presets::warm_poly();
    // The route is copied out before the macros are cleared, because clearing destroys the list it
    // sits in. Both at(0) calls throw if the factory patch has no macro or its first macro has no
    // route.
    const synth::MacroRoute route = patch.macros.at(0).routes.at(0);
    patch.macros.clear();
    std::uint32_t id = 1;
    for (const auto& [name, value] : macros) {
        synth::MacroSpec macro;
        macro.id = id++;
        macro.name = name;
        macro.value = synth::MappingValue::binary32(value);
        macro.routes.push_back(route);
        // Ids count up from 1 in list order, so this is the second name given, "Motion" in the
        // lists below. Its extra route goes to the same target with -0.5, which puts a negative
        // value and a macro with two routes into the editor's picture.
        if (macro.id == 2) macro.routes.push_back({route.target, synth::MappingValue::binary32(-0.5f)});
        patch.macros.push_back(std::move(macro));
    }
    return patch;
}

sound_design::EditSession macro_golden_session(const synth::Patch& patch) {
    auto session = sound_design::EditSession::from_patch(patch, 8, 1u << 24);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(session);
    return std::move(session).value();
}

TEST(MacroPanelsGolden, TheStripAndTheEditorInBothThemes) {
    const auto session =
        macro_golden_session(macro_golden_patch({{"Brightness", 0.5f}, {"Motion", 0.25f}, {"Space", 1.0f}}));
    const auto two = macro_golden_session(macro_golden_patch({{"Brightness", 0.5f}, {"Motion", 0.25f}}));
    for (const bool dark : {true, false}) {
        // A new state for each theme, so that nothing the dark drawing left in it can show up in
        // the light one.
        MacroPanelState strip;
        const auto s = vale::testing::themed_drawing("macro_strip", orrin::testing::build_path(ORRIN_VALE_GOLDENS),
                                                     {720.0f, 60.0f}, dark, 4, [&](gui::Ui& u) {
                                                         // The output lives inside the callback and is
                                                         // dropped with it: this test compares pixels and
                                                         // ignores whatever the panel records.
                                                         PanelOutput output;
                                                         macro_strip(u, PanelView{session}, strip, output);
                                                     });
        // An empty string means that the drawing matches its reference; otherwise the text becomes
        // the failure message. EXPECT lets the remaining drawings be compared after a mismatch.
        EXPECT_EQ(gui::testing::check_reference(s), "") << s.name;
        MacroPanelState editor;
        const auto e = vale::testing::themed_drawing("macro_editor", orrin::testing::build_path(ORRIN_VALE_GOLDENS),
                                                     {420.0f, 640.0f}, dark, 4, [&](gui::Ui& u) {
                                                         PanelOutput output;
                                                         macro_editor_body(u, PanelView{two}, editor, 1u, output);
                                                     });
        EXPECT_EQ(gui::testing::check_reference(e), "") << e.name;
    }
}

TEST(MacroPanelsGolden, TheVoiceAndPerformanceWindowMonophonicWithLinearGlide) {
    namespace gc = synth::global_controls;
    synth::Patch patch = synth::presets::warm_poly();
    // The controls are changed in a projection of the patch, not in the patch itself. Without the
    // write_patch call below, the session would be built from the unchanged factory patch and the
    // window would show its play mode and glide.
    synth::GlobalControlState state = gc::project_state(patch);
    // A refused setting ends the test here, before a window in the wrong mode is compared with the
    // golden image.
    ASSERT_TRUE(gc::set(state, synth::GlobalControl::PlayMode, 1.0));
    ASSERT_TRUE(gc::set(state, synth::GlobalControl::GlideLaw, 1.0));
    gc::write_patch(state, patch);
    const auto session = macro_golden_session(patch);
    for (const bool dark : {true, false}) {
        VoicePerformancePanels panels;
        bool open = true;
        const auto d =
            vale::testing::themed_drawing("voice_performance_window", orrin::testing::build_path(ORRIN_VALE_GOLDENS),
                                          {520.0f, 620.0f}, dark, 4, [&](gui::Ui& u) {
                                              PanelOutput output;
                                              // This panel gets the context instead of the Ui, as
                                              // it opens a window of its own.
                                              voice_performance_window(u.ctx(), {session, false}, open, panels, output);
                                          });
        EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
