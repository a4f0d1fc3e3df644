/*
 * Writes text to a stream and reports a failure as an error with a readable text and a debug name.
 */
#include "orrin/service/cli/output.hpp"

#include <cerrno>

#include "orrin/service/performance/writers.hpp"

namespace orrin::service {
namespace {

struct KindError {
    std::string text;
    std::string name;
    const std::string& message() const noexcept { return text; }
    const std::string& debug() const noexcept { return name; }
};

}  // namespace

BoxedError kind_error(std::string_view kind, std::string text) {
    // Built before `text` is moved below: kind "Io" and text "x" give "Io(x)".
    std::string name = std::string(kind) + "(" + text + ")";
    return BoxedError::of(KindError{std::move(text), std::move(name)});
}

Result<void, BoxedError> write_output(std::FILE* out, std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // A buffered stream reports most failures only when it is flushed.
    if (std::fflush(out) != 0 || !written || std::ferror(out) != 0) {
        // errno was cleared above, so zero means that no cause was given.
        const int error = errno != 0 ? errno : EIO;
        // The error flag is sticky and would make the next write fail too.
        std::clearerr(out);
        return fail(kind_error("Io", os_error_text(error)));
    }
    return {};
}

}  // namespace orrin::service
