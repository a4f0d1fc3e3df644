// The two outside texts the file chooser reads before it trusts them: the
// session bus address from the environment and the file URI the portal
// answers with.
#pragma once

#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/plugin/portal/error.hpp"

namespace orrin::plugin {

// Accepts exactly one Unix address: "unix:" and comma-separated fields with
// one of `path` or `abstract` once and `guid` at most once. Anything else,
// another transport or a list of addresses, is refused before any connection.
Status<PortalError> check_session_bus_address(std::string_view address);

// The local absolute path that a "file:" URI names (RFC 3986 syntax, an empty
// or "localhost" host, no query or fragment, percent escapes decoded, no zero
// byte). Refusals are `InvalidResponse`.
Result<std::string, PortalError> file_uri_to_path(std::string_view uri);

}  // namespace orrin::plugin
