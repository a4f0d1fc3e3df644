// The menu records the application reads: the kit keeps them and gives the
// reads, so the application uses those same functions.
#pragma once

#include "orrin/ulvar/kit/menu/behavior_state.hpp"

namespace orrin::vale::ui {

using ulvar::kit::ctx_scroll_is_zero;
using ulvar::kit::menu_bar_navigation_clear;
using ulvar::kit::menu_bar_navigation_get;
using ulvar::kit::menu_bar_navigation_update;
using ulvar::kit::menu_navigation_get;

}  // namespace orrin::vale::ui
