/*
 * Asks the release feed whether a newer version exists and accepts the answer only if each part of
 * it agrees with the request. request_release_feed builds the URL, collects a size-limited body
 * and hands it to validate_release, which parses it and yields no update, an available download or
 * a failure. Transport and status errors keep their own message, while refused content gets one
 * common message. The platform table supplies the request parameters, the expected record fields
 * and the file name, so the two sides cannot drift apart. write_reply turns a parsed reply back
 * into JSON.
 */
#include "orrin/update/release/feed.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/json/json.hpp"
#include "orrin/update/semver.hpp"

namespace orrin::update {
namespace {

// platform_texts indexes this table by the numeric value of ReleasePlatform, so the rows must stay
// in the enumerators' order and a new platform needs its row at its own number.
constexpr PlatformTexts kPlatforms[] = {
    {"linux-x64", "x86_64", "appimage", "linux-x64.AppImage"},
    {"windows-x64", "x86_64", "nsis", "windows-x64-setup.exe"},
    {"macos-universal", "universal", "dmg", "macos-universal.dmg"},
};

// application/x-www-form-urlencoded: a blank becomes "+", so a "+" is escaped.
void append_form_encoded(std::string& out, std::string_view value) {
    // The loop variable is unsigned so that bytes above 127 format as two hex digits instead of a
    // negative number. As an example, "1.2.0+a b" becomes "1.2.0%2Ba+b".
    for (unsigned char c : value) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
}

// The position of a name here is the field number that read_download switches on; reordering one
// without the other would store values in the wrong members.
constexpr json::Field kDownloadFields[] = {{"version"}, {"fileName"}, {"size"}, {"sha256"},
                                           {"url"},     {"platform"}, {"arch"}, {"kind"}};
constexpr json::Record kDownloadRecord{"struct Download", kDownloadFields, true};
// Positions match the cases in read_reply, as with the download fields.
constexpr json::Field kReplyFields[] = {{"product"}, {"currentVersion"},  {"latestVersion"},
                                        {"channel"}, {"updateAvailable"}, {"download", false}};
constexpr json::Record kReplyRecord{"struct Reply", kReplyFields, true};

Status<json::Error> read_download(const json::Value& value, Download& d) {
    return json::read_record(value, kDownloadRecord,
                             [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
                                 switch (field) {
                                     case 0: return json::store(d.version, json::read_string(v));
                                     case 1: return json::store(d.file_name, json::read_string(v));
                                     case 2: return json::store(d.size, json::read_u64(v));
                                     case 3: return json::store(d.sha256, json::read_string(v));
                                     case 4: return json::store(d.url, json::read_string(v));
                                     case 5: return json::store(d.platform, json::read_string(v));
                                     case 6: return json::store(d.arch, json::read_string(v));
                                     default: return json::store(d.kind, json::read_string(v));
                                 }
                             });
}

Result<Reply, json::Error> read_reply(std::string_view body) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document doc, json::Document::parse(body));
    Reply r;
    ORRIN_TRY(json::read_record(doc.root(), kReplyRecord,
                                [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
                                    switch (field) {
                                        case 0: return json::store(r.product, json::read_string(v));
                                        case 1: return json::store(r.current_version, json::read_string(v));
                                        case 2: return json::store(r.latest_version, json::read_string(v));
                                        case 3: return json::store(r.channel, json::read_string(v));
                                        case 4: return json::store(r.update_available, json::read_bool(v));
                                        default:
                                            // An explicit null and an absent download both leave
                                            // the optional empty.
                                            if (v.is_null()) {
                                                r.download.reset();
                                                return {};
                                            }
                                            // The record is filled in place. If a field fails, the
                                            // error leaves read_reply and the half-filled reply is
                                            // dropped with it.
                                            r.download.emplace();
                                            return read_download(v, *r.download);
                                    }
                                }));
    return r;
}

