/*
 * Runs HTTPS GETs through libcurl functions that are looked up at run time. build_update_client
 * loads the library and checks it for TLS, and get relies on that having succeeded. During a
 * transfer one Transfer object is the state shared by the libcurl callbacks: header_seen and
 * write_piece note when bytes arrive, write_piece feeds the caller's sinks, and progress stops a
 * transfer that is silent or too slow. When libcurl returns, get turns what the callbacks left
 * there into the result, the kit's own failure ahead of libcurl's code.
 */
#include "orrin/update/http.hpp"

#include <curl/curl.h>

#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/base/format.hpp"
#include "orrin/base/shared_library.hpp"

namespace orrin::update {
namespace {

using Clock = std::chrono::steady_clock;

// An empty result means a status without a phrase here, such as 499; status_error then prints the
// number alone.
std::string_view reason_phrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return {};
    }
}

std::string with_url(std::string_view kind, std::string_view url, std::string_view detail) {
    std::string out = fmt::format("{} for url ({})", kind, url);
    if (!detail.empty()) out += fmt::format(": {}", detail);
    return out;
}

// The HTTP library's functions, looked up when the first client is built
// instead of linked: linked, it and the libraries it needs (some 30 shared
// objects) would load at every start of the application, whether or not it ever
// checks for an update. ORRIN_CURL_SONAME is the library's file name as the
// build found it.
#define ORRIN_CURL_FUNCTIONS(X) \
    X(curl_easy_cleanup)        \
    X(curl_easy_getinfo)        \
    X(curl_easy_init)           \
    X(curl_easy_perform)        \
    X(curl_easy_setopt)         \
    X(curl_easy_strerror)       \
    X(curl_global_init)         \
    X(curl_version_info)

// One pointer per name in the list above, typed from curl's own declaration. decltype does not use
// the function, so no link to the library arises; a new libcurl call needs its name in that list
// first.
struct CurlLibrary {
#define ORRIN_CURL_MEMBER(name) decltype(&::name) name = nullptr;
    ORRIN_CURL_FUNCTIONS(ORRIN_CURL_MEMBER)
#undef ORRIN_CURL_MEMBER
};

// Opened and initialised once a process, never closed; the error text when the
// library or a function is missing.
const Result<CurlLibrary, std::string>& curl_library() {
    // The static's initialiser runs once even when several threads arrive together, which also
    // keeps curl_global_init to a single call. A failure is kept as well: later clients get the
    // same text and the library is not tried again.
    static const Result<CurlLibrary, std::string> loaded = []() -> Result<CurlLibrary, std::string> {
        ORRIN_ASSIGN_OR_RETURN(const SharedLibrary curl, SharedLibrary::open(ORRIN_CURL_SONAME));
        CurlLibrary library;
// Returns from the lambda at the first name that is not found, so a loaded CurlLibrary has every
// pointer set.
#define ORRIN_CURL_LOOKUP(name) ORRIN_ASSIGN_OR_RETURN(library.name, curl.function<decltype(&::name)>(#name));
        ORRIN_CURL_FUNCTIONS(ORRIN_CURL_LOOKUP)
#undef ORRIN_CURL_LOOKUP
        library.curl_global_init(CURL_GLOBAL_DEFAULT);
        return library;
    }();
    return loaded;
}

#undef ORRIN_CURL_FUNCTIONS

// The library's functions, once a client has been built.
const CurlLibrary& curl_api() {
    const auto& library = curl_library();
    check(library.has_value(), "the HTTP library used before a client was built");
    return *library;
}

// The state of one get call, handed to the libcurl callbacks as their user pointer. get fills it
// by position, so the order of the fields matters.
struct Transfer {
    UpdateClient::HeadSink on_head;
    UpdateClient::PieceSink on_piece;
    CURL* curl;
    bool head_sent = false;
    // Also set by `progress` when the rate floor is broken. get returns it in place of libcurl's
    // code, which would say only that a callback stopped the transfer.
    std::optional<UpdateError> failure;  // ours, set by a sink
    // Starts as the time of the request, so name lookup and connecting count towards the first
    // silence.
    Clock::time_point last_byte;
    std::chrono::milliseconds read_timeout;
    bool stalled = false;
    std::optional<RateFloor> floor;
    Clock::time_point started;
    // Body bytes only; header lines renew `last_byte` but do not count towards the floor.
    std::uint64_t body_bytes = 0;

