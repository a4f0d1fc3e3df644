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
// The same from this process's environment variable `xdg_variable` and HOME.
std::optional<std::filesystem::path> xdg_base_dir_of_process(const char* xdg_variable, std::string_view home_subdir);

}  // namespace orrin::update
