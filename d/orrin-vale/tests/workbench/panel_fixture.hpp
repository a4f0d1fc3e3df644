// A headless panel frame for the panels' and views' tests: a 1280 x 820 GUI
// harness, an edit session on a factory patch, the frame's element registry
// and what the panel recorded, with finders that click and type by element id.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"

namespace orrin::vale::workbench::testing {

// Clicks at `at`, types the text, presses Enter and runs two frames more,
// so that the entry has ended and its loss of focus been seen.
template <class Frame>
void click_and_type(Frame&& frame, ulvar::gui::Pos2 at, std::string text) {
    using ulvar::gui::testing::Harness;
    frame({Harness::move(at), Harness::press(at)});
    frame({Harness::release(at)});
    frame({Harness::text(std::move(text))});
    frame({Harness::key(ulvar::gui::Key::Enter)});
    frame({});
    frame({});
}

// Whether the frame painted exactly this text, on a layer of `order` when one
// is given (a tooltip's, say).
inline bool painted(const ulvar::gui::FullOutput& out, std::string_view text,
                    std::optional<ulvar::gui::Order> order = std::nullopt) {
    for (const ulvar::gui::ClippedShape& shape : out.shapes) {
        const auto* shown = std::get_if<ulvar::gui::TextShape>(&shape.shape.kind);
        if (shown && shown->galley->text == text && (!order || shape.layer.order == *order)) return true;
    }
    return false;
}

class PanelFixture {
public:
    // The panel under test, drawn once per pass.
    using Panel = FunctionRef<void(ulvar::gui::Ui&, PanelOutput&)>;

    explicit PanelFixture(const synth::Patch& patch = synth::presets::warm_poly())
        : harness_({1280.0f, 820.0f}), session_(open(patch)) {}

    ulvar::gui::testing::Harness& harness() noexcept { return harness_; }
    sound_design::EditSession& session() noexcept { return session_; }
    const NamedElementList& elements() const noexcept { return elements_; }
    // What the panel recorded in the frames since the last take.
    std::vector<PanelAction> take_actions() { return std::exchange(actions_, {}); }

    // One frame; the registry and the recorded actions are those of the pass
    // the GUI kept.
    void frame(std::vector<ulvar::gui::Event> events, Panel panel) {
        std::vector<PanelAction> pass_actions;
        last_ = &harness_.run_frame(std::move(events), [&](ulvar::gui::Context& ctx) {
            elements_.clear();
            PanelOutput output;
            ulvar::gui::CentralPanel().show(ctx, [&](ulvar::gui::Ui& ui) { panel(ui, output); });
            for (const ElementRecord& entry : output.elements.entries()) elements_.append(entry);
            pass_actions = std::move(output.actions);
        });
        for (auto& action : pass_actions) actions_.push_back(std::move(action));
    }
    void frame(Panel panel) { frame({}, panel); }
    // What the last frame painted; valid until the harness runs another.
    const ulvar::gui::FullOutput& last_frame() const { return *last_; }

    // The element of this name in the last frame; a test failure without one.
    const ElementRecord* element(std::string_view name) const {
        const ElementRecord* found = elements_.find(name);
        if (!found) ADD_FAILURE() << "no element \"" << name << "\" in the frame";
        return found;
    }

    // Press and release at the element's centre, a frame each, and a frame
    // after. False when the element is not registered.
    bool click(std::string_view name, Panel panel) {
        const ElementRecord* found = element(name);
        if (!found) return false;
        const ulvar::gui::Pos2 at = found->interact_rect.center();
        frame({ulvar::gui::testing::Harness::move(at), ulvar::gui::testing::Harness::press(at)}, panel);
        frame({ulvar::gui::testing::Harness::release(at)}, panel);
        frame(panel);
        return true;
    }

    // Clicks the element, types the text and presses Enter.
    bool type(std::string_view name, std::string text, Panel panel) {
        const ElementRecord* found = element(name);
        if (!found) return false;
        click_and_type([&](std::vector<ulvar::gui::Event> events) { frame(std::move(events), panel); },
                       found->interact_rect.center(), std::move(text));
        return true;
    }

private:
    static sound_design::EditSession open(const synth::Patch& patch) {
        auto session = sound_design::EditSession::from_patch(patch, 64, 1u << 24);
        if (!session) ADD_FAILURE() << session.error().message();
        return std::move(session).value();
    }

    ulvar::gui::testing::Harness harness_;
    sound_design::EditSession session_;
    NamedElementList elements_;
    std::vector<PanelAction> actions_;
    const ulvar::gui::FullOutput* last_ = nullptr;
};

// step01 .. step32 are 32 scalar codes in a row.
inline synth::ParameterId step_id(std::size_t i) {
    return synth::ParameterId{
        static_cast<synth::ParameterCode>(static_cast<std::uint8_t>(synth::ParameterCode::Step01) + i)};
}
// Stage `i` of an indexed parameter.
inline synth::ParameterId stage(synth::ParameterCode code, std::size_t i) {
    return synth::ParameterId{code, static_cast<std::uint8_t>(i)};
}

// A node of `kind` with default values.
inline synth::NodeSpec node_spec(std::uint32_t id, synth::NodeKind kind) {
    synth::NodeSpec spec;
    spec.id = synth::NodeId{id};
    spec.kind = kind;
    return spec;
}

// The names registered in the last frame that start with `prefix`.
inline std::vector<std::string> names_with(const PanelFixture& f, std::string_view prefix) {
    std::vector<std::string> names;
    for (const ElementRecord& e : f.elements().entries()) {
        if (e.name.starts_with(prefix)) names.push_back(e.name);
    }
    return names;
}

}  // namespace orrin::vale::workbench::testing
