/*
 * Supplies the rules that go with the application's action variant: which files an import kind
 * accepts, when two actions are equal, and how urgent an action is. Equality lets the frame queue
 * drop repeats, and priority decides the order in which that queue is handed over.
 */
#include "orrin/vale/state/action.hpp"

#include <array>
#include <type_traits>

namespace orrin::vale::app {

namespace {

constexpr std::array<std::string_view, 5> kAudio = {"wav", "flac", "aiff", "mp3", "ogg"};
constexpr std::array<std::string_view, 1> kJson = {"json"};
constexpr std::array<std::string_view, 1> kScala = {"scl"};
constexpr std::array<std::string_view, 1> kMapping = {"kbm"};

}  // namespace

std::optional<FileFilter> import_file_filter(std::uint8_t kind) noexcept {
    switch (kind) {
        case 0:
        case 1: return FileFilter{"Audio source", kAudio};
        case 2:
        case 6: return FileFilter{"JSON", kJson};
        case 3:
        case 4: return FileFilter{"Scala scale", kScala};
        case 5: return FileFilter{"Scala keyboard mapping", kMapping};
        default: return std::nullopt;
    }
}

namespace actions {

bool operator==(const MidiPortRequest& a, const MidiPortRequest& b) noexcept {
    // Once the indexes match, the std::get on b below cannot throw; requests other than Connect
    // are equal by alternative alone.
    if (a.request.index() != b.request.index()) return false;
    const auto* connect = std::get_if<service::midi_request::Connect>(&a.request);
    return connect == nullptr || connect->port == std::get<service::midi_request::Connect>(b.request).port;
}

}  // namespace actions

static_assert(std::is_nothrow_move_constructible_v<AppActionVariant>);

AppAction::AppAction(const AppAction& other) = default;
AppAction::AppAction(AppAction&& other) noexcept = default;
AppAction::~AppAction() = default;

bool operator==(const AppAction& a, const AppAction& b) {
    // Casting to the variant base selects its own comparison; comparing the actions directly would
    // call this operator again without end.
    return static_cast<const AppActionVariant&>(a) == static_cast<const AppActionVariant&>(b);
}

// Higher values run later, so edits made in the same frame are applied before a sound is replaced,
// and a close request comes last.
std::uint8_t action_priority(const AppAction& action) noexcept {
    if (std::holds_alternative<actions::RequestClose>(action)) return 2;
    if (std::holds_alternative<actions::NewSound>(action) || std::holds_alternative<actions::OpenSound>(action))
        return 1;
    return 0;
}

}  // namespace orrin::vale::app
