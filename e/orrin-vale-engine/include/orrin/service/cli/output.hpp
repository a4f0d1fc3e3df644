// What the command line's handlers hand back: errors of a named kind, and
// writes to standard output whose failure is an error, never a success.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/engine/error.hpp"

namespace orrin::service {

// An error shown as `text` and debug-printed as "<kind>(<text>)", e.g. "Io(...)".
BoxedError kind_error(std::string_view kind, std::string text);

// Writes all of `text` to `out` and flushes it. A failed write or flush (a
// full device, a closed pipe) is an "Io" error with the system's text.
Result<void, BoxedError> write_output(std::FILE* out, std::string_view text);

}  // namespace orrin::service
