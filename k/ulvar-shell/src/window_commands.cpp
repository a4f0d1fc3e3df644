/*
 * Carries out what the GUI asks of the window, the cursor, text input, the clipboard and links.
 * OutputApplier::apply takes one PlatformOutput and hands its parts to the clipboard, the link
 * opener and the window object, which calls SDL. Moving and resizing go one of two ways, fixed
 * when SdlWindowSystem is built: with a sender, a message goes out on request; without one, SDL
 * asks hit_test about pointer positions. For the second way the zones have to be kept current
 * through set_hit_zones.
 */
#include "orrin/ulvar/shell/window_commands.hpp"

#include <cmath>
#include <variant>

namespace orrin::ulvar::shell {

using gui::ResizeDirection;

// These are the direction codes of _NET_WM_MOVERESIZE, which run clockwise from the top left
// corner, so they must not follow a reordering of the enum.
long moveresize_direction(ResizeDirection direction) {
    switch (direction) {
        case ResizeDirection::NorthWest: return 0;
        case ResizeDirection::North: return 1;
        case ResizeDirection::NorthEast: return 2;
        case ResizeDirection::East: return 3;
        case ResizeDirection::SouthEast: return 4;
        case ResizeDirection::South: return 5;
        case ResizeDirection::SouthWest: return 6;
        case ResizeDirection::West: return 7;
    }
    // Reached only by a value outside the enumerators, which is then treated as a move.
    return kMoveResizeMove;
}

MoveResizeMessage moveresize_message(std::optional<ResizeDirection> direction, long x_root, long y_root) {
    // No direction means a move. The final 1 is the button, the left one in X's numbering.
    return {x_root, y_root, direction ? moveresize_direction(*direction) : kMoveResizeMove, 1};
}

// The first match wins: excluded area, corners, edges, then the move areas. An excluded area
// therefore keeps its clicks even at the window's border, and resizing takes precedence over
// dragging where they overlap.
SDL_HitTestResult hit_test(const HitZones& zones, gui::Pos2 p) {
    if (zones.exclude && zones.exclude->contains(p)) return SDL_HITTEST_NORMAL;
    if (zones.resizable) {
        constexpr float kCorner = 12.0f, kEdge = 7.0f;
        const float w = zones.size.x, h = zones.size.y;
        // Corners reach further in than edges, which makes them easier to hit. In an 800 by 600
        // window (10, 5) is the top left corner, while (10, 300) is neither a corner nor an edge,
        // since 10 is over 7, and goes on to the move areas. (795, 300) is the right edge, as 795
        // >= 793.
        const bool left = p.x <= kCorner, right = p.x >= w - kCorner;
        const bool top = p.y <= kCorner, bottom = p.y >= h - kCorner;
        if (left && top) return SDL_HITTEST_RESIZE_TOPLEFT;
        if (left && bottom) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        if (right && top) return SDL_HITTEST_RESIZE_TOPRIGHT;
        if (right && bottom) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        if (p.x <= kEdge) return SDL_HITTEST_RESIZE_LEFT;
        if (p.x >= w - kEdge) return SDL_HITTEST_RESIZE_RIGHT;
        if (p.y <= kEdge) return SDL_HITTEST_RESIZE_TOP;
        if (p.y >= h - kEdge) return SDL_HITTEST_RESIZE_BOTTOM;
    }
    for (const gui::Rect& r : zones.move) {
        if (r.contains(p)) return SDL_HITTEST_DRAGGABLE;
    }
    return SDL_HITTEST_NORMAL;
}

SDL_SystemCursor system_cursor(gui::CursorIcon icon) {
    using gui::CursorIcon;
    switch (icon) {
        case CursorIcon::PointingHand:
        case CursorIcon::Grab:
        case CursorIcon::Grabbing: return SDL_SYSTEM_CURSOR_HAND;
        case CursorIcon::Text: return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorIcon::Move: return SDL_SYSTEM_CURSOR_SIZEALL;
        case CursorIcon::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
        case CursorIcon::ResizeHorizontal:
        case CursorIcon::ResizeEast:
        case CursorIcon::ResizeWest: return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorIcon::ResizeVertical:
        case CursorIcon::ResizeNorth:
        case CursorIcon::ResizeSouth: return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorIcon::ResizeNeSw:
        case CursorIcon::ResizeNorthEast:
        case CursorIcon::ResizeSouthWest: return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorIcon::ResizeNwSe:
        case CursorIcon::ResizeNorthWest:
        case CursorIcon::ResizeSouthEast: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case CursorIcon::Default:
        // None ends up as the arrow here, but set_cursor hides the pointer before it would ask for
        // that shape.
        case CursorIcon::None: break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

namespace {

SDL_HitTestResult SDLCALL hit_test_callback(SDL_Window*, const SDL_Point* area, void* data) {
    // The pointer is the zones_ member registered by the constructor, so each call sees the zones
    // set last.
    const auto& zones = *static_cast<const HitZones*>(data);
    return hit_test(zones, {static_cast<float>(area->x), static_cast<float>(area->y)});
}

}  // namespace

SdlWindowSystem::SdlWindowSystem(SDL_Window* window, std::unique_ptr<MoveResizeSender> sender)
    : window_(window), sender_(std::move(sender)), cursors_(SDL_NUM_SYSTEM_CURSORS, nullptr) {
    // SDL keeps the address of zones_, so this object has to stay where it is for as long as the
    // hit test is installed.
    if (!sender_) SDL_SetWindowHitTest(window_, hit_test_callback, &zones_);
}

SdlWindowSystem::~SdlWindowSystem() {
    // Unhooked while window_ still exists, so the window has to outlive this object. Otherwise SDL
    // could call back into zones_ after its destruction.
    if (!sender_) SDL_SetWindowHitTest(window_, nullptr, nullptr);
    for (SDL_Cursor* c : cursors_) {
        if (c != nullptr) SDL_FreeCursor(c);
    }
}

void SdlWindowSystem::minimize() { SDL_MinimizeWindow(window_); }

void SdlWindowSystem::set_maximized(bool maximized) {
    if (maximized) {
        SDL_MaximizeWindow(window_);
    } else {
        SDL_RestoreWindow(window_);
    }
}

void SdlWindowSystem::begin_move_resize(std::optional<ResizeDirection> direction) {
    if (!sender_) return;  // the hit test has answered the compositor already
    int x = 0, y = 0;
    // The message needs positions relative to the root window, which is why the global state is
    // read and not the one relative to the window.
    SDL_GetGlobalMouseState(&x, &y);
    sender_->send(moveresize_message(direction, x, y));
}

void SdlWindowSystem::set_cursor(gui::CursorIcon icon) {
    // Asked for after each output, so an unchanged icon costs no SDL call.
    if (cursor_ == icon) return;
    cursor_ = icon;
    if (icon == gui::CursorIcon::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    const SDL_SystemCursor id = system_cursor(icon);
    // Cursors are created on first use and kept until the destructor. The reference writes the new
    // one into its slot; a failed creation leaves the slot null and the shape on screen as it was,
    // and is tried again when the icon next changes to one with this id.
    SDL_Cursor*& c = cursors_[static_cast<std::size_t>(id)];
    if (c == nullptr) c = SDL_CreateSystemCursor(id);
    if (c != nullptr) SDL_SetCursor(c);
}

void SdlWindowSystem::set_ime(std::optional<gui::ImeOutput> ime) {
    // ime_applied_ tells the first call from later ones. Without it a first nullopt could equal
    // the initial ime_ and text input would never be stopped.
    if (ime_applied_ && ime == ime_) return;
    ime_applied_ = true;
    ime_ = ime;
    if (!ime) {
        SDL_StopTextInput();
        return;
    }
    const gui::Rect& r = ime->cursor_rect;
    // SDL takes whole numbers: the origin is rounded down and the size up. A minimum x of 10.6 and
    // a width of 1.2 become 10 and 2, so a thin caret keeps a width of at least 1.
    SDL_Rect rect{static_cast<int>(std::floor(r.min.x)), static_cast<int>(std::floor(r.min.y)),
                  static_cast<int>(std::ceil(r.width())), static_cast<int>(std::ceil(r.height()))};
    SDL_SetTextInputRect(&rect);
    // A moved caret updates only the rectangle; text input that is already running is not started
    // again.
    if (SDL_IsTextInputActive() != SDL_TRUE) SDL_StartTextInput();
}

void SdlWindowSystem::set_hit_zones(HitZones zones) { zones_ = std::move(zones); }

void OutputApplier::apply(const gui::PlatformOutput& out) {
    // Polled on each call, even with no commands, so children added for earlier links are looked
    // after while the GUI keeps producing output.
    children_.poll();
    for (const gui::OutputCommand& c : out.commands) {
        if (const auto* copy = std::get_if<gui::command::CopyText>(&c)) {
            clipboard_->set_text(copy->text);
        } else if (const auto* link = std::get_if<gui::command::OpenUrl>(&c)) {
            // A started child is handed to children_, and a failure goes to report_ if one is set.
            // Either way the remaining commands still run.
            if (auto pid = open_link(link->url, opener_)) {
                children_.add(*pid);
            } else if (report_) {
                report_(pid.error());
            }
        }
    }
    for (const gui::ViewportCommand& c : out.viewport_commands) {
        std::visit(
            [this](const auto& cmd) {
                using T = std::decay_t<decltype(cmd)>;
                if constexpr (std::is_same_v<T, gui::command::Minimize>) {
                    window_->minimize();
                } else if constexpr (std::is_same_v<T, gui::command::SetMaximized>) {
                    window_->set_maximized(cmd.maximized);
                } else if constexpr (std::is_same_v<T, gui::command::BeginResize>) {
                    window_->begin_move_resize(cmd.direction);
                } else {
                    // Any command not named above starts a move, so a new type in the variant
                    // needs a branch of its own.
                    window_->begin_move_resize(std::nullopt);
                }
            },
            c);
    }
    window_->set_cursor(out.cursor);
    window_->set_ime(out.ime);
}

}  // namespace orrin::ulvar::shell
