// A headless frame for the effect pages' tests: the panel fixture's session
// with an effect document installed, the frame's elements, what was
// recorded, and the texts the accessibility layer saw.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/vale/workbench/effects/pages.hpp"
#include "orrin/vale/workbench/effects/rows.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench::testing {

// "{prefix}{node}:{Name}", the element id a row registers.
inline std::string effect_element_id(std::string_view prefix, std::uint32_t node, fx::EffectParameter key) {
    // The callee fills the string, so the tests take names from the same function as the rows do.
    // Prefix "effect-param:", node 1 and LowCrossoverHz give "effect-param:1:LowCrossoverHz".
    std::string id;
    effect_element_name(id, prefix, node, key);
    return id;
}

// Input 0 → node 1 of `kind` (the output), with the given values.
inline fx::EffectDocument one_effect(fx::EffectKind kind,
                                     std::vector<std::pair<fx::EffectParameter, double>> values = {}) {
    fx::EffectDocument document;
    fx::EffectNodeSpec node = fx::EffectNodeSpec(1, kind).with_input(0, 1.0);
    for (const auto& [key, value] : values) node = std::move(node).with_parameter(key, value);
    // The version can only rise. It starts at the document's default, is lifted to the version
    // that brought in the kind, then to what each given parameter requires. With a default of 3, a
    // kind from 5 and a parameter needing 6, it ends at 6.
    document.schema_version = std::max(document.schema_version, fx::effect_kind_record(kind.code()).since_version);
    for (const auto& [key, value] : values) {
        document.schema_version =
            std::max(document.schema_version, fx::effect_parameter_required_version(kind.byte(), key));
    }
    document.nodes.push_back(std::move(node));
    // The output is named by node id, not by position in the list.
    document.output = 1;
    return document;
}

// Holds a session, the page state and what the frames left behind. Elements, texts and values
// describe the latest frame, while actions pile up until they are taken. Nothing here applies an
// action to the session, so a test that needs the result must install the changed document itself.
class EffectFixture {
public:
    using Panel = FunctionRef<void(ulvar::gui::Ui&, PanelOutput&)>;

    PanelFixture f;
    // Public so that tests can pick a section, tab or tap before a frame. It outlives frames and
    // installs, as a running workbench's state would.
    EffectPageState page;

    // The assertions sit in install because gtest's fatal ones need a function returning void and
    // cannot be used in a constructor.
    explicit EffectFixture(fx::EffectDocument document = fx::EffectDocument::pass_through()) {
        install(std::move(document));
    }

    // Swaps the document in two steps, prepare and commit, and reads the prepared value only after
    // checking it. The page state is left alone, so it may still name a node that the new document
    // lacks.
    void install(fx::EffectDocument document) {
        auto prepared = f.session().begin("Effects").replace_sound(nullptr, std::move(document));
        ASSERT_TRUE(prepared) << prepared.error().message();
        ASSERT_TRUE(f.session().commit(std::move(prepared).value()));
    }
    EffectDesign design() const { return {const_cast<EffectFixture*>(this)->f.session()}; }
    // A missing id records a non-fatal failure and falls back to the document's first node, so the
    // returned reference always has a target as long as the document has a node.
    const fx::EffectNodeSpec& node(std::uint32_t id) const {
        const fx::EffectNodeSpec* found = design().find(id);
        if (!found) ADD_FAILURE() << "no node " << id;
        return found ? *found : design().document().nodes.front();
    }

    // One frame inside a region `width` wide (0: the whole window).
    void frame(std::vector<ulvar::gui::Event> events, Panel panel, float width = 0.0f) {
        // Assigned in the callback rather than appended to. If the harness runs the callback more
        // than once in a frame, the last pass replaces the earlier ones and no action counts
        // twice.
        std::vector<PanelAction> pass_actions;
        const auto& out = f.harness().run_frame(std::move(events), [&](ulvar::gui::Context& ctx) {
            // Cleared inside the callback for the same reason: a repeated pass must not leave its
            // elements listed twice.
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
            // The output dies with the callback, so its records are copied out here.
            for (const ElementRecord& entry : output.elements.entries()) elements_.append(entry);
            pass_actions = std::move(output.actions);
        });
        // These two lists do not run in parallel: each accessibility node adds a name, but only
        // those reporting a value add one, so an index in one says nothing about the other.
        texts_.clear();
        values_.clear();
        for (const auto& node : out.platform.accessibility) {
            texts_.push_back(node.name);
            if (node.value) values_.push_back(*node.value);
        }
        for (auto& action : pass_actions) actions_.push_back(std::move(action));
    }
    void frame(Panel panel, float width = 0.0f) { frame({}, panel, width); }

