// Filling named values into message templates: "{name}" is replaced by the
// value of the first argument of that name, "{{" and "}}" give one brace, and
// anything else with braces is copied as written.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orrin::ulvar::kit {

struct MessageArg {
    std::string_view name;
    std::string_view value;
};

namespace catalog_format {

std::string format_message(std::string_view templ, std::span<const MessageArg> args);
// The same into `out`, replacing its text and keeping its storage, so that a
// text formatted every frame allocates only when it grows.
void format_message_into(std::string& out, std::string_view templ, std::span<const MessageArg> args);

// Whether a placeholder's text is a name: an ASCII letter or "_", then ASCII
// letters, digits and "_".
bool is_placeholder_name(std::string_view text);

}  // namespace catalog_format
}  // namespace orrin::ulvar::kit
