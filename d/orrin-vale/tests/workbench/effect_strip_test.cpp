/*
 * Drives the effect strip in a test GUI harness and checks what each gesture leaves behind. A
 * Strip commits a four-stage chain to a session, and each frame() call feeds it events and draws
 * the strip from that session. Gestures show up in two places: the page state, such as the open
 * drag and the selection, and the list of actions, where an edit arrives as a request. The tests
 * commit a changed document themselves through install(). Slot positions come from the elements
 * recorded by the latest frame, so a frame must run before they are read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orrin/sound_design/effects/chain.hpp"
#include "orrin/vale/workbench/effects/edits.hpp"
#include "orrin/vale/workbench/effects/strip.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace ee = sound_design::effect_edits;
using fx::EffectKind;
using fx::EffectKindCode;
using fx::EffectNodeSpec;
using ulvar::gui::Pos2;
using ulvar::gui::testing::Harness;

EffectKind gain_kind() { return EffectKind::plain(EffectKindCode::Gain); }

// Input 0 → 1 → 2 → 3 → 4 (the output).
fx::EffectDocument chain_of_four(double input_gain = 1.0) {
    fx::EffectDocument document;
    // Each stage reads the one before it with a gain of input_gain / id: 1, 0.5, 0.333 and 0.25 by
    // default. All four share one kind, so ids and gains tell them apart. Passing 0.75 gives a
    // different document with the same ids and order.
    for (std::uint32_t id = 1; id <= 4; ++id)
        document.nodes.push_back(EffectNodeSpec(id, gain_kind()).with_input(id - 1, input_gain / id));
    document.output = 4;
    return document;
}

// Keeps the session and page state between frames, so a gesture can be spread over several calls.
// A change to `editable` counts from the next frame.
struct Strip {
    testing::PanelFixture f;
    EffectPageState page;
    bool editable = true;

    Strip() {
        install(chain_of_four());
        // Lays the strip out once; before this no slot is recorded and slot() would return the
        // origin.
        frame({});
    }
    // Draws nothing: the strip meets the new document in the next frame. The ASSERT macros need a
    // void function and leave only this one, so a caller carries on after a failure.
    void install(fx::EffectDocument document) {
        ASSERT_TRUE(document.validate()) << "fixture document";
        auto prepared = f.session().begin("Effects").replace_sound(nullptr, std::move(document));
        ASSERT_TRUE(prepared) << prepared.error().message();
        ASSERT_TRUE(f.session().commit(std::move(prepared).value()));
    }
    void frame(std::vector<ulvar::gui::Event> events) {
        f.frame(std::move(events), [&](ulvar::gui::Ui& ui, PanelOutput& output) {
            effect_chain_overview(ui, f.session(), page, editable, output);
        });
    }
    // Centre of the area that takes the pointer, or the origin if the last frame recorded no such
    // slot. Id 0 is the synth input.
    Pos2 slot(std::uint32_t id) const {
        const ElementRecord* found = f.element("effect-preview-node:" + std::to_string(id));
        return found ? found->interact_rect.center() : Pos2{};
    }
    // Uses `rect`, not the pointer area as slot() does, and gives 0 for a slot that was not
    // recorded.
    float slot_left(std::uint32_t id) const {
        const ElementRecord* found = f.element("effect-preview-node:" + std::to_string(id));
        return found ? found->rect.min.x : 0.0f;
    }
    // Presses on `from` and moves past the click distance; a frame more lets
    // the strip open its drag lane, so positions are read afresh after it.
    void start_drag(Pos2 from) {
        // The move comes before the press so that the pointer is already on the slot when the
        // button goes down.
        frame({Harness::move(from), Harness::press(from)});
        frame({Harness::move({from.x + 30.0f, from.y + 1.0f})});
        frame({});
    }
    // Drags effect `from` over the slot of `over`, or to `at`.
    Pos2 drag_over(std::uint32_t from, std::uint32_t over) {
        start_drag(slot(from));
        // Read only now, because the open drag lane may have shifted the slots. Callers release at
        // the returned point.
        const Pos2 at = slot(over);
        frame({Harness::move(at)});
        return at;
    }
};

TEST(EffectStripGeometry, SlotsContentWidthHeightAndLabels) {
    EXPECT_EQ(effect_slot_left(0.0f), 8.0f);
    // Places are 144 apart after a margin of 8, so place 3 starts at 8 + 432 = 440.
    EXPECT_EQ(effect_slot_left(3.0f), 8.0f + 144.0f * 3.0f);
    EXPECT_EQ(effect_slot_left(0.5f), 80.0f);  // sliding between places
    // Place 5 starts at 728; adding 116 for the slot and 8 for the right margin gives 852, the
    // same as 140 + 696 + 16.
    EXPECT_EQ(effect_strip_content_width(5), 28.0f * 5 + 116.0f * 6 + 16.0f);
    struct Case {
        float available;
        bool dragging;
        float height;
        float top;
    };
    // The heights fit the available space less 2, held between 44 and 52: 64 gives 52, 49 gives 47
    // and 30 gives 44. A drag adds 18 to both height and top, so 52 and 10 become 70 and 28.
    for (const Case& c : {Case{64, false, 52, 10}, Case{64, true, 70, 28}, Case{30, false, 44, 6},
                          Case{49, false, 47, 8}, Case{30, true, 62, 24}}) {
        EXPECT_EQ(effect_strip_body_height(c.available, c.dragging), c.height) << c.available;
        // Takes the expected height, not the computed one, so a wrong height does not upset this
        // check too.
        EXPECT_EQ(effect_slot_top_offset(c.height, c.dragging), c.top) << c.available;
    }
    EXPECT_EQ(effect_slot_top_offset(30.0f, false), 4.0f);  // never closer than 4 to the top

    struct Label {
        EffectKindCode code;
        std::string_view label;
    };
    for (const Label& l :
         {Label{EffectKindCode::MultibandCompressor, "Multiband"}, Label{EffectKindCode::Expander, "Expander"},
          Label{EffectKindCode::RotarySpeaker, "Rotary"}, Label{EffectKindCode::StereoPhaser, "Stereo phaser"},
          Label{EffectKindCode::ResonanceSuppressor, "Resonance"}}) {
        EXPECT_EQ(effect_slot_label(EffectKind::from_bits(l.code, 0)), l.label);
    }
    // A list holding one kind must be labelled like the kind alone.
    EXPECT_EQ(effect_slot_label(gain_kind()), output_effect_slot_label({gain_kind()}));
}

TEST(EffectStripGeometry, EveryDragEndRuleEndsTheDragAndAHeldDragOrItsReleaseFrameStays) {
    EXPECT_FALSE(drag_should_end({}));
    // The button is up in a release frame as well, so `primary_released` is what keeps the drag
    // alive here. With `primary_down` false on its own, the last case below, the drag ends.
    DragEndInput release_frame;
    release_frame.primary_down = false;
    release_frame.primary_released = true;
    EXPECT_FALSE(drag_should_end(release_frame));  // left to the exchange
    // Starts each time from a default input, which keeps the drag, so every case differs in one
    // flag and shows that this flag is enough.
    const auto with = [](auto change) {
        DragEndInput input;
        change(input);
        return input;
    };
    for (const DragEndInput& input :
         {with([](DragEndInput& i) { i.editable = false; }), with([](DragEndInput& i) { i.accepted = false; }),
          with([](DragEndInput& i) { i.window_focused = false; }), with([](DragEndInput& i) { i.focus_lost = true; }),
          with([](DragEndInput& i) { i.escape = true; }), with([](DragEndInput& i) { i.primary_down = false; })}) {
        EXPECT_TRUE(drag_should_end(input));
    }
}

TEST(EffectStrip, DroppingTheSecondEffectOnTheFourthExchangesThemOnceAndTheSlotsSlide) {
    Strip s;
    ASSERT_NE(s.f.elements().find("effect-overview-canvas"), nullptr);
    ASSERT_NE(s.f.elements().find("effect-chain"), nullptr);
    EXPECT_EQ(s.f.element("effect-chain")->rect.height(), 64.0f);
    const float second_left = s.slot_left(2);
    const float fourth_left = s.slot_left(4);
    EXPECT_EQ(fourth_left - second_left, 2.0f * 144.0f);

    const Pos2 fourth = s.drag_over(2, 4);
    ASSERT_TRUE(s.page.drag_transaction);
    EXPECT_EQ(s.page.drag_effect, 2u);
    EXPECT_NE(s.f.elements().find("effect-drag-ghost"), nullptr);
    EXPECT_NE(s.f.elements().find("effect-swap-target:4"), nullptr);
    EXPECT_TRUE(s.f.take_actions().empty());  // a drag alone edits nothing

    // Released where the pointer last moved, over slot 4, which turns the open drag into a single
    // edit.
    s.frame({Harness::release(fourth)});
    EXPECT_FALSE(s.page.drag_transaction);
    // The selection names the dragged effect, 2, and not the slot it was dropped on.
    EXPECT_EQ(s.page.selected_slot, 2u);
    std::vector<PanelAction> actions = s.f.take_actions();
    ASSERT_EQ(actions.size(), 1u);
    const auto& list = std::get<panel_actions::EditList>(actions[0]);
    EXPECT_EQ(list.label, "Exchange output effects");
    ASSERT_EQ(list.edits.size(), 1u);
    // Must be worked out before the install below, since it starts from the session's current
    // document; afterwards it would exchange stages that are already exchanged.
    const auto expected = sound_design::project_effect_chain(*s.f.session().current().effects())->exchange_stages(2, 4);
    ASSERT_TRUE(expected);
    // The edit carries the whole exchanged document, not a description of the swap.
    EXPECT_EQ(list.edits[0], sound_design::SoundEdit(ee::ReplaceDocument{expected.value()}));

    // Applied, both slots slide to their new places over 0.22 s (0.1 s a frame).
    s.install(expected.value());
    s.frame({});
    EXPECT_EQ(s.slot_left(2), second_left);  // the slide starts where it was
    // Now 0.1 s of the 0.22 s have passed, so both slots lie strictly between their old and new
    // places.
    s.frame({});
    EXPECT_GT(s.slot_left(2), second_left);
    EXPECT_LT(s.slot_left(2), fourth_left);
    EXPECT_LT(s.slot_left(4), fourth_left);
    EXPECT_GT(s.slot_left(4), second_left);
    s.frame({});
    // The frame before this one reaches only 0.2 s; this one reaches 0.3 s, past the end of the
    // slide.
    s.frame({});
    EXPECT_EQ(s.slot_left(2), fourth_left);
    EXPECT_EQ(s.slot_left(4), second_left);
    EXPECT_TRUE(s.f.take_actions().empty());
}

TEST(EffectStrip, DroppingAnEffectOnItselfOrOutsideATargetDoesNothing) {
    Strip s;
    // One Strip serves all three drops, so a drag left open by one pass would disturb the next.
    for (int where = 0; where < 3; ++where) {
        s.start_drag(s.slot(2));
        ASSERT_TRUE(s.page.drag_transaction);
        const Pos2 second = s.slot(2);
        const Pos2 drop = where == 0   ? Pos2{second.x - 20.0f, second.y}    // itself
                          : where == 1 ? s.slot(0)                           // the synth input
                                       : Pos2{second.x, second.y + 300.0f};  // outside the strip
        s.frame({Harness::move(drop)});
        s.frame({Harness::release(drop)});
        EXPECT_FALSE(s.page.drag_transaction);
        // One more frame, so that an edit sent late would be caught too.
        s.frame({});
        EXPECT_TRUE(s.f.take_actions().empty());
    }
}

TEST(EffectStrip, TheSynthInputIsSelectedByAClickButNeverDragged) {
    Strip s;
    const Pos2 input = s.slot(0);
    // Press and release at the same point count as a click, which both selects the input and opens
    // its page.
    s.frame({Harness::move(input), Harness::press(input)});
    s.frame({Harness::release(input)});
    EXPECT_EQ(s.page.selected_slot, 0u);
    EXPECT_EQ(s.page.page_slot, 0u);
    // The same gesture that opens a drag on effect 2 in the other tests.
    s.start_drag(input);
    EXPECT_FALSE(s.page.drag_transaction);
    EXPECT_EQ(s.f.elements().find("effect-drag-ghost"), nullptr);
    s.frame({Harness::release(s.slot(3))});
    EXPECT_TRUE(s.f.take_actions().empty());
}

TEST(EffectStrip, EachEndRuleDropsAnOpenDragWithoutAnEdit) {
    using ulvar::gui::Event;
    // One way to break off a drag: either events to send, or a change to the strip or the session
    // made before the next frame.
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool read_only = false;
        bool design_changed = false;
    };
    const std::vector<Case> cases = {
        {"escape", {Harness::key(ulvar::gui::Key::Escape)}},
        {"focus loss", {ulvar::gui::event::WindowFocused{false}}},
        {"secondary press", {}},
        {"read only", {}, true},
        {"design changed", {}, false, true},
    };
    for (const Case& c : cases) {
        Strip s;
        // The drag is held over a valid target, where a plain release would exchange effects 2 and
        // 4.
        const Pos2 fourth = s.drag_over(2, 4);
        ASSERT_TRUE(s.page.drag_transaction) << c.name;
        std::vector<Event> events = c.events;
        // This event needs a slot position that is known only once the drag is open, so the table
        // leaves its events empty.
        if (std::string_view(c.name) == "secondary press")
            events.push_back(Harness::press(fourth, ulvar::gui::PointerButton::Secondary));
        s.editable = !c.read_only;
        if (c.design_changed) {
            // Only the gains change, not the ids or their order, so a drag ends even when its
            // slots still exist.
            s.install(chain_of_four(0.75));
        }
        // A single frame has to end the drag; the release that follows must find nothing to drop.
        s.frame(std::move(events));
        EXPECT_FALSE(s.page.drag_transaction) << c.name;
        s.frame({Harness::release(fourth)});
        EXPECT_TRUE(s.f.take_actions().empty()) << c.name;
    }
}

TEST(EffectStrip, AReadOnlyStripStartsNoDrag) {
    Strip s;
    // The constructor has already drawn one editable frame; the lock takes effect from the first
    // frame of start_drag.
    s.editable = false;
    s.start_drag(s.slot(2));
    EXPECT_FALSE(s.page.drag_transaction);
    s.frame({Harness::release(s.slot(4))});
    EXPECT_TRUE(s.f.take_actions().empty());
    // The press travelled too far to be a click, so it selects nothing either.
    EXPECT_EQ(s.page.selected_slot, std::nullopt);
}

// The text laid out on the tooltip layer of the widget `id` after the pointer
// rested at `at` for a second.
std::shared_ptr<const ulvar::gui::Galley> tooltip_galley(Harness& h, ulvar::gui::Id id, Pos2 at,
                                                         FunctionRef<void(ulvar::gui::Ui&)> draw) {
    namespace gui = ulvar::gui;
    const auto build = [&](gui::Context& ctx) { gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { draw(ui); }); };
    h.run_frame({Harness::move(at)}, build);
    // Ten frames of rest let the hover delay pass; the frame after them is the one searched.
    for (int i = 0; i < 10; ++i) h.run_frame(build);
    // The tooltip's layer id is derived from the widget's id, so text from another widget's
    // tooltip is not picked up.
    const gui::LayerId layer{gui::Order::Tooltip, gui::child_id(id, "tooltip")};
    for (const gui::ClippedShape& shape : h.run_frame(build).shapes) {
        if (shape.layer != layer) continue;
        // Passes over shapes that are not text. The galley is held by a shared pointer and so
        // outlives the frame's shapes; null means that no tooltip text appeared.
        if (const auto* text = std::get_if<gui::TextShape>(&shape.shape.kind)) return text->galley;
    }
    return nullptr;
}

TEST(EffectStrip, TheSlotsHoverTheirOwnTexts) {
    // The input and an effect, one for each of the two texts.
    for (const std::uint32_t id : {0u, 3u}) {
        Strip s;
        const ElementRecord* slot = s.f.element("effect-preview-node:" + std::to_string(id));
        ASSERT_NE(slot, nullptr);
        const auto shown =
            tooltip_galley(s.f.harness(), slot->id, slot->interact_rect.center(), [&](ulvar::gui::Ui& ui) {
                // tooltip_galley runs the harness directly and not through Strip::frame, so the
                // draw brings its own output.
                PanelOutput output;
                effect_chain_overview(ui, s.f.session(), s.page, true, output);
            });
        ASSERT_NE(shown, nullptr) << id;
        // The same text on a plain widget of this size in another context.
        Harness reference({1280.0f, 820.0f});
        const ulvar::gui::Id probe = ulvar::gui::id_of("probe");
        const auto expected = tooltip_galley(reference, probe, slot->rect.center(), [&](ulvar::gui::Ui& ui) {
            // The probe takes the slot's own rectangle, so that its tooltip is placed alike and
            // glyph positions can be compared directly.
            ulvar::gui::Response r = ui.interact(slot->rect, probe, ulvar::gui::Sense::click_and_drag());
            ulvar::gui::on_hover_text(ui, r,
                                      id == 0 ? "Combined keyboard and MIDI audio"
                                              : "Double-click for parameters \u00B7 drag onto another effect "
                                                "to swap order");
        });
        ASSERT_NE(expected, nullptr);
        // Atlas places differ between contexts; the laid-out text does not.
        const auto placed = [](const ulvar::gui::Galley& g) {
            std::vector<ulvar::gui::Rect> rects;
            for (const ulvar::gui::Glyph& glyph : g.glyphs) rects.push_back(glyph.rect);
            return std::pair{rects, g.caret_x};
        };
        EXPECT_EQ(placed(*shown), placed(*expected)) << id;
    }
}

TEST(EffectStrip, TheSlotMenuOpensThePageOrDeletesTheEffect) {
    Strip s;
    // A secondary click, then one more frame in which the menu's entries are drawn and can be
    // found by name.
    const auto open_menu = [&](std::uint32_t id) {
        const Pos2 at = s.slot(id);
        s.frame({Harness::move(at), Harness::press(at, ulvar::gui::PointerButton::Secondary)});
        s.frame({Harness::release(at, ulvar::gui::PointerButton::Secondary)});
        s.frame({});
    };
    open_menu(3);
    const auto click = [&](std::string_view name) {
        return s.f.click(name, [&](ulvar::gui::Ui& ui, PanelOutput& output) {
            effect_chain_overview(ui, s.f.session(), s.page, s.editable, output);
        });
    };
    ASSERT_TRUE(click("effect-context-edit:3"));
    EXPECT_EQ(s.page.page_slot, 3u);
    // Opening a page changes page state alone, so no edit is sent.
    EXPECT_TRUE(s.f.take_actions().empty());
    EXPECT_EQ(s.f.elements().find("effect-context-edit:3"), nullptr);  // closed

    open_menu(2);
    ASSERT_TRUE(click("effect-delete:2"));
    std::vector<PanelAction> actions = s.f.take_actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<panel_actions::EditList>(actions[0]).label, "Delete output effect");

    // The synth input has no menu.
    open_menu(0);
    EXPECT_EQ(s.f.elements().find("effect-delete:0"), nullptr);
}

TEST(EffectStrip, ARevealedSelectionIsScrolledIntoViewOnce) {
    Strip s;
    fx::EffectDocument document;
    // Effect 30 takes place 30, as the input holds place 0, and so starts at 8 + 144 × 30 = 4328,
    // far along the strip.
    for (std::uint32_t id = 1; id <= 30; ++id)
        document.nodes.push_back(EffectNodeSpec(id, gain_kind()).with_input(id - 1, 1.0));
    document.output = 30;
    s.install(std::move(document));
    s.frame({});
    ASSERT_TRUE(s.page.strip_rect);
    EXPECT_EQ(s.f.elements().find("effect-preview-node:30"), nullptr);  // off the visible part
    s.page.select(30);
    s.page.reveal_selection = true;
    // Several frames give the scroll time to settle. The strip clears the request itself, which is
    // why the reveal does not repeat.
    for (int i = 0; i < 8; ++i) s.frame({});
    EXPECT_FALSE(s.page.reveal_selection);
    const ElementRecord* last = s.f.element("effect-preview-node:30");
    ASSERT_NE(last, nullptr);
    // Both edges are checked, so a slot that is only partly visible fails.
    EXPECT_GE(last->rect.min.x, s.page.strip_rect->min.x);
    EXPECT_LE(last->rect.max.x, s.page.strip_rect->max.x);
}

}  // namespace
}  // namespace orrin::vale::workbench
