/*
 * Builds an Os error from the system's message for an errno, adding the quoted path only when one
 * is given.
 */
#include "orrin/base/format.hpp"

#include <system_error>

#include "orrin/update/error.hpp"

namespace orrin::update {

UpdateError UpdateError::os(int error_number, std::string_view path) {
    std::string text = std::system_category().message(error_number);
    if (!path.empty()) text += fmt::format(" at path \"{}\"", path);
    return UpdateError(Kind::Os, std::move(text));
}

}  // namespace orrin::update
