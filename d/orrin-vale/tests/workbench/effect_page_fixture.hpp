// A headless frame for the effect pages' tests: the panel fixture's session
// with an effect document installed, the frame's elements, what was
// recorded, and the texts the accessibility layer saw.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/vale/workbench/effects/rows.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench::testing {

// Input 0 → node 1 of `kind` (the output), with the given values.
inline fx::EffectDocument one_effect(fx::EffectKind kind,
                                     std::vector<std::pair<fx::EffectParameter, double>> values = {}) {
    fx::EffectDocument document;
    fx::EffectNodeSpec node = fx::EffectNodeSpec(1, kind).with_input(0, 1.0);
    for (const auto& [key, value] : values) node = std::move(node).with_parameter(key, value);
    document.schema_version = std::max(document.schema_version, fx::effect_kind_record(kind.code()).since_version);
    for (const auto& [key, value] : values) {
        document.schema_version =
            std::max(document.schema_version, fx::effect_parameter_required_version(kind.byte(), key));
    }
    document.nodes.push_back(std::move(node));
    document.output = 1;
    return document;
}

class EffectFixture {
public:
    using Panel = FunctionRef<void(ulvar::gui::Ui&, PanelOutput&)>;

    PanelFixture f;
    EffectPageState page;

    explicit EffectFixture(fx::EffectDocument document = fx::EffectDocument::pass_through()) {
        install(std::move(document));
    }

    void install(fx::EffectDocument document) {
        auto prepared = f.session().begin("Effects").replace_sound(nullptr, std::move(document));
        ASSERT_TRUE(prepared) << prepared.error().message();
        ASSERT_TRUE(f.session().commit(std::move(prepared).value()));
    }
    EffectDesign design() const { return {const_cast<EffectFixture*>(this)->f.session()}; }
    const fx::EffectNodeSpec& node(std::uint32_t id) const {
        const fx::EffectNodeSpec* found = design().find(id);
        if (!found) ADD_FAILURE() << "no node " << id;
        return found ? *found : design().document().nodes.front();
    }

    // One frame inside a region `width` wide (0: the whole window).
    void frame(std::vector<ulvar::gui::Event> events, Panel panel, float width = 0.0f) {
        std::vector<PanelAction> pass_actions;
        const auto& out = f.harness().run_frame(std::move(events), [&](ulvar::gui::Context& ctx) {
            elements_.clear();
            PanelOutput output;
            ulvar::gui::CentralPanel().show(ctx, [&](ulvar::gui::Ui& ui) {
                if (width > 0.0f) {
                    ui.scope({}, [&](ulvar::gui::Ui& inner) {
                        inner.set_width(width);
                        panel(inner, output);
                    });
                } else {
                    panel(ui, output);
                }
            });
            for (const ElementRecord& entry : output.elements.entries()) elements_.append(entry);
            pass_actions = std::move(output.actions);
        });
        texts_.clear();
        for (const auto& node : out.platform.accessibility) texts_.push_back(node.name);
        for (auto& action : pass_actions) actions_.push_back(std::move(action));
    }
    void frame(Panel panel, float width = 0.0f) { frame({}, panel, width); }

    const NamedElementList& elements() const noexcept { return elements_; }
    const ElementRecord* element(std::string_view name) const {
        const ElementRecord* found = elements_.find(name);
        if (!found) ADD_FAILURE() << "no element \"" << name << "\" in the frame";
        return found;
    }
    bool has(std::string_view name) const { return elements_.find(name) != nullptr; }
    bool shows(std::string_view text) const { return std::ranges::find(texts_, text) != texts_.end(); }
    bool shows_part(std::string_view text) const {
        return std::ranges::any_of(texts_, [&](const std::string& t) { return t.find(text) != std::string::npos; });
    }
    std::vector<PanelAction> take_actions() { return std::exchange(actions_, {}); }

    // Clicks at the element's centre: press and release in one frame, then a frame.
    bool click(std::string_view name, Panel panel, float width = 0.0f) {
        const ElementRecord* found = element(name);
        if (!found) return false;
        const ulvar::gui::Pos2 at = found->interact_rect.center();
        using ulvar::gui::testing::Harness;
        frame({Harness::move(at), Harness::press(at)}, panel, width);
        frame({Harness::release(at)}, panel, width);
        frame(panel, width);
        return true;
    }
    bool type(std::string_view name, std::string text, Panel panel, float width = 0.0f) {
        const ElementRecord* found = element(name);
        if (!found) return false;
        click_and_type([&](std::vector<ulvar::gui::Event> events) { frame(std::move(events), panel, width); },
                       found->interact_rect.center(), std::move(text));
        return true;
    }

private:
    NamedElementList elements_;
    std::vector<std::string> texts_;
    std::vector<PanelAction> actions_;
};

// The variant indices of a list of actions.
inline std::vector<std::size_t> action_kinds(const std::vector<PanelAction>& actions) {
    std::vector<std::size_t> kinds;
    for (const PanelAction& a : actions) kinds.push_back(a.index());
    return kinds;
}

}  // namespace orrin::vale::workbench::testing
