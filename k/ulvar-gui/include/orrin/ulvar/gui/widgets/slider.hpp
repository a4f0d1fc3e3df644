// The slider over the caller's f64: a press or a drag on the track sets the
// value from the pointer's position along it; while focused the arrow keys
// step it (Home and End go to the ends). An optional text box after it (beside
// it in a row) is a drag value with the caller's formatter and parser.
//
// A range with a NaN or infinite bound, or whose minimum lies above its
// maximum, has no track to map: the slider writes nothing.
#pragma once

#include <optional>
#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"

namespace orrin::ulvar::gui {

class Slider {
public:
    Slider(double& value, double minimum, double maximum) : value_(&value), min_(minimum), max_(maximum) {}
    Slider& id(Id id) {
        id_ = id;
        return *this;
    }
    // The keyboard's step (a hundredth of the range unless set).
    Slider& step(double step) {
        step_ = step;
        return *this;
    }
    Slider& width(float width) {
        width_ = width;
        return *this;
    }
    // A drag value beside the track showing and taking the value as text.
    Slider& text_box(NumberFormatter format, NumberParser parse) {
        format_ = format;
        parse_ = parse;
        return *this;
    }
    Slider& name(std::string_view name) {
        name_ = name;
        return *this;
    }

    // The track's response (with the text box's flags when there is one),
    // changed when the value was written.
    Response show(Ui& ui) const;

private:
    double* value_;
    double min_;
    double max_;
    std::optional<Id> id_;
    std::optional<double> step_;
    std::optional<float> width_;
    std::optional<NumberFormatter> format_;
    std::optional<NumberParser> parse_;
    std::string_view name_{};
};

}  // namespace orrin::ulvar::gui
