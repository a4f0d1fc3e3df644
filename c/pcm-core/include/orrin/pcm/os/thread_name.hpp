// Names the calling thread for debuggers and process listings.
#pragma once

#include <string_view>

namespace orrin::pcm {

// Linux keeps at most 15 bytes of a thread name; longer names are cut for the
// operating system only, callers keep using the full name everywhere else.
void name_current_thread(std::string_view name) noexcept;

}  // namespace orrin::pcm
