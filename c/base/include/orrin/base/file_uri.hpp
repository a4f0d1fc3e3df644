// The local path a "file:" URI names, as desktop services hand files over.
// Both of the system's file dialog clients read their answers through it.
#pragma once

#include <string>
#include <string_view>

#include "orrin/base/error.hpp"

namespace orrin {

enum class FileUriRefusal {
    invalid_uri,         // not RFC 3986 syntax, or a broken percent escape
    query_or_fragment,   // a file names no query or fragment
    not_local_file,      // another scheme, or a host other than this machine
    invalid_local_path,  // decoded, not absolute or holding a zero byte
};

std::string message(FileUriRefusal refusal);

// RFC 3986 syntax, scheme "file" (any case), an empty or "localhost" host,
// no query or fragment, percent escapes decoded, an absolute path without a
// zero byte.
Result<std::string, FileUriRefusal> file_uri_to_local_path(std::string_view uri);

}  // namespace orrin