    const NamedElementList& elements() const noexcept { return elements_; }
    // Records a failure when the name is missing but does not stop the test, so callers still
    // check for null. Use has() to ask without failing. The record belongs to the latest frame;
    // take what you need from it before drawing again.
    const ElementRecord* element(std::string_view name) const {
        const ElementRecord* found = elements_.find(name);
        if (!found) ADD_FAILURE() << "no element \"" << name << "\" in the frame";
        return found;
    }
    bool has(std::string_view name) const { return elements_.find(name) != nullptr; }
    const std::vector<std::string>& texts() const noexcept { return texts_; }
    // Matches a whole text exactly; shows_part looks for a substring.
    bool shows(std::string_view text) const { return std::ranges::find(texts_, text) != texts_.end(); }
    // A widget reported this value (a number field's text, a choice).
    bool shows_value(std::string_view text) const { return std::ranges::find(values_, text) != values_.end(); }
    bool shows_part(std::string_view text) const {
        return std::ranges::any_of(texts_, [&](const std::string& t) { return t.find(text) != std::string::npos; });
    }
    // Leaves the list empty, so the next call returns only what later frames requested.
    std::vector<PanelAction> take_actions() { return std::exchange(actions_, {}); }

    // Clicks at the element's centre: press and release in one frame, then a frame.
    bool click(std::string_view name, Panel panel, float width = 0.0f) {
        const ElementRecord* found = element(name);
        if (!found) return false;
        // Copied before the first frame below, which clears the element list.
        const ulvar::gui::Pos2 at = found->interact_rect.center();
        using ulvar::gui::testing::Harness;
        // The press and the release get a frame each. The third frame has no events and records
        // whatever the click opened or changed.
        frame({Harness::move(at), Harness::press(at)}, panel, width);
        frame({Harness::release(at)}, panel, width);
        frame(panel, width);
        return true;
    }
    bool type(std::string_view name, std::string text, Panel panel, float width = 0.0f) {
        const ElementRecord* found = element(name);
        if (!found) return false;
        // The callback lets the panel fixture's typing helper run its frames through this one,
        // with the same panel and width. A true result means the field was found, not that the
        // text was accepted.
        click_and_type([&](std::vector<ulvar::gui::Event> events) { frame(std::move(events), panel, width); },
                       found->interact_rect.center(), std::move(text));
        return true;
    }

private:
    NamedElementList elements_;
    std::vector<std::string> texts_;
    std::vector<std::string> values_;
    std::vector<PanelAction> actions_;
};

// ---- The acceptance steps that reach the details panel ----

// Double-clicks the strip slot of effect `id` when the strip shows its
// centre, else scrolls the strip by 20000 one way and then the other and
// tries again; empty on success, else the failure text.
inline std::string open_effect_details(EffectFixture& fx, std::uint32_t id, EffectFixture::Panel panel) {
    using ulvar::gui::testing::Harness;
    const std::string slot_name = "effect-preview-node:" + std::to_string(id);
    const auto attempt = [&]() {
        const ElementRecord* slot = fx.elements().find(slot_name);
        const ElementRecord* strip = fx.elements().find("effect-chain");
        // A slot scrolled out of the strip can still have a record. Without this test the click
        // would land outside the strip, on whatever lies there.
        if (!slot || !strip || !strip->rect.contains(slot->interact_rect.center())) return false;
        const ulvar::gui::Pos2 at = slot->interact_rect.center();
        // Two full clicks at one point in consecutive frames make the double click; the idle
        // frames after them give the panel time to appear before it is looked up.
        fx.frame({Harness::move(at), Harness::press(at), Harness::release(at)}, panel);
        fx.frame({Harness::press(at), Harness::release(at)}, panel);
        for (int i = 0; i < 4; ++i) fx.frame(panel);
        return fx.elements().find("effect-details-panel") != nullptr;
    };
    if (attempt()) return {};
    for (const float delta : {20000.0f, -20000.0f}) {
        const ElementRecord* strip = fx.elements().find("effect-chain");
        if (!strip) break;
        fx.frame({Harness::move(strip->rect.center()),
                  ulvar::gui::event::Wheel{{delta, 0.0f}, ulvar::gui::MouseWheelUnit::Point, {}}},
                 panel);
        // Draws once more after the wheel so that the next attempt reads the slot's scrolled
        // position.
        fx.frame(panel);
        if (attempt()) return {};
    }
    return "effect " + std::to_string(id) + " is not reachable through the output strip";
}