    // Past the grace, the body so far must average the floor's rate.
    bool too_slow(Clock::time_point now) const {
        if (!floor) return false;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
        if (elapsed <= floor->grace) return false;
        // Bytes times 1000 are compared with rate times milliseconds, which avoids a rounding
        // division; 128 bits keep the products from overflowing. At 8192 bytes per second and
        // 40,000 ms, 327,680,000 is owed, so a body under 327,680 bytes is too slow and one of
        // exactly that size passes.
        const auto owed =
            static_cast<unsigned __int128>(floor->bytes_per_second) * static_cast<std::uint64_t>(elapsed.count());
        return static_cast<unsigned __int128>(body_bytes) * 1000 < owed;
    }

    // Called by the first write_piece, or by get after a transfer without a body. The flag is set
    // before the sink runs, so the head goes out once even if the sink fails.
    bool send_head() {
        head_sent = true;
        ResponseHead head;
        curl_api().curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
        // libcurl gives -1 when the length is unknown, which leaves `content_length` empty; a
        // declared 0 is kept as 0.
        curl_off_t length = -1;
        curl_api().curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0) head.content_length = static_cast<std::uint64_t>(length);
        if (auto s = on_head(head); !s) {
            failure = std::move(s.error());
            return false;
        }
        return true;
    }
};

// libcurl's write callback. The unnamed size argument is always 1, so `n` is the byte count.
// Returning anything but `n` ends the transfer, and the sink's error waits in `failure` for get.
std::size_t write_piece(char* data, std::size_t, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.last_byte = Clock::now();
    // By now the headers are complete, so status and length can be read; a head that is refused
    // keeps its first piece from the sink.
    if (!t.head_sent && !t.send_head()) return CURL_WRITEFUNC_ERROR;
    t.body_bytes += n;
    if (auto s = t.on_piece(std::span<const char>(data, n)); !s) {
        t.failure = std::move(s.error());
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

// libcurl calls this regularly even while nothing arrives, which is what lets a silent server be
// noticed. A non-zero return aborts the transfer.
int progress(void* user, curl_off_t, curl_off_t now_down, curl_off_t, curl_off_t now_up) {
    auto& t = *static_cast<Transfer*>(user);
    static_cast<void>(now_down);
    static_cast<void>(now_up);
    const auto now = Clock::now();
    // Silence is tested before the rate, so a transfer that breaks both limits is reported as
    // timed out. This test works in milliseconds, finer than the whole seconds of
    // CURLOPT_LOW_SPEED_TIME.
    if (now - t.last_byte > t.read_timeout) {
        t.stalled = true;
        return 1;
    }
    if (t.too_slow(now)) {
        t.failure = UpdateError::kit(text::kTooSlow);
        return 1;
    }
    return 0;
}

// Reads no header; it only counts a header line as a sign of life. Returning `n` tells libcurl
// that the line was accepted.
std::size_t header_seen(char*, std::size_t, std::size_t n, void* user) {
    static_cast<Transfer*>(user)->last_byte = Clock::now();
    return n;
}

}  // namespace

const UpdateEndpoints& default_endpoints() {
    static const UpdateEndpoints endpoints;
    return endpoints;
}

// 503 gives the server form with "503 Service Unavailable", 499 the client form with "499"; 304
// gives none.
std::optional<UpdateError> status_error(long status, std::string_view url) {
    if (status < 400 || status > 599) return std::nullopt;
    const std::string_view kind = status < 500 ? "HTTP status client error" : "HTTP status server error";
    const std::string_view reason = reason_phrase(status);
    const std::string code = reason.empty() ? fmt::format("{}", status) : fmt::format("{} {}", status, reason);
    return UpdateError::http(fmt::format("{} ({}) for url ({})", kind, code, url));
}

// Holds a copy of the endpoints, so the client does not depend on the caller's object. No curl
// handle is kept between requests.
struct UpdateClient::Impl {
    UpdateEndpoints endpoints;
};

UpdateClient::UpdateClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UpdateClient::UpdateClient(UpdateClient&&) noexcept = default;
// Defaulted here rather than in the header, because destroying the unique_ptr needs the complete
// Impl.
UpdateClient::~UpdateClient() = default;

Result<UpdateClient, UpdateError> build_update_client(const UpdateEndpoints& endpoints) {
    // Comes before any use of curl_api, whose check fails when the library did not load.
    ORRIN_TRY_WITH(
        curl_library(), ([](const std::string& why) {
            return UpdateError::http(fmt::format("builder error: the HTTP client library is missing: {}", why));
        }));
    // A libcurl can be built without TLS; finding that out here gives a clear error before any
    // request.
    const curl_version_info_data* info = curl_api().curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0) {
        return fail(UpdateError::http("builder error: the HTTP client has no TLS support"));
    }
    return UpdateClient(std::make_unique<UpdateClient::Impl>(UpdateClient::Impl{endpoints}));
}

