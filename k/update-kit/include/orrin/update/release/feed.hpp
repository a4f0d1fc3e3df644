// Does the vendor offer a newer release of this product for this platform?
// One HTTPS GET to the release feed; its JSON reply is checked strictly against
// what was asked before anything is downloaded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/update/error.hpp"
#include "orrin/update/http.hpp"
#include "orrin/update/semver.hpp"

namespace orrin::update {

enum class ReleasePlatform : std::uint8_t { LinuxX64 = 0, WindowsX64 = 1, MacosUniversal = 2 };

struct PlatformTexts {
    std::string_view platform;
    std::string_view arch;
    std::string_view kind;
    std::string_view file_suffix;
};
const PlatformTexts& platform_texts(ReleasePlatform platform);

// The release file record.
struct Download {
    std::string version;
    std::string file_name;
    std::uint64_t size = 0;
    std::string sha256;
    std::string url;
    std::string platform;
    std::string arch;
    std::string kind;
    friend bool operator==(const Download&, const Download&) = default;
};

// The feed's reply.
struct Reply {
    std::string product;
    std::string current_version;
    std::string latest_version;
    std::string channel;
    bool update_available = false;
    std::optional<Download> download;
};

inline constexpr std::size_t kFeedBodyLimit = 131'072;

struct NoUpdate {};
struct Available {
    Download download;
};
struct Failed {
    UpdateError error;
};
using ReleaseCheck = std::variant<NoUpdate, Available, Failed>;

// The release file's name: product id, "-", major.minor.patch, "-", the platform's suffix.
std::string release_file_name(std::string_view product_id, const SemVer& version, ReleasePlatform platform);

// The feed address with its query, form-encoded, keys in their fixed order.
std::string release_feed_url(std::string_view product_id, std::string_view current_version, ReleasePlatform platform,
                             const UpdateEndpoints& endpoints = default_endpoints());

// The whole consistency check of a reply body; pure.
ReleaseCheck validate_release(std::string_view product_id, std::string_view current_version, ReleasePlatform platform,
                              std::span<const char> body, const UpdateEndpoints& endpoints = default_endpoints());

// The reply as JSON, in the key order the feed uses.
std::string write_reply(const Reply& reply);

ReleaseCheck request_release_feed(std::string_view product_id, std::string_view current_version,
                                  ReleasePlatform platform, const UpdateEndpoints& endpoints = default_endpoints());

}  // namespace orrin::update
