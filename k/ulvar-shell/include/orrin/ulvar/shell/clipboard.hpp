// The clipboard the shell reads for a paste and writes for a copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orrin::ulvar::shell {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text; none when it is empty or not valid UTF-8.
    virtual std::optional<std::string> text() = 0;
    virtual void set_text(std::string_view text) = 0;
};

// The desktop clipboard through SDL; the video subsystem must be running.
class SdlClipboard final : public Clipboard {
public:
    std::optional<std::string> text() override;
    void set_text(std::string_view text) override;
};

}  // namespace orrin::ulvar::shell
