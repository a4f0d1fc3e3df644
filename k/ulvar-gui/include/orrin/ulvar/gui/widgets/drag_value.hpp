// The drag value: a number over the caller's f64 that is dragged (right and
// up increase it) or, after a click, typed.
//
// While a drag lasts, the unrounded dragged value lives in the temporary
// memory under the control's id (as an f64); the value written is that one
// rounded to the shortest number within the pointer's aim radius, then to
// the allowed decimals, then clamped to the range. Shift divides the speed
// by 10. A click without a drag opens the core's single-line edit under the
// same id showing the formatter's text (the text lives in the memory under
// the id too, so removing the id's entries discards a half-typed text); when
// the edit loses focus or takes Enter, the text goes through the parser, and
// a refused text leaves the value as it was. Escape ends the edit without
// the text and stays in the input for the caller. Arrow keys step the
// focused control by the speed.
//
// Bad values never reach the caller unasked: a value that is not finite is
// shown as the formatter writes it and changes only by a parsed finite
// value; a range with a NaN bound, or whose minimum lies above its maximum,
// clamps nothing.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::ulvar::gui {

// Writes the text of a value into `out` (emptied before the call).
using NumberFormatter = FunctionRef<void(double value, std::string& out)>;
// Reads a typed text; nothing refuses it.
using NumberParser = FunctionRef<std::optional<double>(std::string_view text)>;

// The shortest decimal text that reads back as the same f64 ("nan", "inf",
// "-inf" otherwise).
void shortest_number(double value, std::string& out);
// The text trimmed of white space and read as a decimal number in full.
std::optional<double> parse_number(std::string_view text);

inline constexpr auto kShortestNumber = [](double value, std::string& out) { shortest_number(value, out); };
inline constexpr auto kParseNumber = [](std::string_view text) { return parse_number(text); };

// How far from the pointer, in points, a dragged value may round to a shorter one.
inline constexpr double kAimRadius = 0.5;
inline constexpr int kMaxDecimals = 24;

// The shortest decimal value in [value − radius, value + radius], rounded to
// at most `decimals` decimals.
double round_dragged(double value, double radius, int decimals);

class DragValue {
public:
    explicit DragValue(double& value) : value_(&value) {}
    DragValue& id(Id id) {
        id_ = id;
        return *this;
    }
    // Change per point of drag (and per arrow key).
    DragValue& speed(double speed) {
        speed_ = speed;
        return *this;
    }
    DragValue& range(double minimum, double maximum) {
        min_ = minimum;
        max_ = maximum;
        return *this;
    }
    // Decimals a dragged value keeps, 0 to 24.
    DragValue& max_decimals(int decimals) {
        decimals_ = decimals;
        return *this;
    }
    DragValue& formatter(NumberFormatter format) {
        format_ = format;
        return *this;
    }
    DragValue& parser(NumberParser parse) {
        parse_ = parse;
        return *this;
    }
    // Off: a typed number reaches the value only when the edit ends.
    DragValue& update_while_editing(bool update) {
        update_while_editing_ = update;
        return *this;
    }
    DragValue& min_width(float width) {
        min_width_ = width;
        return *this;
    }
    DragValue& name(std::string_view name) {
        name_ = name;
        return *this;
    }

    // Changed when the value was written.
    Response show(Ui& ui) const;

    // Whether the drag value of the id has its edit open.
    static bool is_editing(Context& ctx, Id id);
    // Drops what the control keeps under its id: the open edit with its
    // half-typed text and the dragged value.
    static void forget(Context& ctx, Id id);

private:
    // The value clamped to the range, when the range is usable.
    double clamp(double v) const;
    Response show_edit(Ui& ui, Id id) const;

    double* value_;
    std::optional<Id> id_;
    double speed_ = 1.0;
    double min_ = -std::numeric_limits<double>::infinity();
    double max_ = std::numeric_limits<double>::infinity();
    int decimals_ = kMaxDecimals;
    NumberFormatter format_ = kShortestNumber;
    NumberParser parse_ = kParseNumber;
    bool update_while_editing_ = true;
    float min_width_ = 0.0f;
    std::string_view name_{};
};

}  // namespace orrin::ulvar::gui
