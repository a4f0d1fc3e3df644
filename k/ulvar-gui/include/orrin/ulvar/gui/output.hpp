// What a frame asks of the window shell, and what it drew.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/id.hpp"
#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::ulvar::gui {

enum class CursorIcon : std::uint8_t {
    Default,
    None,
    PointingHand,
    Text,
    Grab,
    Grabbing,
    Move,
    NotAllowed,
    ResizeHorizontal,
    ResizeVertical,
    ResizeNeSw,
    ResizeNwSe,
    ResizeNorth,
    ResizeNorthEast,
    ResizeEast,
    ResizeSouthEast,
    ResizeSouth,
    ResizeSouthWest,
    ResizeWest,
    ResizeNorthWest,
};

// The eight edges and corners a window resize can begin at.
enum class ResizeDirection : std::uint8_t { North, NorthEast, East, SouthEast, South, SouthWest, West, NorthWest };

namespace command {
struct CopyText {
    std::string text;
    friend bool operator==(const CopyText&, const CopyText&) = default;
};
struct OpenUrl {
    std::string url;
    bool new_tab = false;
    friend bool operator==(const OpenUrl&, const OpenUrl&) = default;
};
struct Minimize {
    friend bool operator==(const Minimize&, const Minimize&) = default;
};
struct SetMaximized {
    bool maximized = true;
    friend bool operator==(const SetMaximized&, const SetMaximized&) = default;
};
struct BeginResize {
    ResizeDirection direction = ResizeDirection::SouthEast;
    friend bool operator==(const BeginResize&, const BeginResize&) = default;
};
// Start moving the window with the pointer.
struct StartMove {
    friend bool operator==(const StartMove&, const StartMove&) = default;
};
}  // namespace command

using OutputCommand = std::variant<command::CopyText, command::OpenUrl>;
using ViewportCommand =
    std::variant<command::Minimize, command::SetMaximized, command::BeginResize, command::StartMove>;

// Where the input method may place its window: the text area and the cursor.
struct ImeOutput {
    Rect rect;
    Rect cursor_rect;
    friend bool operator==(const ImeOutput&, const ImeOutput&) = default;
};

// A pass's request to run the frame again.
struct DiscardRecord {
    std::uint64_t pass = 0;  // cumulative pass number of the viewport
    std::string reason;
    bool refused = false;  // made in the last pass the frame allowed
    friend bool operator==(const DiscardRecord&, const DiscardRecord&) = default;
};

struct PlatformOutput {
    // Commands of every pass of the frame, in order, each once.
    std::vector<OutputCommand> commands;
    std::vector<ViewportCommand> viewport_commands;
    // Of the last pass only.
    CursorIcon cursor = CursorIcon::Default;
    std::optional<ImeOutput> ime;
    std::vector<AccessNode> accessibility;
    // Values that changed since the previous frame.
    std::vector<AccessEvent> access_events;
};

struct FullOutput {
    PlatformOutput platform;
    // Of the last pass, in paint order, each moved by its layer's transform.
    std::vector<ClippedShape> shapes;
    // Texture changes to apply before drawing the shapes (the font atlas).
    TexturesDelta textures_delta;
    // When to run the next frame, in seconds from now (0: at once); absent
    // when nothing asked for one.
    std::optional<double> repaint_delay;
    std::vector<DiscardRecord> discards;
    std::uint32_t passes = 0;  // passes the frame ran

    void clear();
};

}  // namespace orrin::ulvar::gui
