/*
 * Drives the module inspector page frame by frame with simulated pointer, wheel and keyboard
 * input, then checks which rows it registers and which parameter edits it gives out. Most tests go
 * through a small wrapper that owns a one-module design and the page's state: a frame draws the
 * page, copies its named elements to the panel fixture and appends its edits to a growing list.
 * Clicks and typing find their targets by those names, so a frame has to be drawn before input is
 * sent. The hover and allocation tests run the harness directly, because they need the painted
 * shapes or a count taken tightly around the page call.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/views/inspector/inspector.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/signals/precision_note.hpp"
#include "orrin/vale/workbench/ui_context.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using synth::NodeKind;
using synth::NodeKindCode;
using wb::testing::PanelFixture;

// The precision is fixed when the parameter store is built, and it decides whether an edit of the
// module comes out as a 32-bit or a 64-bit one.
synth::NodeSpec node(std::uint32_t id, NodeKind kind, synth::MapPrecision precision = synth::MapPrecision::Binary32) {
    synth::NodeSpec spec;
    spec.id = synth::NodeId{id};
    spec.kind = kind;
    spec.parameters = synth::ParameterValues(precision);
    return spec;
}

// An inspector over a one-module design, drawn each frame `height` high.
struct Inspector {
    PanelFixture f;
    synth::Patch design;
    InspectorState state;
    // Grows over all frames; a test that wants only later edits clears it first.
    std::vector<KeyedParameterEdit> edits;
    std::optional<HostedEditor> segments;
    std::optional<HostedEditor> sequencer;
    float height = 700.0f;
    bool locked = false;
    // Borrowed: the compiled patch must outlive the frames drawn with it. Null means that no
    // program is running.
    const synth::compile::CompiledPatch* running = nullptr;

    explicit Inspector(synth::NodeSpec module) {
        design.nodes.push_back(std::move(module));
        state.selected = true;
        // Taken from the stored node, because `module` has been moved from by now.
        state.module = design.nodes[0].id.value;
    }
    // The context is built anew in each call, so a test can change the height, the lock, the
    // editors or the running program between frames and see the effect in the next one.
    void draw(gui::Ui& ui, wb::PanelOutput& panel) {
        InspectorOutput out;
        const InspectorContext context{design, running, locked, segments, sequencer, std::nullopt};
        module_inspector_page(ui, context, state, out, height);
        for (const auto& e : out.elements.entries()) panel.elements.append(e);
        for (auto& e : out.parameter_edits) edits.push_back(std::move(e));
    }
    auto panel() {
        // The callback holds `this`, so it must not outlive the Inspector or be used after the
        // object has moved.
        return [this](gui::Ui& ui, wb::PanelOutput& out) { draw(ui, out); };
    }
    void frame(std::vector<gui::Event> events = {}) { f.frame(std::move(events), panel()); }
    bool click(std::string_view name) { return f.click(name, panel()); }
    bool type(std::string_view name, std::string text) { return f.type(name, std::move(text), panel()); }
    // The canonical names of the rows registered in the last frame.
    std::vector<std::string> rows() const {
        std::vector<std::string> names;
        // The closing colon keeps module 3 from matching names of module 30. For module 4,
        // "parameter:4:cutoff" is cut to "cutoff", while "parameter-filter" does not match at all.
        const std::string prefix = fmt::format("parameter:{}:", state.module);
        for (const auto& e : f.elements().entries()) {
            if (e.name.starts_with(prefix)) names.push_back(e.name.substr(prefix.size()));
        }
        return names;
    }
    bool has(std::string_view name) const { return f.elements().find(name) != nullptr; }
};

// The full list in the catalog's own order, taken without the page, so that comparing it with
// rows() checks the order as well as the content.
std::vector<std::string> catalog_names(const synth::NodeSpec& module) {
    std::vector<std::string> names;
    for (const auto& d : synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(module.kind))) {
        names.emplace_back(d.parameter.text().view());
    }
    return names;
}

TEST(ModuleInspector, FiltersByLabelTranslatedLabelOrCanonicalName) {
    Inspector in(node(3, NodeKind(NodeKindCode::FilterBank)));
    in.height = 4000.0f;  // every row visible
    // The screen has to grow with the page height: rows outside the visible part are not
    // registered, and rows() would then be shorter than the catalog.
    in.f.harness().set_screen({1280.0f, 4000.0f});
    in.frame();
    EXPECT_TRUE(in.has("module-numerics"));
    EXPECT_EQ(in.rows(), catalog_names(in.design.nodes[0]));
    EXPECT_FALSE(in.has("parameter-filter"));

    ASSERT_TRUE(in.click("parameter-filter-toggle"));
    ASSERT_TRUE(in.has("parameter-filter"));
    // Capitals on purpose: the canonical names are in lower case, so a match shows that case is
    // ignored.
    ASSERT_TRUE(in.type("parameter-filter", "CENTER"));
    std::vector<std::string> centers;
    // Padded to two digits, from center01 to center12, in catalog order.
    for (int i = 1; i <= 12; ++i) centers.push_back(fmt::format("center{:02}", i));
    EXPECT_EQ(in.rows(), centers);

    // Closing clears the text; reopening shows an empty field.
    ASSERT_TRUE(in.click("parameter-filter-toggle"));
    EXPECT_TRUE(in.state.filter.empty());
    EXPECT_FALSE(in.has("parameter-filter"));
    EXPECT_EQ(in.rows().size(), catalog_names(in.design.nodes[0]).size());
    ASSERT_TRUE(in.click("parameter-filter-toggle"));
    EXPECT_TRUE(in.has("parameter-filter"));
    EXPECT_TRUE(in.state.filter.empty());

    // A text only the Simplified Chinese label holds keeps its rows.
    ui::set_interface_language(in.f.harness().ctx(), ulvar::kit::Language::ChineseSimplified);
    // Fetched after the language was set, so that the lookup gives the Chinese label.
    const auto catalog = wb::app_catalog(in.f.harness().ctx());
    const auto& first =
        synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(in.design.nodes[0].kind))[0];
    const std::string translated(catalog.lookup(first.label));
    // Were the label untranslated, the filter would match through the English text and the rest
    // would prove nothing.
    ASSERT_NE(translated, first.label);
    // Written straight into the state, not typed, so a frame must be drawn before the rows follow
    // it.
    in.state.filter = translated;
    in.frame();
    const auto kept = in.rows();
    ASSERT_FALSE(kept.empty());
    // Other labels may hold the same text, so just the first kept row is pinned.
    EXPECT_EQ(kept[0], first.parameter.text().view());
}

TEST(ModuleInspector, FilterTextsOfAnyScriptNeverStop) {
    const auto catalog = ulvar::kit::Catalog{};
    // Texts that are awkward to decode or to compare without case: a combining mark alone and
    // after its letter, bytes that are not valid UTF-8, a capital whose lower case can take more
    // than one code point, and the two small forms of sigma. The explicit length 3 keeps the null
    // byte and the letter after it, which a plain literal would lose.
    const std::string filters[] = {"\u0301", "e\u0301", "ÄÖÜ", "\xff\xfe", std::string("a\0b", 3), "İ", "σς"};
    for (const std::string& filter : filters) {
        for (const NodeKindCode code : {NodeKindCode::FilterBank, NodeKindCode::Additive}) {
            const auto module = node(1, code == NodeKindCode::Additive ? NodeKind::additive(64) : NodeKind(code));
            // Just a bound is checked, because the point is that the call returns for each text;
            // how many rows match is left open.
            EXPECT_LE(filtered_parameters(catalog, module, filter).size(), catalog_names(module).size());
        }
    }
}

TEST(ModuleInspector, SegmentEditorOnlyWhileTheFilterIsEmpty) {
    Inspector in(node(9, NodeKind::function_generator(4, synth::FunctionMode::Gated)));
    int drawn = 0;
    bool go_on = true;
    const auto editor = [&](gui::Ui&, const synth::NodeSpec&) {
        ++drawn;
        // The last field tells the page whether to draw the parameter list after the editor. The
        // lambda reads `go_on` by reference, so changing it between frames changes the next
        // answer.
        return HostedEditorResult{{}, std::nullopt, go_on};
    };
    in.segments = editor;
    in.frame();
    // Compared with zero, not one, so the test does not depend on how often the page calls the
    // editor in a frame.
    EXPECT_GT(drawn, 0);
    EXPECT_FALSE(in.rows().empty());
    go_on = false;  // the editor stops the list
    in.frame();
    EXPECT_TRUE(in.rows().empty());
    drawn = 0;
    // A canonical name always matches itself, so at least one row stays, and the rows seen below
    // cannot be due to an empty filter.
    in.state.filter = catalog_names(in.design.nodes[0]).back();
    in.frame();
    EXPECT_EQ(drawn, 0);
    EXPECT_FALSE(in.rows().empty());
}

TEST(ModuleInspector, SequencersHaveNoToggleAndAListAtLeast80High) {
    for (const NodeKind kind : {NodeKind(NodeKindCode::StepSequencer), NodeKind::control_sequencer(8)}) {
        Inspector in(node(2, kind));
        // Less than the least height of the list, so the viewport must come out taller than the
        // space offered: at least 80 although 60 was given.
        in.height = 60.0f;
        in.frame();
        in.frame();
        EXPECT_TRUE(in.has("module-numerics"));
        EXPECT_FALSE(in.has("parameter-filter-toggle"));
        const auto* viewport = in.f.element("module-parameters-viewport");
        ASSERT_NE(viewport, nullptr);
        EXPECT_GE(viewport->rect.height(), 80.0f);
    }
    // An unselected or absent module draws nothing.
    Inspector none(node(2, NodeKind(NodeKindCode::Vca)));
    // `selected` stays true here; it is the id without a module that leaves the page empty.
    none.state.module = 99;
    none.frame();
    EXPECT_TRUE(none.f.elements().empty());
}

TEST(ModuleInspector, ExactEditsKeepTheValuesPrecision) {
    const synth::ParameterId cutoff = synth::ParameterId::parse("cutoff").value();
    for (const auto precision : {synth::MapPrecision::Binary32, synth::MapPrecision::Binary64}) {
        synth::NodeSpec filter = node(4, NodeKind::filter(synth::FilterMode::Lowpass), precision);
        if (precision == synth::MapPrecision::Binary64) {
            filter.parameters.set(cutoff, synth::MappingValue::binary64(1000.0));
        }
        Inspector in(filter);
        in.frame();
        // Read before typing, so that the check at the end measures this one edit.
        const std::uint64_t counter = in.state.edit_counter;
        // More digits than a 32-bit value holds. Floats near 1234 lie about 0.00012 apart, so the
        // 32-bit edit carries the nearest float, while the 64-bit edit must equal the typed number
        // as a double.
        ASSERT_TRUE(in.type("parameter:4:cutoff", "1234.5678901"));
        ASSERT_EQ(in.edits.size(), 1u);
        const KeyedParameterEdit& edit = in.edits[0];
        EXPECT_EQ(edit.label, "Edit Cutoff");
        EXPECT_EQ(edit.merge_mode, 1);
        if (precision == synth::MapPrecision::Binary64) {
            // The kind of edit matters as much as its value: a 64-bit parameter sent through the
            // 32-bit edit would lose digits without notice.
            const auto* set = std::get_if<sound_design::edits::SetParameter64>(&edit.edit);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->value, 1234.5678901);
        } else {
            const auto* set = std::get_if<sound_design::edits::SetParameter>(&edit.edit);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->value, 1234.5678901f);
        }
        // The field lost its focus once: the counter advanced once.
        EXPECT_EQ(in.state.edit_counter, counter + 1);
    }
}

TEST(ModuleInspector, ASliderDragCommitsUnderOneKey) {
    Inspector in(node(4, NodeKind::filter(synth::FilterMode::Lowpass)));
    in.frame();
    const auto* slider = in.f.element("slider:4:cutoff");
    ASSERT_NE(slider, nullptr);
    const gui::Pos2 at = slider->rect.center();
    // The key that the drag is expected to use, read before the press.
    const std::uint64_t counter = in.state.edit_counter;
    in.frame({Harness::move(at), Harness::press(at)});
    // Four moves of 8 points each, ending at the 32 at which the button is released.
    for (int i = 1; i <= 4; ++i) in.frame({Harness::move({at.x + 8.0f * i, at.y})});
    in.frame({Harness::release({at.x + 32.0f, at.y})});
    in.frame();
    // With a single edit, the shared key would show nothing.
    ASSERT_GE(in.edits.size(), 2u);
    for (const auto& e : in.edits) {
        EXPECT_EQ(e.merge_mode, 1);
        EXPECT_EQ(e.merge_key, counter);
        EXPECT_EQ(e.label, "Edit Cutoff");
    }
    // Unlike typing, which advances the counter once when the field loses its focus, the drag
    // leaves it as it was.
    EXPECT_EQ(in.state.edit_counter, counter);

    // Locked: the slider is disabled.
    in.edits.clear();
    in.locked = true;
    in.frame({Harness::move(at), Harness::press(at)});
    // Far enough to change the value if the slider still took input, so an empty list means that
    // it is disabled.
    in.frame({Harness::move({at.x - 40.0f, at.y})});
    in.frame({Harness::release({at.x - 40.0f, at.y})});
    EXPECT_TRUE(in.edits.empty());

    synth::ParameterDescriptor single{"One",
                                      2.0f,
                                      2.0f,
                                      2.0f,
                                      0.0f,
                                      synth::ParameterId::parse("cutoff").value(),
                                      synth::ParameterUnit::Plain,
                                      synth::ParameterScale::Linear};
    // With its bounds equal there is no range to move through, so the parameter gets no slider.
    EXPECT_FALSE(has_position_slider(single));
    // NaN is equal to nothing, not even itself, so these bounds do not count as equal and the
    // slider stays.
    single.maximum = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(has_position_slider(single));
}

TEST(ModuleInspector, RowsAreVirtualised) {
    Inspector in(node(6, NodeKind::additive(64)));
    in.height = 600.0f;
    in.frame();
    in.frame();
    const auto names = catalog_names(in.design.nodes[0]);
    const auto shown = in.rows();
    ASSERT_FALSE(shown.empty());
    // The list registers the rows near the viewport and not the whole catalog, which keeps the
    // cost of a frame independent of the number of parameters.
    EXPECT_LT(shown.size(), 20u);
    EXPECT_EQ(shown.front(), names.front());
    const auto* viewport = in.f.element("module-parameters-viewport");
    ASSERT_NE(viewport, nullptr);
    const gui::Pos2 over = viewport->rect.center();
    // One wheel event may not reach the end at once, so it is repeated until the last catalog row
    // is the last one shown. The test for an empty list comes first because back() needs an
    // element. The limit of 400 turns a list that never arrives into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 400 && (in.rows().empty() || in.rows().back() != names.back()); ++i) {
        // The pointer is moved in the same frame so that it is over the list when the wheel turns.
        in.frame({Harness::move(over), gui::event::Wheel{{0.0f, -100000.0f}, gui::MouseWheelUnit::Point, {}}});
    }
    in.frame();
    ASSERT_FALSE(in.rows().empty());
    EXPECT_EQ(in.rows().back(), names.back());
    EXPECT_LT(in.rows().size(), 20u);
}

// The texts on the tooltip layer of the element after the pointer rested near
// its left end (a row label's text).
std::vector<std::shared_ptr<const gui::Galley>> hover_texts(Inspector& in, std::string_view name) {
    const wb::ElementRecord* e = in.f.element(name);
    if (e == nullptr) return {};
    const gui::Id id = e->id;
    // Draws through the harness itself, because the shapes of the finished frame are needed; the
    // panel output is dropped.
    const auto build = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            wb::PanelOutput out;
            in.draw(ui, out);
        });
    };
    in.f.harness().run_frame({Harness::move({e->interact_rect.min.x + 10.0f, e->interact_rect.center().y})}, build);
    // The pointer stays still meanwhile, which lets the tooltip's delay run out.
    for (int i = 0; i < 10; ++i) in.f.harness().run_frame(build);
    std::vector<std::shared_ptr<const gui::Galley>> texts;
    // The layer's id is derived from the element's, so texts of the page and of other tooltips are
    // left out.
    const gui::LayerId layer{gui::Order::Tooltip, gui::child_id(id, "tooltip")};
    for (const gui::ClippedShape& shape : in.f.harness().run_frame(build).shapes) {
        const auto* text = std::get_if<gui::TextShape>(&shape.shape.kind);
        // The shared pointer keeps the laid-out text alive after the frame's shapes are replaced.
        if (shape.layer == layer && text != nullptr) texts.push_back(text->galley);
    }
    return texts;
}

TEST(ModuleInspector, TheRunningProgramsPrecisionNotesAreTheHoversOfTheTitleAndTheParameters) {
    const synth::Patch patch = synth::presets::warm_poly();
    // Kept outside the loop, because the Inspector holds just a pointer to the compiled patch.
    auto compiled = sound_design::compile_sound_patch(patch, std::nullopt);
    ASSERT_TRUE(compiled) << compiled.error().message();
    for (const bool running : {true, false}) {
        Inspector in(patch.nodes[0]);  // oscillator 1
        // The constructor selected the module by its id. The whole patch contains that id too, so
        // the selection still holds after this assignment.
        in.design = patch;
        in.running = running ? &compiled.value().get() : nullptr;
        in.frame();
        // Picks the tooltip text that begins with the heading, since the hover may show other
        // texts as well. Null means that no such note was shown.
        const auto note = [&](std::string_view element, std::string_view heading) {
            for (const auto& galley : hover_texts(in, element)) {
                if (galley->text.starts_with(heading)) return galley;
            }
            return std::shared_ptr<const gui::Galley>();
        };
        const auto control = note("parameter-numerics:1:level", "Compiled control boundaries\nStored value: 32-bit");
        const auto signal = note("module-numerics", "Compiled signal boundaries\nGraph connections: 32-bit");
        // Present with a running program and absent without one, so a single comparison serves
        // both passes.
        EXPECT_EQ(control != nullptr, running);
        EXPECT_EQ(signal != nullptr, running);
        if (control) {
            EXPECT_GT(control->rows, 3u);  // wrapped
            EXPECT_LE(control->width(), wb::kPrecisionNoteMaxWidth);
        }
    }
}

// The largest catalog scrolled to its middle: once the scroll has settled,
// frames allocate nothing.
TEST(ModuleInspector, ASettledFrameAllocatesNothing) {
    Harness h({1280, 820});
    synth::Patch design;
    design.nodes.push_back(node(1, NodeKind::spectral_morph(64, 0, synth::MorphInterpolation::Polar)));
    InspectorState state;
    state.selected = true;
    state.module = 1;
    const InspectorContext context{design, nullptr, false, std::nullopt, std::nullopt, std::nullopt};
    // Kept across frames and cleared, not rebuilt, so that its storage is reused; a fresh output
    // in each frame could allocate by itself.
    InspectorOutput out;
    std::vector<std::uint64_t> allocations;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            out.elements.clear();
            // Read directly around the page call, so the panel, the harness and the push_back
            // below are not counted.
            const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
            module_inspector_page(u, context, state, out, 700.0f);
            const std::uint64_t used = orrin::testing::thread_heap_counts().allocations - before;
            allocations.push_back(used);
        });
    };
    h.run_frame(ui);
    const gui::Rect viewport = out.elements.find("module-parameters-viewport")->rect;
    h.run_frame(
        {Harness::move(viewport.center()),
         gui::event::Wheel{{0.0f, -907.0f * 0.5f * (kParameterRowHeight + 4.0f)}, gui::MouseWheelUnit::Point, {}}},
        ui);
    // The scroll settles over the frames that follow.
    for (int frame = 0; frame < 4; ++frame) h.run_frame(ui);
    // The frames so far warmed up caches and moved the scroll, so their counts are dropped.
    allocations.clear();
    for (int frame = 0; frame < 4; ++frame) h.run_frame(ui);
    // The expected vector takes its length from the recorded one, so the number of passes per
    // frame does not matter, just that each count is zero.
    EXPECT_EQ(allocations, std::vector<std::uint64_t>(allocations.size(), 0)) << allocations.front();
}

}  // namespace
}  // namespace orrin::vale::views