// Up to 12 wheel steps of 120 at the panel's centre towards `element`,
// until it is fully visible inside the panel.
inline std::string scroll_effect_details_to(EffectFixture& fx, std::string_view element, EffectFixture::Panel panel) {
    using ulvar::gui::testing::Harness;
    const auto visible = [&]() {
        const ElementRecord* pane = fx.elements().find("effect-details-panel");
        const ElementRecord* target = fx.elements().find(element);
        // Both corners must lie inside, so a target taller than the panel never counts as visible.
        return pane && target && pane->rect.contains(target->rect.min) && pane->rect.contains(target->rect.max);
    };
    // The revision and a copy of the document are kept to prove that scrolling only scrolls: a
    // wheel step over a slider or number field must not edit its value. The session must hold an
    // effect document here.
    const std::uint64_t revision = fx.f.session().revision();
    const fx::EffectDocument before = *fx.f.session().current().effects();
    for (int step = 0; step < 12 && !visible(); ++step) {
        const ElementRecord* pane = fx.elements().find("effect-details-panel");
        // Written as a negated "greater than zero", so a NaN size is refused as well as an empty
        // one.
        if (!pane || !(pane->rect.width() > 0.0f && pane->rect.height() > 0.0f)) {
            return "effect detail panel has no visible viewport";
        }
        const ElementRecord* target = fx.elements().find(element);
        // A target above the panel's centre needs a positive step. With the centre at y 300, a
        // target at 100 gives 120 and one at 500 gives -120. A target with no record also gives
        // -120, searching downwards.
        const float towards = target && target->rect.center().y < pane->rect.center().y ? 120.0f : -120.0f;
        fx.frame({Harness::move(pane->rect.center()),
                  ulvar::gui::event::Wheel{{0.0f, towards}, ulvar::gui::MouseWheelUnit::Point, {}}},
                 panel);
        fx.frame(panel);
        // The revision also catches an edit that was made and undone within the step, which
        // comparing documents would miss.
        if (fx.f.session().revision() != revision || *fx.f.session().current().effects() != before) {
            return "scrolling an effect inspector changed the authored sound";
        }
    }
    if (!visible())
        return "effect parameter " + std::string(element) + " is not reachable through normal panel scrolling";
    return {};
}

// Scrolls to the field, types the text and submits it.
inline std::string type_into_effect_parameter(EffectFixture& fx, std::string_view element, std::string text,
                                              EffectFixture::Panel panel) {
    // The row must be in view first, because typing begins with a click at the field's centre.
    if (std::string failure = scroll_effect_details_to(fx, element, panel); !failure.empty()) return failure;
    if (!fx.type(element, std::move(text), panel)) return "effect parameter " + std::string(element) + " is missing";
    return {};
}

// The variant indices of a list of actions.
inline std::vector<std::size_t> action_kinds(const std::vector<PanelAction>& actions) {
    std::vector<std::size_t> kinds;
    for (const PanelAction& a : actions) kinds.push_back(a.index());
    return kinds;
}
// The kinds of the requests the effect pages make.
inline constexpr std::size_t kEditList = 2, kStaged = 4, kBegin = 5, kLive = 6, kEnd = 7;
// Ties the numbers to the variant's order, so an alternative inserted before these stops the build
// instead of making tests compare the wrong kinds.
static_assert(std::is_same_v<std::variant_alternative_t<kEditList, PanelAction>, panel_actions::EditList> &&
              std::is_same_v<std::variant_alternative_t<kStaged, PanelAction>, panel_actions::StagedValues> &&
              std::is_same_v<std::variant_alternative_t<kBegin, PanelAction>, panel_actions::BeginGesture> &&
              std::is_same_v<std::variant_alternative_t<kLive, PanelAction>, panel_actions::LiveValue> &&
              std::is_same_v<std::variant_alternative_t<kEnd, PanelAction>, panel_actions::EndGesture>);

// The heap allocations (the C allocator's too) of node 1's page in a settled
// frame 400 wide at 48000 Hz: four frames first, then the one counted.
inline std::uint64_t settled_page_allocations(EffectFixture& fx) {
    // Lives across the frames so that its storage can be reused. The page writes here and not into
    // the fixture's output, so these frames leave the fixture with no elements and no new actions.
    PanelOutput kept;
    bool counted = false;
    std::uint64_t allocations = 0;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput&) {
        kept.actions.clear();
        kept.elements.clear();
        if (!counted) {
            effect_page(ui, {fx.design(), fx.page, fx.node(1), true, kept, 48000.0f});
            return;
        }
        // Guards the page call alone, after the clearing, so allocations by the frame and the
        // fixture stay out of the count.
        const orrin::testing::AllocationGuard guard;
        effect_page(ui, {fx.design(), fx.page, fx.node(1), true, kept, 48000.0f});
        allocations = guard.counts().allocations;
    };
    for (int i = 0; i < 4; ++i) fx.frame(draw, 400.0f);
    counted = true;
    fx.frame(draw, 400.0f);
    return allocations;
}

}  // namespace orrin::vale::workbench::testing
