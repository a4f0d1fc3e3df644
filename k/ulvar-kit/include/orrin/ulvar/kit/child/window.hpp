// The plug-in editor's X11 window inside the host's window: embedded with
// XEMBED on a connection of its own, it turns X events into the GUI's raw
// input, takes and gives back keyboard focus, presents frames as PutImage
// strips and owns or asks for the CLIPBOARD selection.
//
// Every operation but create and take_paste runs on the creating thread
// (NotUiThread elsewhere) and fails with Destroyed once the server destroyed
// the window. The plug-in has no input method; compose sequences cover dead
// keys.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/ulvar/gui/input.hpp"
#include "orrin/ulvar/kit/child/error.hpp"

namespace orrin::ulvar::kit::child {

class ChildWindow {
public:
    struct State;  // src/child/state.hpp

    // The sizes a window may take from its parent.
    struct ParentFit {
        std::uint32_t min_width = 0;
        std::uint32_t min_height = 0;
        std::uint32_t max_width = 0;
        std::uint32_t max_height = 0;
    };

    // Embeds a new window of width x height (1 x 1 while a side is 0) in the
    // host window `parent` of the display named by DISPLAY. With `fit`, a
    // parent whose size the server gives within it is the window's size
    // instead: an embedder that sizes its client does so only after the
    // window exists, so its first frame can be drawn at the embedder's size.
    static Result<ChildWindow, ChildWindowError> create(std::uint64_t parent, std::uint32_t width, std::uint32_t height,
                                                        const std::optional<ParentFit>& fit = std::nullopt);

    ChildWindow(ChildWindow&&) noexcept;
    ChildWindow& operator=(ChildWindow&&) noexcept;
    // On the owner thread gives the focus back, ends a paste and destroys the
    // window; elsewhere only closes the connection.
    ~ChildWindow();

    // A zero side keeps the window at its last real size.
    Status<ChildWindowError> resize(std::uint32_t width, std::uint32_t height);
    Status<ChildWindowError> set_keyboard_input(bool enabled);
    // The events queued since the last call (at most 512 X events), in points
    // of `scale` device pixels.
    Result<gui::RawInput, ChildWindowError> poll_input(float scale);
    // Takes the focus after a click while the host has it and keyboard input
    // is wanted; gives it back when not wanted.
    Status<ChildWindowError> sync_focus(bool wants_keyboard);
    // One frame of width x height pixels.
    Status<ChildWindowError> present(std::span<const std::uint32_t> pixels);

    Status<ChildWindowError> copy_text(std::string_view text);
    Status<ChildWindowError> request_paste();
    // The finished paste, once; nothing while none finished.
    std::optional<Result<std::string, ChildWindowError>> take_paste();
    Status<ChildWindowError> cancel_paste();

    // The connection's descriptor, for the host's run loop.
    int file_descriptor() const noexcept;
    std::uint32_t window_id() const noexcept;
    std::uint32_t width() const noexcept;
    std::uint32_t height() const noexcept;

    State& state() noexcept { return *state_; }

    explicit ChildWindow(std::unique_ptr<State> state) noexcept;

private:
    std::unique_ptr<State> state_;
};

}  // namespace orrin::ulvar::kit::child
