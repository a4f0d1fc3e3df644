/*
 * Draws one modulation route row in a headless harness and checks the names and ids its elements
 * are recorded under, then the single labelled edit that a click on its remove button queues. The
 * frame lambda clears the element list before it redraws, so a position looked up after one frame
 * steers the pointer events of the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/views/workbench/modulation_route_row.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;

TEST(ModulationRouteRow, RecordsItsFieldsAndRemovesTheRouteAsOneLabelledEdit) {
    Harness h;
    const ulvar::kit::Catalog english{{}, {}, ulvar::kit::Language::English};
    synth::ParameterModulation route;
    route.scale = synth::MappingValue::binary64(0.5);
    workbench::NumberFieldCache cache;
    workbench::NamedElementList elements;
    std::vector<AppAction> actions;
    const auto frame = [&](std::vector<gui::Event> events) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            gui::CentralPanel().show(
                ctx, [&](gui::Ui& ui) { modulation_route_row(ui, english, 2, route, cache, 1, actions, elements); });
        });
    };
    // Lays the row out once without input, since the lookups and the click position below need
    // recorded elements.
    frame({});
    for (const char* name : {"modulation-scale:2", "modulation-offset:2", "modulation-remove:2"}) {
        EXPECT_NE(elements.find(name), nullptr) << name;
    }
    EXPECT_NE(elements.find("modulation-scale:2")->id, elements.find("modulation-offset:2")->id);
    EXPECT_TRUE(actions.empty());
    const gui::Pos2 at = elements.find("modulation-remove:2")->rect.center();
    frame({Harness::move(at), Harness::press(at)});
    frame({Harness::release(at)});
    EXPECT_EQ(actions, (std::vector<AppAction>{actions::PrepareDesignEdit{"Remove parameter modulation",
                                                                          sound_design::edits::RemoveModulation{2}}}));
    // The route's values keep their precision.
    EXPECT_TRUE(route.scale.is_binary64());
    EXPECT_EQ(route.scale.binary64_value(), 0.5);
    // The offset was never set, so drawing the row must not have turned its default into a
    // binary64 value.
    EXPECT_FALSE(route.offset.is_binary64());
}

}  // namespace
}  // namespace orrin::vale::app
