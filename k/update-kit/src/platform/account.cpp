/*
 * Applies the XDG rule for a per-user folder. process_homes collects the environment and account
 * values, and xdg_base_dir picks the first usable one.
 */
#include "platform/account.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orrin::update {

std::string passwd_home() {
    std::vector<char> buf(16'384);
    passwd entry{};
    passwd* found = nullptr;
    // A zero return with `found` null means the account has no entry, so both are tested.
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

std::optional<std::filesystem::path> xdg_base_dir(const char* xdg_value, const char* home,
                                                  std::string_view passwd_home_dir, std::string_view home_subdir) {
    // The variable names the base folder itself, so `home_subdir` is not added: "/data" stays
    // "/data", while HOME "/home/u" with ".config" gives "/home/u/.config".
    if (xdg_value != nullptr && xdg_value[0] == '/') return std::filesystem::path(xdg_value);
    if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / home_subdir;
    if (!passwd_home_dir.empty()) return std::filesystem::path(passwd_home_dir) / home_subdir;
    return std::nullopt;
}

ProcessHomes process_homes(const char* xdg_variable) {
    const char* xdg = std::getenv(xdg_variable);
    const char* home = std::getenv("HOME");
    // Must mirror the first two tests of xdg_base_dir; otherwise its account fallback could find
    // an empty string.
    const bool need_passwd = (xdg == nullptr || xdg[0] != '/') && (home == nullptr || home[0] == '\0');
    return {xdg, home, need_passwd ? passwd_home() : std::string()};
}

}  // namespace orrin::update
