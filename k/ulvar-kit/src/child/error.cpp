/*
 * Turns a child window error into one line of English: the kind picks a fixed sentence, and the
 * stored pixel counts or detail text are added where that kind uses them.
 */
#include "orrin/ulvar/kit/child/error.hpp"

namespace orrin::ulvar::kit::child {

std::string ChildWindowError::message() const {
    switch (kind_) {
        case Kind::NotUiThread: return "Native child operation requires its UI thread";
        case Kind::InvalidParent: return "Native parent window is invalid";
        case Kind::DimensionsTooLarge: return "Native child dimensions exceed the supported limits";
        case Kind::InvalidScale: return "Native child scale must be positive and finite";
        case Kind::PixelCountMismatch:
            return "Native child expected " + std::to_string(expected_) + " pixels, received " +
                   std::to_string(received_);
        case Kind::UnsupportedVisual: return "Native child requires a supported 24/32-bit visual";
        case Kind::Destroyed: return "Native child window was destroyed";
        case Kind::AllocationFailed: return "Native child presentation allocation failed";
        case Kind::ClipboardTooLarge: return "Clipboard text exceeds the supported size";
        case Kind::ClipboardUnavailable: return "Clipboard text is unavailable";
        case Kind::Protocol: return "Native child protocol error: " + detail_;
    }
    // Reached only if kind_ holds a value that no case names. The switch has no default, so a
    // compiler that warns about unhandled enumerators can point at a new kind left without a
    // message.
    return detail_;
}

}  // namespace orrin::ulvar::kit::child
