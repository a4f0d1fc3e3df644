// The failures of the plug-in's X11 child window; callers show the text
// unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace orrin::ulvar::kit::child {

class ChildWindowError {
public:
    enum class Kind : std::uint8_t {
        NotUiThread,
        InvalidParent,
        DimensionsTooLarge,
        InvalidScale,
        PixelCountMismatch,  // expected, received
        UnsupportedVisual,
        Destroyed,
        AllocationFailed,
        ClipboardTooLarge,
        ClipboardUnavailable,
        Protocol,  // the text of the connection, reply, id or X error
    };

    // A kind without payload (not PixelCountMismatch or Protocol).
    static ChildWindowError of(Kind kind) { return ChildWindowError(kind); }
    static ChildWindowError pixel_count_mismatch(std::size_t expected, std::size_t received) {
        ChildWindowError e(Kind::PixelCountMismatch);
        e.expected_ = expected;
        e.received_ = received;
        return e;
    }
    static ChildWindowError protocol(std::string text) {
        ChildWindowError e(Kind::Protocol);
        e.detail_ = std::move(text);
        return e;
    }

    Kind kind() const noexcept { return kind_; }
    std::size_t expected() const noexcept { return expected_; }
    std::size_t received() const noexcept { return received_; }
    const std::string& detail() const noexcept { return detail_; }
    std::string message() const;

    friend bool operator==(const ChildWindowError&, const ChildWindowError&) = default;

private:
    explicit ChildWindowError(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::size_t expected_ = 0;
    std::size_t received_ = 0;
    std::string detail_;
};

}  // namespace orrin::ulvar::kit::child
