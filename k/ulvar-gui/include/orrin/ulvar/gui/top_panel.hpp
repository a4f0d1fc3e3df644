// A strip along the top of the screen area panels have not taken yet.
#pragma once

#include <optional>

#include "orrin/ulvar/gui/containers.hpp"

namespace orrin::ulvar::gui {

// Of an exact height (the style's interaction height with the margins when
// none), never more than the area left.
class TopPanel final : public Panel {
public:
    explicit TopPanel(Id id) : Panel(id) {}
    TopPanel& exact_height(float height) {
        height_ = height;
        return *this;
    }
    TopPanel& frame(Frame frame) {
        frame_ = frame;
        return *this;
    }

private:
    Rect take(Context& ctx, const Frame& frame) const override;
    std::optional<float> height_;
};

}  // namespace orrin::ulvar::gui
