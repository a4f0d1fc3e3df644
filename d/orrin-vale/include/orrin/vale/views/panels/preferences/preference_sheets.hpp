// The settings and about sheets of the standalone window.
#pragma once

#include <vector>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/kit/dialogs/about.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/app_state.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kAppVersion = "0.1.7";
inline constexpr float kAboutWidth = 424.0f;

// The about sheet's record; `standalone` picks the formats line.
ulvar::kit::AboutSpec about_spec(ulvar::gui::Context& ctx, bool standalone);
std::string_view about_formats(bool standalone);

// Draws whichever of the two sheets is open this frame.
void preference_sheets(ulvar::gui::Context& ctx, AppState& state, std::vector<AppAction>& actions, bool standalone);

}  // namespace orrin::vale::app
