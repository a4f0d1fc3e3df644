/*
 * Drives combo boxes, checkboxes, selectables, sliders and a full window by rebuilding the
 * interface once per frame and feeding input events into that frame. A widget's response is
 * overwritten by the next frame, so the tests lay out once, aim clicks with the rectangles
 * reported, and read one-frame flags before running further. A closing frame then lets state and
 * accessibility nodes catch up before they are compared. Table-driven cases build a new fixture
 * per row, so no focus, popup or value carries over.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/slider.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

using testing::access_node;

// Press and release go into a single frame, so the position must come from a rectangle that an
// earlier frame laid out.
std::vector<Event> click(Pos2 p) { return {Harness::press(p), Harness::release(p)}; }

// One combo box in a 400 by 300 screen, with the choice kept by the caller. Run a frame before
// using r or out: until then r is default-built and out is null.
struct Combo {
    Harness h{{400, 300}};
    const Id id = id_of("endpoint-node");
    const char* names[3] = {"#1 Oscillator", "#2 Filter", "#3 Amp"};
    std::size_t selected = 0;
    Response r;
    const FullOutput* out = nullptr;
    void frame(std::vector<Event> events = {}) {
        // selected_text is read before the list callback runs, so a choice made in this frame
        // reaches the button's text one frame later.
        out = &h.run_frame(std::move(events), [&](Context& ctx) {
            Ui ui(ctx, id_of("root"), LayerId::background(), {{20, 20}, {400, 300}});
            r = combo_box(ui, {.id = id, .label = "Module", .width = 140.0f, .selected_text = names[selected]},
                          [&](ComboList& list) {
                              for (std::size_t i = 0; i < 3; ++i) {
                                  if (list.entry(names[i], i == selected)) selected = i;
                              }
                          });
        });
    }
    bool open() { return popup::is_open(h.ctx(), ComboBox::popup_id(id)); }
    // Reads the popup's remembered area without testing for one, so call it only after a frame has
    // shown the open list.
    Rect list() {
        const auto a = Area::remembered(h.ctx(), ComboBox::popup_id(id));
        return rect_from_min_size(a->pos, a->size);
    }
    // The centre of entry i, the list's margin and the entries' height and spacing from the style.
    Pos2 entry(std::size_t i) { return {list().min.x + 30, list().min.y + 6 + 21.0f * i + 9}; }
};

TEST(ComboBoxes, OpenBelowCloseOnAChoiceEscapeOrAClickOutsideAndTakeKeys) {
    const struct {
        const char* name;
        std::function<void(Combo&)> act;
        bool open;
        std::size_t selected;
        bool changed;
    } cases[] = {
        {"a click opens it", [](Combo& c) { c.frame(click(c.r.rect.center())); }, true, 0, false},
        {"a choice closes it",
         [](Combo& c) {
             c.frame(click(c.r.rect.center()));
             // The empty frame lets the opened list be laid out, because entry() needs its
             // remembered position to aim the next click.
             c.frame();
             c.frame(click(c.entry(2)));
         },
         false, 2, true},
        {"Escape closes it",
         [](Combo& c) {
             c.frame(click(c.r.rect.center()));
             c.frame();
             c.frame({Harness::key(Key::Escape)});
         },
         false, 0, false},
        {"a click outside closes it",
         [](Combo& c) {
             c.frame(click(c.r.rect.center()));
             c.frame();
             c.frame(click({390, 290}));
         },
         false, 0, false},
        {"a second click on the button closes it",
         [](Combo& c) {
             c.frame(click(c.r.rect.center()));
             // No empty frame is needed in between: this click aims at the button, whose rectangle
             // is already known, and not at the list.
             c.frame(click(c.r.rect.center()));
         },
         false, 0, false},
        {"Enter opens, an arrow moves, Enter chooses",
         [](Combo& c) {
             // Keys go to the focused widget, so focus is requested before the first key is sent.
             c.h.ctx().request_focus(c.id);
             c.frame({Harness::key(Key::Enter)});
             EXPECT_TRUE(c.open());
             // The arrow moves from entry 0 to entry 1 inside the list; it takes the later Enter
             // to make 1 the selection.
             c.frame({Harness::key(Key::ArrowDown)});
             EXPECT_TRUE(c.h.ctx().has_focus(c.id));  // the arrow did not move focus
             c.frame({Harness::key(Key::Enter)});
         },
         false, 1, true},
        {"Space opens it",
         [](Combo& c) {
             c.h.ctx().request_focus(c.id);
             c.frame({Harness::key(Key::Space)});
         },
         true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Combo combo;
        combo.frame();
        c.act(combo);
        // Copied before the next frame replaces r. It holds the flag of the last frame in act, so
        // a case must end on the frame that makes the choice.
        const bool changed = combo.r.changed;
        EXPECT_EQ(changed, c.changed);
        // Rebuilds with the new selection, so that the node's value below is the chosen name and
        // not the one shown while choosing.
        combo.frame();
        EXPECT_EQ(combo.open(), c.open);
        EXPECT_EQ(combo.selected, c.selected);
        if (c.open) {
            EXPECT_GE(combo.list().min.y, combo.r.rect.max.y);  // below its button
        }
        const AccessNode* n = access_node(*combo.out, combo.id);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->role, Role::ComboBox);
        EXPECT_EQ(n->name, "Module");
        EXPECT_EQ(n->value, combo.names[c.selected]);
    }
}

// The two widgets differ in who writes the state: the checkbox changes the bool it is given, while
// the selectable just reports a click and the caller flips chosen. Both must react to the same
// inputs.
TEST(Choices, CheckboxesAndSelectablesTakeClicksAndKeysButNotEscape) {
    const struct {
        const char* name;
        bool by_pointer;
        Key key;
        bool flips;
    } cases[] = {
        {"a click", true, Key::Enter, true},
        {"Enter", false, Key::Enter, true},
        {"Space", false, Key::Space, true},
        {"Escape", false, Key::Escape, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({400, 300});
        bool checked = false, chosen = false;
        int box_changes = 0;
        Response box, entry;
        const auto show = [&](Context& ctx) {
            Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {400, 300}});
            box = checkbox(ui, checked, "Use a tempo map");
            // Summed over all frames, so a change reported twice for one click would show up as 2.
            box_changes += box.changed;
            entry = selectable(ui, chosen, "Step editor");
            if (entry.clicked()) chosen = !chosen;
        };
        h.run_frame(show);
        for (Response* w : {&box, &entry}) {
            // The id and centre are copied first, because show assigns to box and entry again
            // while the frame runs.
            const Id id = w->id;
            const Pos2 at = w->rect.center();
            if (c.by_pointer) {
                h.run_frame(click(at), show);
            } else {
                h.ctx().request_focus(id);
                h.run_frame({Harness::key(c.key)}, show);
            }
        }
        EXPECT_EQ(box_changes, c.flips ? 1 : 0);
        // entry was drawn before chosen flipped in its own frame, so another frame is needed for
        // its node to report the new state.
        const FullOutput& out = h.run_frame(show);
        EXPECT_EQ(checked, c.flips);
        EXPECT_EQ(chosen, c.flips);
        const AccessNode* b = access_node(out, box.id);
        const AccessNode* e = access_node(out, entry.id);
        ASSERT_TRUE(b && e);
        EXPECT_EQ(b->role, Role::CheckBox);
        EXPECT_EQ(b->name, "Use a tempo map");
        EXPECT_EQ(b->selected, c.flips);
        EXPECT_EQ(e->role, Role::SelectableLabel);
        EXPECT_EQ(e->selected, c.flips);
    }
}

TEST(Sliders, PressesDragsAndKeysSetTheValueWithinItsRange) {
    // Keeps the value and its bounds as plain fields, so a case can change the range between
    // frames, and stores each response so that one-frame flags can be counted at the end.
    struct Fixture {
        Harness h{{400, 300}};
        double value = 5.0;
        double min = 0.0, max = 10.0;
        Response r;
        std::vector<Response> frames;
        const Id id = id_of("macro");
        void frame(std::vector<Event> events = {}) {
            h.run_frame(std::move(events), [&](Context& ctx) {
                Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {400, 300}});
                r = Slider(value, min, max).id(id).width(118).show(ui);
            });
            frames.push_back(r);
        }
        // The handle's centre runs from 9 to 109 points: 10 points a unit.
        Pos2 at(double v) const { return {9.0f + static_cast<float>(v) * 10.0f, r.rect.center().y}; }
    };
    const struct {
        const char* name;
        std::function<void(Fixture&)> act;
        double expected;
    } cases[] = {
        {"a press at the start", [](Fixture& f) { f.frame({Harness::press(f.at(0))}); }, 0.0},
        {"a press past the handle's travel", [](Fixture& f) { f.frame({Harness::press(f.at(10.8))}); }, 10.0},
        {"a drag",
         [](Fixture& f) {
             f.frame({Harness::press(f.at(5))});
             f.frame({Harness::move(f.at(7.5))});
             f.frame({Harness::release(f.at(7.5))});
         },
         7.5},
        {"arrow keys step by a hundredth",
         [](Fixture& f) {
             f.h.ctx().request_focus(f.id);
             // A hundredth of the range 0 to 10 is 0.1, so two steps up and one down take 5.0 to
             // 5.1. Rounding in those sums is why the check allows 1e-12.
             f.frame({Harness::key(Key::ArrowRight), Harness::key(Key::ArrowRight), Harness::key(Key::ArrowDown)});
         },
         5.1},
        {"End and Home",
         [](Fixture& f) {
             f.h.ctx().request_focus(f.id);
             f.frame({Harness::key(Key::End)});
             EXPECT_EQ(f.value, 10.0);
             f.frame({Harness::key(Key::Home)});
         },
         0.0},
        {"Escape changes nothing",
         [](Fixture& f) {
             f.h.ctx().request_focus(f.id);
             f.frame({Harness::key(Key::Escape)});
         },
         5.0},
        {"a range with a NaN bound writes nothing",
         [](Fixture& f) {
             // The bound turns NaN after the first frame, so the press lands on a slider that was
             // laid out with a good range.
             f.max = std::numeric_limits<double>::quiet_NaN();
             f.frame({Harness::press(f.at(0))});
         },
         5.0},
        {"a minimum above the maximum writes nothing",
         [](Fixture& f) {
             f.min = 20;
             f.frame({Harness::press(f.at(0))});
         },
         5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.frame();
        c.act(f);
        EXPECT_NEAR(f.value, c.expected, 1e-12);
        // Ends the press that some cases leave held. It comes after the value check because it is
        // sent at the start of the range, wherever the case pressed. It must not count as a drag,
        // even for the press made at 10.8.
        f.frame({Harness::release(f.at(0))});
        f.frame();
        int changed = 0, started = 0, stopped = 0;
        for (const Response& r : f.frames) {
            changed += r.changed;
            started += r.drag_started;
            stopped += r.drag_stopped;
            // Covers the NaN and reversed ranges too: a bad bound must not leak into the layout.
            EXPECT_TRUE(r.rect.finite());
        }
        // Tests for at least one change, not an exact count: End and Home changes the value twice,
        // to 10 and then to 0.
        EXPECT_EQ(changed > 0, c.expected != 5.0);
        // The expected count hangs on the case's name, so renaming that row means changing this
        // string as well.
        EXPECT_EQ(started, std::string(c.name) == "a drag" ? 1 : 0);
        EXPECT_EQ(stopped, started);
    }
}

TEST(Sliders, TheTextBoxIsADragValueWithTheCallersTexts) {
    Harness h({400, 300});
    double value = 0.25;
    Response r;
    const auto percent = [](double v, std::string& out) {
        shortest_number(v * 100.0, out);
        out += "%";
    };
    // Drops trailing percent signs, so "40%" and "40" both give 0.4. Text that parse_number
    // rejects gives nullopt, not zero.
    const auto parse = [](std::string_view text) -> std::optional<double> {
        while (!text.empty() && text.back() == '%') text.remove_suffix(1);
        const auto v = parse_number(text);
        return v ? std::optional<double>(*v / 100.0) : std::nullopt;
    };
    const auto show = [&](Context& ctx) {
        Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {400, 300}});
        ui.horizontal([&](Ui& row) { r = Slider(value, 0.0, 1.0).id(id_of("s")).text_box(percent, parse).show(row); });
    };
    const FullOutput& first = h.run_frame(show);
    // The text box has its own id, derived from the slider's id and "text", so its node and
    // editing state are looked up apart from the slider's.
    const Id box = child_id(id_of("s"), "text");
    ASSERT_NE(access_node(first, box), nullptr);
    EXPECT_EQ(access_node(first, box)->value, "25%");
    EXPECT_EQ(access_node(first, id_of("s"))->role, Role::Slider);
    // The slider's response ends before the text box, so the click goes 28 points past its right
    // edge, on the same row.
    const Pos2 at{r.rect.max.x + 8 + 20, r.rect.center().y};
    h.run_frame(click(at), show);
    h.run_frame(show);
    EXPECT_TRUE(DragValue::is_editing(h.ctx(), box));
    // The typed text has to replace the old "25%": only then does it parse to 40 and store 0.4.
    h.run_frame({Harness::text("40%")}, show);
    EXPECT_TRUE(r.changed);  // typed numbers reach the value at once by default
    EXPECT_DOUBLE_EQ(value, 0.4);
    h.run_frame({Harness::key(Key::Enter)}, show);
    EXPECT_FALSE(DragValue::is_editing(h.ctx(), box));
    EXPECT_DOUBLE_EQ(value, 0.4);
}

// Lets a window settle over four frames, then demands that a fifth, without new events, makes no
// heap allocation. The same build also records the id and role expected of each widget.
TEST(CoreWidgets, ASettledWindowOfFiftyAllocatesNothingAndReportsEachOne) {
    Context ctx;
    RawInput raw;
    raw.screen_rect = Rect{{0, 0}, {1000, 700}};
    FullOutput out;
    bool open = true;
    std::vector<double> values(15, 0.5);
    std::vector<double> levels(5, 0.25);
    bool checks[10] = {};
    std::size_t chosen = 1;
    const char* kinds[] = {"Oscillator", "Filter", "Amp"};
    struct Seen {
        Id id;
        Role role;
    };
    std::vector<Seen> seen;
    // Room for more than the 50 entries pushed per frame. clear() keeps the capacity, so recording
    // does not allocate in the measured frame.
    seen.reserve(64);
    const auto build = [&](Context& c) {
        seen.clear();
        Window(id_of("tools"), "Tools").default_pos({10, 10}).default_size({900, 660}).open(&open).show(c, [&](Ui& ui) {
            ui.horizontal_wrapped([&](Ui& row) {
                for (std::size_t i = 0; i < values.size(); ++i)
                    seen.push_back({DragValue(values[i]).speed(0.01).range(0, 1).show(row).id, Role::SpinButton});
                for (bool& b : checks) seen.push_back({checkbox(row, b, "Loop").id, Role::CheckBox});
                for (int i = 0; i < 10; ++i)
                    seen.push_back({selectable(row, i == 3, "Page").id, Role::SelectableLabel});
                for (int i = 0; i < 5; ++i) {
                    // The five boxes share one label and one chosen index, so the loop number is
                    // what keeps their ids apart.
                    const Id id = child_id(id_of("combo"), static_cast<std::uint64_t>(i));
                    combo_box(row, {.id = id, .label = "Module", .selected_text = kinds[chosen]}, [&](ComboList& list) {
                        for (std::size_t k = 0; k < 3; ++k) {
                            if (list.entry(kinds[k], k == chosen)) chosen = k;
                        }
                    });
                    seen.push_back({id, Role::ComboBox});
                }
                for (double& v : levels) seen.push_back({Slider(v, 0, 1).show(row).id, Role::Slider});
            });
            for (int i = 0; i < 3; ++i) {
                const Id id = child_id(id_of("section"), static_cast<std::uint64_t>(i));
                CollapsingHeader("Precision").id(id).default_open(i == 0).show(ui, [](Ui& body) {
                    label(body, "Body");
                });
                seen.push_back({id, Role::Disclosure});
            }
            Grid(id_of("grid")).striped(true).min_col_width(54).show(ui, [&](Grid::Rows& g) {
                for (int r = 0; r < 2; ++r) {
                    g.cell([](Ui& cell) { label(cell, "Step"); });
                    // Edits values[0] like the first drag value above, yet must appear as a widget
                    // with its own id.
                    g.cell([&](Ui& cell) { seen.push_back({DragValue(values[0]).show(cell).id, Role::SpinButton}); });
                    g.end_row();
                }
            });
            // The callback builds just rows a up to b of the 100000. These rows are not recorded
            // in seen.
            ScrollArea::vertical().max_height(100).show_rows(ui, 22, 100000,
                                                             [](Ui& rows, std::size_t a, std::size_t b) {
                                                                 for (std::size_t i = a; i < b; ++i)
                                                                     selectable(rows, false, "Row");
                                                             });
        });
    };
    for (int frame = 0; frame < 4; ++frame) {
        raw.time = frame * 0.1;
        // The pointer rests at y = 690, below the window's default bottom edge at 10 + 660 = 670.
        raw.events.push_back(event::PointerMoved{{500, 690}});
        ctx.run(raw, build, out);
    }
    // 15 drag values, 10 checkboxes, 10 selectables, 5 combo boxes and 5 sliders make 45; 3
    // headers and 2 grid cells bring it to exactly 50, so removing one widget fails here.
    ASSERT_GE(seen.size(), 50u);
    for (const Seen& w : seen) {
        const AccessNode* n = access_node(out, w.id);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->role, w.role);
        const bool valued = w.role == Role::SpinButton || w.role == Role::Slider || w.role == Role::ComboBox;
        // Disclosure headers carry a value as well; checkboxes and selectables must have none.
        EXPECT_EQ(n->value.has_value(), valued || w.role == Role::Disclosure);
    }
    raw.time = 0.5;
    raw.events.reserve(4);
    // Starts after the reserve above, so that allocation stays out of the count. Anything added
    // between here and the check would be measured too.
    orrin::testing::AllocationGuard guard;
    ctx.run(raw, build, out);
    EXPECT_EQ(guard.counts().allocations, 0u);
}

}  // namespace
}  // namespace orrin::ulvar::gui
