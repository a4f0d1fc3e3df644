// Links open in the desktop's browser through `xdg-open`, started with an
// argument vector (never a shell), and only for http and https addresses.
#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/ulvar/shell/error.hpp"

namespace orrin::ulvar::shell {

// Success for an http or https address (scheme in any case, then "://" and
// something more) without control characters or blanks; else LinkRefused.
Status<ShellError> check_link(std::string_view url);

// Starts `opener` (searched on PATH) with the link as its one argument.
// Returns the child's process id; reap it with `ChildReaper`.
Result<pid_t, ShellError> open_link(std::string_view url, const char* opener = "xdg-open");

// Collects the exit of the opener processes so none stays a zombie.
class ChildReaper {
public:
    void add(pid_t pid) { children_.push_back(pid); }
    // Reaps those that have ended, without waiting.
    void poll();
    std::size_t pending() const noexcept { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

}  // namespace orrin::ulvar::shell
