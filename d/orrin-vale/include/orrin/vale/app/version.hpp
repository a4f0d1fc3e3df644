#pragma once

#include <string_view>

namespace orrin::vale::app {

// The application's release: shown to the user and sent with the update check.
inline constexpr std::string_view kAppVersion = "0.1.7";

}  // namespace orrin::vale::app
