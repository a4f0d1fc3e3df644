// Pure routines the acceptance harness calls: viewports among the frame's
// named elements, the key events the headless UI injects, predicates over the
// text galleys of another process's evidence, and the fixed test signals and
// bit-exact sample comparison of the sources and replay checks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/json/document.hpp"
#include "orrin/synth/modular/patch/assets.hpp"
#include "orrin/ulvar/gui/input.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::app {

// The entries whose name holds "viewport" (case-sensitive), in recording order.
std::vector<const workbench::ElementRecord*> viewport_entries(const workbench::NamedElementList& elements);

// A press, then a release, of the key with the modifiers, not repeated.
std::array<ulvar::gui::event::KeyEvent, 2> key_press_release_events(ulvar::gui::Key key,
                                                                    ulvar::gui::Modifiers modifiers);

// Whether two JSON values are equal as data: objects member by member by name
// (the last of a repeated name counting), arrays in order, numbers by
// `numbers_equal`.
bool json_values_equal(const json::Value& a, const json::Value& b,
                       FunctionRef<bool(const json::Value&, const json::Value&)> numbers_equal);

// Over the evidence's "galleys" array, in order; an entry that is not an
// object, or lacks a key, reads that key as null, and anything but an array
// holds no entries. "fully_visible" counts only as the JSON true.
//
// Some fully visible entry's "text" is a string that starts with the prefix.
bool visible_galley_with_prefix(const json::Value& galleys, std::string_view prefix);
// Some fully visible entry's "text" holds "IEEE-754 bits: 0x" and the
// lower-case bits of case 0..=3: 1 + 2^-29, 1 - 2^-29, 1 + 2^-52, 1 + 2^-29.
// False for another case.
bool visible_galley_with_bits(const json::Value& galleys, std::uint8_t case_index);
// Some entry's "token" differs from the reference's, by the evidence's JSON
// equality (number kinds apart, integers exactly); an entry or reference that
// is no object, or lacks it, reads null.
bool galley_token_differs(std::span<const json::Value> galleys, const json::Value& reference);

// Partials k = 0..=7 of frame f: ratio k + 1, level 0.1 / (k + 1), phase
// f × 0.125, in f32.
std::array<synth::SpectralPartial, 8> spectral_frame_partials(std::uint64_t frame);

// Frames [first, last) of the stereo test signal, interleaved left, right:
// 1.25 sin φ and 0.75 sin(φ + 0.3), φ = n × 2π × 440 / 44100 in that order.
std::vector<float> stereo_test_signal(std::uint64_t first, std::uint64_t last);

using SamplePair = std::pair<std::span<const float>, std::span<const float>>;
// Whether some position, up to the shorter length of each pair, holds two
// different 32-bit patterns.
bool bitwise_samples_differ(const SamplePair& first, const SamplePair& second);

// ---- Painted texts and the live signals step ----

// One text painted in a frame: its whole text, its rectangle where it was
// painted, the clip it was painted under, and whether the rectangle lies
// inside both the clip and the screen (edges included).
struct PaintedText {
    std::string text;
    ulvar::gui::Rect rect;
    ulvar::gui::Rect clip;
    bool fully_visible = false;
    friend bool operator==(const PaintedText&, const PaintedText&) = default;
};

// The rectangle lies inside both the clip and the screen, edges included; any
// NaN makes it false.
bool painted_fully_visible(const ulvar::gui::Rect& rect, const ulvar::gui::Rect& clip,
                           const ulvar::gui::Rect& screen) noexcept;
// Appends the shape's texts in paint order (lists recursed); other shapes add nothing.
void collect_painted_texts(const ulvar::gui::Shape& shape, ulvar::gui::Rect clip, ulvar::gui::Rect screen,
                           std::vector<PaintedText>& out);
// Every text of a frame's shapes, each under its own clip, on a screen of the
// size (the acceptance UI's 1280 x 820 unless given).
std::vector<PaintedText> painted_text_snapshot(std::span<const ulvar::gui::ClippedShape> shapes,
                                               ulvar::gui::Vec2 screen = {1280.0f, 820.0f});

// The case kinds of the precise-signals acceptance.
enum class PreciseCaseKind : std::uint8_t { Positive = 0, Negative = 1, Ulp = 2, Adapter = 3 };

// Makes the live signals window watch the case's parameter of module 1
// through its own controls, as a user would: "ratio" for an adapter case,
// else "gain". `ui` clicks and types by element id, each answering its error
// text; the first error ends the step and is returned unchanged.
template <class AcceptanceUi>
Status<std::string> signals_watch_parameter_step(AcceptanceUi& ui, PreciseCaseKind kind) {
    ORRIN_TRY(ui.click_element("signals-parameters"));
    ORRIN_TRY(ui.click_element("signals-module"));
    ORRIN_TRY(ui.click_element("signals-node:1"));
    const std::string_view name = kind == PreciseCaseKind::Adapter ? "ratio" : "gain";
    ORRIN_TRY(ui.type_text("signals-parameter-filter", name));
    ORRIN_TRY(ui.click_element(std::string("signals-watch:1:").append(name)));
    return {};
}

}  // namespace orrin::vale::app
