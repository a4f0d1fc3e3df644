// The XDG base folders of this account: an absolute variable, else a folder in
// HOME, else in the account entry's home.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orrin::update {

// Empty when the account database gives none.
std::string passwd_home();

// `xdg_value` when it begins with "/", else `home` (when non-empty, else
// `passwd_home_dir` when non-empty) joined with `home_subdir`.
std::optional<std::filesystem::path> xdg_base_dir(const char* xdg_value, const char* home,
                                                  std::string_view passwd_home_dir, std::string_view home_subdir);
// This process's values for `xdg_base_dir`: its environment variable
// `xdg_variable` and HOME, and the account entry's home, looked up only when
// neither of the others gives the folder.
struct ProcessHomes {
    const char* xdg_value;
    const char* home;
    std::string passwd_home_dir;
};
ProcessHomes process_homes(const char* xdg_variable);

}  // namespace orrin::update
