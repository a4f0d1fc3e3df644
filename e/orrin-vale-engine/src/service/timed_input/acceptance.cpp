#include "orrin/service/timed_input/acceptance.hpp"

namespace orrin::service {

std::optional<std::uint8_t> timed_acceptance_quality(std::string_view text) noexcept {
    if (text == "X1") return std::uint8_t{0};
    if (text == "X2") return std::uint8_t{1};
    if (text == "X4") return std::uint8_t{2};
    return std::nullopt;
}

namespace {

// The oracle run and the artifact writers are not in place yet; both commands
// refuse plainly rather than write a partial folder.
BoxedError not_available() { return BoxedError::text("MIDI-timed acceptance is not available yet"); }

}  // namespace

Result<void, BoxedError> midi_timed_acceptance_create(std::string_view folder, std::uint32_t rate,
                                                      std::string_view quality) {
    (void)folder;
    (void)rate;
    if (!timed_acceptance_quality(quality)) return fail(BoxedError::text("Invalid quality"));
    return fail(not_available());
}

Result<void, BoxedError> midi_timed_acceptance_replay(std::string_view folder) {
    (void)folder;
    return fail(not_available());
}

}  // namespace orrin::service