// An HTTP error status is no failure here: it reaches `on_head` like any other, and a caller that
// wants it to fail returns an error from there. A redirect likewise arrives as its own 3xx reply.
// A success means that the head and the whole body were accepted by the sinks.
Status<UpdateError> UpdateClient::get(std::string_view url, std::optional<std::chrono::milliseconds> total,
                                      HeadSink on_head, PieceSink on_piece, std::optional<RateFloor> floor) {
    const UpdateEndpoints& e = impl_->endpoints;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_api().curl_easy_init(),
                                                               curl_api().curl_easy_cleanup);
    if (!handle) return fail(UpdateError::http("builder error: no transfer handle"));
    CURL* curl = handle.get();
    // libcurl needs a terminated string, which a string_view does not promise.
    const std::string address(url);
    const Clock::time_point started = Clock::now();
    Transfer t{on_head, on_piece, curl, false, std::nullopt, started, e.read_timeout, false, floor, started, 0};
    char detail[CURL_ERROR_SIZE] = {};
    // Rounded up to whole seconds, so libcurl's own limit is never shorter than `read_timeout`:
    // 45,000 ms gives 45 and 1,500 ms gives 2.
    const long read_s = static_cast<long>((e.read_timeout.count() + 999) / 1000);
    // The chain stops at the first refused option, so no request goes out with a setting missing.
    // Without `total` the time-out is 0, libcurl's value for no overall limit. NOSIGNAL matters
    // because transfers may run on worker threads, and NOPROGRESS must be 0 or `progress` is not
    // called.
    bool ok = curl_api().curl_easy_setopt(curl, CURLOPT_URL, address.c_str()) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                                          static_cast<long>(e.connect_timeout.count())) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, read_s) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total ? static_cast<long>(total->count()) : 0L) ==
                  CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_piece) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header_seen) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_api().curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail) == CURLE_OK &&
              (e.ca_file.empty() || curl_api().curl_easy_setopt(curl, CURLOPT_CAINFO, e.ca_file.c_str()) == CURLE_OK);
    if (!ok) return fail(UpdateError::http(with_url("builder error", url, "an option was refused")));

    const CURLcode code = curl_api().curl_easy_perform(curl);
    // Tested before `code`, so the caller gets back the very error its sink returned, or the
    // too-slow text.
    if (t.failure) return fail(std::move(*t.failure));
    if (code != CURLE_OK) {
        // The buffer holds the more exact text when libcurl wrote one; otherwise the general text
        // of the code serves. A stall overrides both, since libcurl knows it only as an abort by a
        // callback.
        std::string why = detail[0] != '\0' ? std::string(detail) : std::string(curl_api().curl_easy_strerror(code));
        if (t.stalled) why = "operation timed out";
        // A failure once the head is in belongs to the body.
        long status = 0;
        curl_api().curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // A status other than 0 shows that a response began even if no piece of its body came. A
        // refused connection leaves 0 and reads "error sending request"; a break after a 200 reads
        // "request or response body error".
        const bool body = t.head_sent || status != 0;
        return fail(
            UpdateError::http(with_url(body ? "request or response body error" : "error sending request", url, why)));
    }
    // An empty body calls no write function: the head still goes to the caller.
    if (!t.head_sent && !t.send_head()) return fail(std::move(*t.failure));
    return {};
}

}  // namespace orrin::update
