// Any bytes: validate_release returns one of its three results; a reply that
// validates serialises back to one that validates the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "orrin/update/release/feed.hpp"

using namespace orrin::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const char> body(reinterpret_cast<const char*>(data), size);
    const ReleaseCheck check = validate_release("orrin-vale", "0.1.7", ReleasePlatform::LinuxX64, body);
    if (const auto* available = std::get_if<Available>(&check)) {
        Reply reply{"orrin-vale", "0.1.7", available->download.version, "stable", true, available->download};
        const std::string again = write_reply(reply);
        const ReleaseCheck second = validate_release("orrin-vale", "0.1.7", ReleasePlatform::LinuxX64, again);
        const auto* same = std::get_if<Available>(&second);
        if (same == nullptr || !(same->download == available->download)) std::abort();
    }
    return 0;
}
