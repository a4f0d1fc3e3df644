// The permission bits of a newly created file.
#pragma once

#include <sys/types.h>

namespace orrin::codec {

// What open() gives a new file asked for with mode 0666: the bits the process's
// file-creation mask leaves. The mask is read, never set, since threads share
// it. For a file written under a private temporary name and renamed into place.
mode_t new_file_mode() noexcept;

}  // namespace orrin::codec
