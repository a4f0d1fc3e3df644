/*
 * Compiles the warm poly patch and checks that hover text is requested just for modules and
 * parameters found in the running program. The text callback records each request, so the number
 * and order of its entries show which decorate calls got through. No pointer event is sent, so the
 * requests do not depend on the pointer being over the label.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/workbench/panels/decorations.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;

TEST(Decorations, OnlyModulesAndParametersTheRunningProgramHasGetAHover) {
    const synth::Patch patch = synth::presets::warm_poly();
    auto compiled = sound_design::compile_sound_patch(patch, std::nullopt);
    ASSERT_TRUE(compiled) << compiled.error().message();
    const synth::compile::CompiledPatch& running = compiled.value().get();
    ASSERT_FALSE(running.nodes.empty());
    for (const auto& node : patch.nodes) {
        // Compiling keeps each node of this patch under its own id, so a lookup by patch id must
        // succeed for all of them.
        const auto* found = find_running_module(running, node.id);
        ASSERT_NE(found, nullptr) << node.id.value;
        EXPECT_EQ(found->planned.id, node.id);
    }
    std::uint32_t missing = 0;
    // One more than the largest id in the patch, so it cannot match any node.
    for (const auto& node : patch.nodes) missing = std::max(missing, node.id.value + 1);
    EXPECT_EQ(find_running_module(running, synth::NodeId{missing}), nullptr);

    const synth::NodeId first = running.nodes.front().planned.id;
    const auto descriptors =
        synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(running.nodes.front().planned.kind));
    // Holds nullopt for a module request and the descriptor row for a parameter request.
    std::vector<std::optional<std::size_t>> asked;
    const auto text = [&](const synth::compile::ExecutableNode&, std::optional<std::size_t> row) {
        asked.push_back(row);
        return std::string("compiled");
    };
    gui::testing::Harness h;
    h.run_frame([&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            const gui::Response r = gui::label(ui, "module");
            const gui::Response unchanged = decorate_module_response(ui, r, &running, synth::NodeId{missing}, text);
            EXPECT_EQ(unchanged.id, r.id);
            EXPECT_EQ(unchanged.rect, r.rect);
            (void)decorate_module_response(ui, r, nullptr, first, text);
            // Covers both calls above: neither an unknown module nor a null program may ask for
            // text.
            EXPECT_TRUE(asked.empty());
            (void)decorate_module_response(ui, r, &running, first, text);
            // A module kind may have no parameters, and then descriptors[0] would not exist.
            if (!descriptors.empty()) {
                (void)decorate_parameter_response(ui, r, &running, first, descriptors[0].parameter, text);
            }
            (void)decorate_parameter_response(ui, r, &running, synth::NodeId{missing}, synth::ParameterId{}, text);
        });
    });
    ASSERT_GE(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::nullopt);
    if (!descriptors.empty()) {
        // The last decorate call names the missing module and adds nothing, so the count is
        // exactly two: the module, then row 0.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1], std::optional<std::size_t>(0));
    } else {
        EXPECT_EQ(asked.size(), 1u);
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
