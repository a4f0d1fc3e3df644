// The kit's HTTPS client over libcurl: HTTPS only, redirects never followed,
// peer and host always verified, no User-Agent, libcurl's "Accept: */*".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/update/error.hpp"

namespace orrin::update {

// Where the kit connects and how long it waits. The application uses the
// compiled-in defaults; only tests build another.
struct UpdateEndpoints {
    std::string feed_host = "updates.brenik-software.com";
    std::string download_host = "downloads.brenik-software.com";
    // Trust roots: empty means the system store.
    std::string ca_file;
    std::chrono::milliseconds connect_timeout{10'000};
    // The longest wait for the next byte of a response.
    std::chrono::milliseconds read_timeout{45'000};
    // The feed request as a whole.
    std::chrono::milliseconds feed_timeout{20'000};
    // The least time between two progress reports of a download.
    std::chrono::milliseconds progress_interval{120};
    // A download's floor: once the grace is over, its body must have come at
    // this average rate since the request began. The read time-out alone
    // lets a server that sends a byte now and then hold it for ever.
    std::chrono::milliseconds download_grace{30'000};
    std::uint64_t download_min_rate = 8 * 1024;  // bytes per second
};

// The floor a transfer's body must keep (UpdateEndpoints' download_grace and
// download_min_rate); below it the transfer stops with the kit's too-slow text.
struct RateFloor {
    std::chrono::milliseconds grace;
    std::uint64_t bytes_per_second = 0;
};

const UpdateEndpoints& default_endpoints();

struct ResponseHead {
    long status = 0;
    std::optional<std::uint64_t> content_length;  // when the response declares one
};

// "HTTP status client error (404 Not Found) for url (…)" and the server form;
// none for statuses outside 400..599.
std::optional<UpdateError> status_error(long status, std::string_view url);

class UpdateClient {
public:
    // Called once when the response head is in (before any piece), then once
    // per piece of the body; a failure stops the transfer and is returned.
    using HeadSink = FunctionRef<Status<UpdateError>(const ResponseHead& head)>;
    using PieceSink = FunctionRef<Status<UpdateError>(std::span<const char> piece)>;

    // GET `url`, bounded as a whole by `total` when given, its body kept
    // above `floor` when given.
    Status<UpdateError> get(std::string_view url, std::optional<std::chrono::milliseconds> total, HeadSink on_head,
                            PieceSink on_piece, std::optional<RateFloor> floor = std::nullopt);

    UpdateClient(UpdateClient&&) noexcept;
    ~UpdateClient();

private:
    friend Result<UpdateClient, UpdateError> build_update_client(const UpdateEndpoints& endpoints);
    struct Impl;
    explicit UpdateClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

Result<UpdateClient, UpdateError> build_update_client(const UpdateEndpoints& endpoints = default_endpoints());

}  // namespace orrin::update
