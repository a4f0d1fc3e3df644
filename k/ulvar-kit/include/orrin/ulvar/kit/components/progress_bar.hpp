// A progress bar with an optional header (label and percentage) and an
// indeterminate busy mode; the fill eases toward its target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/emphasis.hpp"

namespace orrin::ulvar::kit {

struct ProgressBar {
    std::optional<std::string_view> label{};
    std::optional<std::string_view> value_text{};  // replaces the percentage
    std::uint64_t salt = 0;
    float fraction = 0.0f;  // drawn clamped to 0..1
    float bar_height = 6.0f;
    Emphasis emphasis = Emphasis::Info;
    bool busy = false;
    bool show_percent = false;
};

// The fraction as a whole percentage (halves away from zero, never below 0)
// with a no-break space before the sign in German, French, Spanish and Russian.
void percent_text(float fraction, std::uint8_t language, std::string& out);

gui::Response progress_bar(gui::Ui& ui, const ProgressBar& bar);

}  // namespace orrin::ulvar::kit
