/*
 * Checks a URL against two web schemes, hands it to an opener program as a child process, and
 * drops finished children from the list that ChildReaper polls.
 */
#include "orrin/ulvar/shell/link.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

extern char** environ;

namespace orrin::ulvar::shell {

namespace {

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

Status<ShellError> check_link(std::string_view url) {
    std::size_t rest = 0;
    if (starts_with_ascii_nocase(url, "https://")) {
        rest = 8;
    } else if (starts_with_ascii_nocase(url, "http://")) {
        rest = 7;
    }
    // Refuses spaces, control bytes and DEL; the unsigned cast keeps UTF-8 bytes such as 0xC3 from
    // comparing as negative.
    const bool clean = std::none_of(url.begin(), url.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7f;
    });
    if (rest == 0 || url.size() == rest || !clean) return fail(ShellError::link_refused(std::string(url)));
    return {};
}

Result<pid_t, ShellError> open_link(std::string_view url, const char* opener) {
    ORRIN_TRY(check_link(url));
    std::string program(opener);
    std::string argument(url);
    // The opener gets the URL as one argument with no shell in between; argv needs writable
    // strings, hence the copies.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) return fail(ShellError::spawn(program + ": " + std::strerror(rc)));
    return pid;
}

void ChildReaper::poll() {
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, so the pid goes too; a result of 0
        // means still running and keeps it.
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

}  // namespace orrin::ulvar::shell
