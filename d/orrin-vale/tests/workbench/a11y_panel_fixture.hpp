// A body drawn in a central panel of a headless frame, with the elements and
// actions it recorded and the accessibility nodes the frame reported.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"

namespace orrin::vale::workbench::testing {

struct A11yPanel {
    using Body = FunctionRef<void(ulvar::gui::Ui&, PanelOutput&)>;
    using Harness = ulvar::gui::testing::Harness;

    Harness h{{1280, 820}};
    NamedElementList elements;
    std::vector<PanelAction> actions;
    std::vector<ulvar::gui::AccessNode> nodes;

    void frame(std::vector<ulvar::gui::Event> events, Body body) {
        const ulvar::gui::FullOutput& out = h.run_frame(std::move(events), [&](ulvar::gui::Context& ctx) {
            elements.clear();
            PanelOutput output;
            ulvar::gui::CentralPanel().show(ctx, [&](ulvar::gui::Ui& ui) { body(ui, output); });
            for (const ElementRecord& entry : output.elements.entries()) elements.append(entry);
            for (auto& action : output.actions) actions.push_back(std::move(action));
        });
        nodes = out.platform.accessibility;
    }
    // Press and release on the element's centre, a frame each, then a frame.
    void click(std::string_view name, Body body) {
        const ElementRecord* found = elements.find(name);
        ASSERT_NE(found, nullptr) << name;
        const ulvar::gui::Pos2 at = found->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)}, body);
        frame({Harness::release(at)}, body);
        frame({}, body);
    }
    const ulvar::gui::AccessNode* node(std::string_view name) const {
        const auto found = std::ranges::find(nodes, name, &ulvar::gui::AccessNode::name);
        return found == nodes.end() ? nullptr : &*found;
    }
    const ulvar::gui::AccessNode* node(ulvar::gui::Id id) const {
        const auto found = std::ranges::find(nodes, id, &ulvar::gui::AccessNode::id);
        return found == nodes.end() ? nullptr : &*found;
    }
    // The recorded names that start with `prefix`, in order.
    std::vector<std::string> rows(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const ElementRecord& e : elements.entries())
            if (e.name.starts_with(prefix)) out.push_back(e.name);
        return out;
    }
};

}  // namespace orrin::vale::workbench::testing