bool valid_product_id(std::string_view id) {
    // These characters need no escaping, so an accepted id can stand as it is in the file name and
    // the URLs that validate_release compares.
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Uppercase digits are refused, not converted, so a digest has a single accepted spelling.
bool lower_hex_64(std::string_view s) {
    return s.size() == 64 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// This is 4 GiB in bytes; a release of exactly this size is still accepted.
constexpr std::uint64_t kMaxSize = 4'294'967'296;

}  // namespace

const PlatformTexts& platform_texts(ReleasePlatform platform) {
    const auto i = static_cast<std::size_t>(platform);
    // An enum can hold a number outside its enumerators after a cast. A negative one turns into a
    // huge index here and is caught as well.
    check(i < std::size(kPlatforms), "update: unknown release platform");
    return kPlatforms[i];
}

std::string release_file_name(std::string_view product_id, const SemVer& version, ReleasePlatform platform) {
    // Version 1.4.2 of product "demo" for Linux gives "demo-1.4.2-linux-x64.AppImage". Pre-release
    // and build parts do not enter the name.
    return fmt::format("{}-{}.{}.{}-{}", product_id, version.major, version.minor, version.patch,
                       platform_texts(platform).file_suffix);
}

std::string release_feed_url(std::string_view product_id, std::string_view current_version, ReleasePlatform platform,
                             const UpdateEndpoints& endpoints) {
    const PlatformTexts& row = platform_texts(platform);
    // The host and product id go in unescaped; the version, platform and architecture are
    // form-encoded.
    std::string url =
        fmt::format("https://{}/api/products/{}/updates/latest?currentVersion=", endpoints.feed_host, product_id);
    append_form_encoded(url, current_version);
    url += "&platform=";
    append_form_encoded(url, row.platform);
    url += "&arch=";
    append_form_encoded(url, row.arch);
    url += "&channel=stable";
    return url;
}

ReleaseCheck validate_release(std::string_view product_id, std::string_view current_version, ReleasePlatform platform,
                              std::span<const char> body, const UpdateEndpoints& endpoints) {
    const ReleaseCheck inconsistent = Failed{UpdateError::kit(text::kInconsistent)};
    auto reply = read_reply(std::string_view(body.data(), body.size()));
    if (!reply) return inconsistent;
    const auto latest = parse_semver(reply->latest_version);
    const auto current = parse_semver(current_version);
    if (!latest || !current) return inconsistent;
    // The reply must echo the request. The running version is compared as text, so a differently
    // spelled but equal version is refused, and the latest version must carry no pre-release or
    // build part.
    if (!valid_product_id(product_id) || reply->product != product_id || reply->channel != "stable" ||
        reply->current_version != current_version || !latest->pre.empty() || !latest->build.empty()) {
        return inconsistent;
    }
    const bool newer = compare_versions(*latest, *current) > 0;
    // Either sign of an update counts as a claim, so a reply that contradicts itself is refused
    // further down instead of passing as "no update". With 1.2.0 running, a latest version of
    // 1.3.0 with the flag false and no download gives NoUpdate, while a latest version of 1.2.0
    // with the flag true is inconsistent.
    const bool claim = reply->download.has_value() || reply->update_available;
    if (!claim) return NoUpdate{};
    if (!newer || !reply->download) return inconsistent;

    const PlatformTexts& row = platform_texts(platform);
    const Download& d = *reply->download;
    const std::string file_name = release_file_name(product_id, *latest, platform);
    const std::string downloads =
        fmt::format("https://{}/downloads/{}/{}", endpoints.download_host, product_id, d.file_name);
    // The URL must equal one built here, which pins scheme, host and path. Linux has a second
    // permitted form whose path also contains the version and the digest.
    const bool url_ok =
        d.url == downloads || (platform == ReleasePlatform::LinuxX64 &&
                               d.url == fmt::format("https://{}/repairs/{}/{}/{}/{}", endpoints.download_host,
                                                    product_id, reply->latest_version, d.sha256, d.file_name));
    // The flag is tested again because a download alone is enough to get past the claim test. The
    // file name check also covers the name used in the URLs above, since the two conditions must
    // hold together.
    if (!reply->update_available || d.version != reply->latest_version || d.file_name != file_name || !url_ok ||
        d.platform != row.platform || d.kind != row.kind || d.arch != row.arch || d.size < 1 || d.size > kMaxSize ||
        !lower_hex_64(d.sha256)) {
        return inconsistent;
    }
    // d refers into the reply, so it must not be used after this move.
    return Available{std::move(*reply->download)};
}

std::string write_reply(const Reply& reply) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    w.key("product");
    w.string(reply.product);
    w.key("currentVersion");
    w.string(reply.current_version);
    w.key("latestVersion");
    w.string(reply.latest_version);
    w.key("channel");
    w.string(reply.channel);
    w.key("updateAvailable");
    w.boolean(reply.update_available);
    w.key("download");
    // The key is written even without a download, as a null that read_reply accepts.
    if (!reply.download) {
        w.null();
    } else {
        const Download& d = *reply.download;
        w.begin_object();
        w.key("version");
        w.string(d.version);
        w.key("fileName");
        w.string(d.file_name);
        w.key("size");
        w.unsigned_integer(d.size);
        w.key("sha256");
        w.string(d.sha256);
        w.key("url");
        w.string(d.url);
        w.key("platform");
        w.string(d.platform);
        w.key("arch");
        w.string(d.arch);
        w.key("kind");
        w.string(d.kind);
        w.end_object();
    }
    w.end_object();
    auto text = std::move(w).finish();
    check(text.has_value(), "update: a read reply always writes");
    return std::move(*text);
}

ReleaseCheck request_release_feed(std::string_view product_id, std::string_view current_version,
                                  ReleasePlatform platform, const UpdateEndpoints& endpoints) {
    auto client = build_update_client(endpoints);
    if (!client) return Failed{std::move(client.error())};
    const std::string url = release_feed_url(product_id, current_version, platform, endpoints);
    std::string body;
    auto got = client->get(
        url, endpoints.feed_timeout,
        [&](const ResponseHead& head) -> Status<UpdateError> {
            if (auto e = status_error(head.status, url)) return fail(std::move(*e));
            return {};
        },
        [&](std::span<const char> piece) -> Status<UpdateError> {
            // The test comes before the append, so the body cannot grow past the limit; a body of
            // exactly the limit passes.
            if (body.size() + piece.size() > kFeedBodyLimit) return fail(UpdateError::kit(text::kSizeLimit));
            body.append(piece.data(), piece.size());
            return {};
        });
    if (!got) return Failed{std::move(got.error())};
    return validate_release(product_id, current_version, platform, body, endpoints);
}

}  // namespace orrin::update
