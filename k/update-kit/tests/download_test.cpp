// Downloads against the loopback HTTPS server (it runs a thread).
#include "orrin/update/release/download.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "orrin/base/files/temporary.hpp"
#include "orrin/testing/killed_writes.hpp"
#include "orrin/update/testing/files.hpp"
#include "orrin/update/testing/loopback_server.hpp"

namespace orrin::update {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::LoopbackServer;
using testing::names_in;
using testing::respond;
using testing::ScriptedResponse;
using testing::TempDir;
using testing::TestPki;

// The name joins the 0.2.0 version to the linux-x64 platform, as the removal test needs: it passes
// only those two values and expects this file to go. The records, the target paths and the URLs
// use it too.
constexpr std::string_view kFileName = "orrin-vale-0.2.0-linux-x64.AppImage";

// The bytes follow from the index alone, so two processes build equal bodies without passing them
// on. They start 7, 138, 18 and repeat after 251; as 251 is prime, no value recurs within a
// period, and a lost or shifted piece shows in a comparison.
std::string payload(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + 7) % 251);
    return s;
}

// A body without declared length, in `pieces` equal parts, `gap` apart.
ScriptedResponse streamed(const std::string& body, std::size_t pieces = 1, milliseconds gap = milliseconds(0)) {
    // With no Content-Length the client learns where the body ends only from the close, so the
    // size has to be judged by counting what arrives.
    ScriptedResponse r{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", {}, true};
    // Rounds up so that at most `pieces` parts result: 50,001 bytes in 2 pieces give a step of
    // 25,001 and parts of 25,001 and 25,000. `pieces` must not be zero. An empty body gives step
    // 0, but then the loop below never runs.
    const std::size_t step = (body.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < body.size(); at += step) r.body.push_back({body.substr(at, step), gap});
    return r;
}

// Every test gets its own certificates, folder and list of reports. A test starts its server
// first, because the record and the endpoints both need the server's host.
class DownloadConcurrent : public ::testing::Test {
protected:
    // Sends feed and download to the one loopback host and names the test PKI's certificate file
    // as the CA. The 3 second time-outs turn a stuck connection into a failed test; fields not set
    // here, such as download_grace, keep their defaults.
    UpdateEndpoints endpoints_for(const std::string& host) const {
        UpdateEndpoints e;
        e.feed_host = e.download_host = host;
        e.ca_file = pki_.ca_file();
        e.connect_timeout = milliseconds(3000);
        e.read_timeout = milliseconds(3000);
        return e;
    }
    // Size and digest are taken from `body`, so the record describes exactly these bytes. A test
    // makes a mismatch by letting the server send something else, not by editing the record.
    Download record(const std::string& host, const std::string& body) const {
        return {"0.2.0",
                std::string(kFileName),
                body.size(),
                testing::sha256_hex(body),
                fmt::format("https://{}/downloads/orrin-vale/{}", host, kFileName),
                "linux-x64",
                "x86_64",
                "appimage"};
    }
    // Runs one download into the test's folder with the fixture's endpoints. Reports add up over
    // several calls within a test, and each must name the record's size as the total, whatever the
    // server declared.
    Result<fs::path, UpdateError> fetch(const LoopbackServer& server, const Download& d) {
        ProgressSink sink{std::chrono::steady_clock::now(), [&](std::uint64_t got, std::uint64_t size) {
                              reports_.push_back({std::chrono::steady_clock::now(), got});
                              EXPECT_EQ(size, d.size);
                          }};
        return download_release("orrin-vale", d, sink, endpoints_for(server.host()), dir_.path());
    }
    // A failed download leaves the folder as it was, with its lock file.
    void expect_failure(const LoopbackServer& server, const Download& d, std::string_view text) {
        // The ASSERT below returns from this helper only, so the calling test goes on. The text is
        // compared as a prefix because some messages continue with the URL.
        const auto got = fetch(server, d);
        ASSERT_FALSE(got) << "succeeded";
        EXPECT_TRUE(got.error().message().starts_with(text)) << got.error().message();
        EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"download.lock"});
    }

    // The arrival time is kept beside the count so that a test can measure the spacing of reports
    // as well as their last value.
    struct Report {
        std::chrono::steady_clock::time_point at;
        std::uint64_t received;
    };
    TestPki pki_;
    TempDir dir_;
    std::vector<Report> reports_;
};

TEST_F(DownloadConcurrent, StoresTheVerifiedFileOwnerOnly) {
    const std::string body = payload(300'000);
    LoopbackServer server(pki_, {respond(200, "OK", body)});
    const auto got = fetch(server, record(server.host(), body));
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, dir_.path() / kFileName);
    EXPECT_EQ(testing::read_file(*got), body);
    // The word struct is needed here, since the function stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(stat(got->c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others, and no execute bit.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"download.lock", std::string(kFileName)}));
    ASSERT_FALSE(reports_.empty());
    // The last report must reach the full size, even if it follows closely on the one before;
    // otherwise a progress bar would stop short of the end.
    EXPECT_EQ(reports_.back().received, body.size());
}

TEST_F(DownloadConcurrent, ReusesAVerifiedTargetAndReplacesOthers) {
    const std::string body = payload(4096);
    // Two responses serve three fetches, because the first fetch finds a verified file and must
    // not contact the server.
    LoopbackServer server(pki_, {respond(200, "OK", body), respond(200, "OK", body)});
    const Download d = record(server.host(), body);
    testing::write_file(dir_.path() / kFileName, body);
    ASSERT_TRUE(fetch(server, d));
    EXPECT_TRUE(server.requests().empty());

    // Same size, other content.
    std::string wrong = body;
    // Flips the lowest bit of byte 100, turning 55 into 54. The size still fits the record, so
    // only the digest can tell the files apart.
    wrong[100] ^= 1;
    testing::write_file(dir_.path() / kFileName, wrong);
    ASSERT_TRUE(fetch(server, d));
    EXPECT_EQ(testing::read_file(dir_.path() / kFileName), body);

    // A symbolic link to a file that verifies is not the release.
    testing::write_file(dir_.path() / "elsewhere", body);
    // The old target has to go first, as create_symlink fails on a name that exists.
    fs::remove(dir_.path() / kFileName);
    fs::create_symlink(dir_.path() / "elsewhere", dir_.path() / kFileName);
    // The link leads to the right bytes, so a check that followed it would accept it. The fetch
    // below must put a regular file in its place.
    EXPECT_FALSE(file_matches_release(dir_.path() / kFileName, d));
    ASSERT_TRUE(fetch(server, d));
    EXPECT_FALSE(fs::is_symlink(dir_.path() / kFileName));
    // One request for the altered file and one for the link.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(DownloadConcurrent, RefusesWhatDiffersFromTheRecord) {
    const std::string body = payload(50'000);
    std::string other = body;
    // One changed bit with the length kept, so that nothing but the digest gives this body away.
    other[1] ^= 1;
    ScriptedResponse early = respond(200, "OK", body.substr(0, 20'000));
    // Replaces the head with one that declares all 50,000 bytes while the script sends 20,000. The
    // client can then tell an early end from a complete body, and the transport error comes before
    // any digest check.
    early.head = fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", body.size());
    // Copied after the head is replaced, so both cases declare the same length and differ only in
    // how the connection ends.
    ScriptedResponse early_abrupt = early;
    early_abrupt.clean_close = false;
    // Where no length is declared, a surplus shows by counting and a short body only by its
    // digest. Where one is declared, a length other than the record's is refused as an unexpected
    // response. Statuses other than 200 are refused too, even 206 with the complete body.
    struct Case {
        const char* name;
        ScriptedResponse response;
        std::string_view text;
    } cases[] = {
        {"one byte more", streamed(body + "x", 2), text::kTooLarge},
        {"short body, clean end", streamed(body.substr(0, 49'999)), text::kDigestMismatch},
        {"other digest", respond(200, "OK", other), text::kDigestMismatch},
        {"declared length, early close", early, "request or response body error for url ("},
        {"declared length, abrupt close", early_abrupt, "request or response body error for url ("},
        {"declared length differs", respond(200, "OK", body + "x"), text::kUnexpectedResponse},
        {"206", respond(206, "Partial Content", body), text::kUnexpectedResponse},
        {"304", respond(304, "Not Modified", ""), text::kUnexpectedResponse},
        {"404", respond(404, "Not Found", ""), text::kUnexpectedResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a fresh server but shares the folder, so a file left by one case would
        // also fail the cases after it.
        LoopbackServer server(pki_, {c.response});
        expect_failure(server, record(server.host(), body), c.text);
    }
}

TEST_F(DownloadConcurrent, AcceptsAChunkedBody) {
    const std::string body = payload(70'000);
    ScriptedResponse chunked{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n", {}, true};
    // Cuts 70,000 bytes into chunks of 30,000, 30,000 and 10,000. Each is preceded by its size in
    // hexadecimal, here 7530, 7530 and 2710, and followed by a line break that does not count
    // towards the size.
    for (std::size_t at = 0; at < body.size(); at += 30'000) {
        const std::string part = body.substr(at, 30'000);
        chunked.body.push_back({fmt::format("{:x}\r\n", part.size()) + part + "\r\n", {}});
    }
    // The chunk of size zero ends the body; without it the transfer would count as cut off.
    chunked.body.push_back({"0\r\n\r\n", {}});
    LoopbackServer server(pki_, {chunked});
    const auto got = fetch(server, record(server.host(), body));
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(testing::read_file(*got), body);
}

TEST_F(DownloadConcurrent, AnotherProcessHoldingTheLockStopsTheDownload) {
    const std::string body = payload(1000);
    LoopbackServer server(pki_, {respond(200, "OK", body)});
    {
        // The holder lives only in this block, so its lock is gone before the second half of the
        // test takes the lock itself.
        testing::LockHeldElsewhere holder(dir_.path() / "download.lock");
        ASSERT_TRUE(holder.locked());
        expect_failure(server, record(server.host(), body), text::kDownloadLocked);
    }
    // The lock belongs to the open file: a second one in this process is refused too.
    const int mine = open((dir_.path() / "download.lock").c_str(), O_RDWR);
    // Succeeds only if the other holder has let go. LOCK_NB makes a lock that is still held fail
    // the test at once instead of hanging it.
    ASSERT_EQ(flock(mine, LOCK_EX | LOCK_NB), 0);
    expect_failure(server, record(server.host(), body), text::kDownloadLocked);
    close(mine);
    // Neither refusal reached the server, so the lock is taken before the first request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DownloadConcurrent, ReportsProgressAtMostEvery120Milliseconds) {
    const std::string body = payload(40 * 1000);
    // Sends 40 pieces of 1,000 bytes, 10 ms apart, so pieces arrive far more often than reports
    // may.
    LoopbackServer server(pki_, {streamed(body, 40, milliseconds(10))});
    ASSERT_TRUE(fetch(server, record(server.host(), body)));
    ASSERT_FALSE(reports_.empty());
    EXPECT_EQ(reports_.back().received, body.size());
    // About 400 ms hold three full intervals of 120 ms; with the first and the last report that
    // makes five, and one more is allowed for a slow machine.
    EXPECT_LE(reports_.size(), 6u);  // about 400 ms of pieces
    // Leaves out the gap before the last report, which may come early to show the full size. With
    // five reports the first three gaps are checked.
    for (std::size_t i = 1; i + 1 < reports_.size(); ++i) {
        EXPECT_GE(reports_[i].at - reports_[i - 1].at, milliseconds(119)) << i;
    }
}

// A server that trickles the body keeps the read time-out from firing: past
// the grace, a download below the floor's average rate ends with its text,
// the lock released and nothing left behind.
TEST_F(DownloadConcurrent, ASlowServerEndsWithinTheBoundWithItsText) {
    // The declared size is far beyond what a script sends, at most 60 pieces of 100 bytes, so no
    // case can end by completing.
    constexpr std::uint64_t kSize = 1 << 20;
    const struct {
        const char* name;
        std::size_t piece;
        milliseconds gap;
    } cases[] = {
        {"2 B/s", 2, milliseconds(1000)}, {"100 B/s", 10, milliseconds(100)}, {"1 kB/s", 100, milliseconds(100)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedResponse slow{
            fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", kSize), {}, true};
        // Sixty pieces last 60 seconds in the first case and 6 in the others, longer than the 4
        // seconds allowed below. The longest gap, one second, stays under the 3 second read
        // time-out, so only the rate check can end the download.
        for (int i = 0; i < 60; ++i) slow.body.push_back({std::string(c.piece, 'x'), c.gap});
        LoopbackServer server(pki_, {slow}, std::chrono::seconds(30));
        UpdateEndpoints e = endpoints_for(server.host());
        e.download_grace = milliseconds(1500);
        Download d = record(server.host(), "");
        // The size must equal the declared length, or the response would be refused before a byte
        // of the body counted. The digest is never compared, as the body does not complete.
        d.size = kSize;
        d.sha256 = std::string(64, 'a');
        ProgressSink sink{std::chrono::steady_clock::now(), [](std::uint64_t, std::uint64_t) {}};
        const auto started = std::chrono::steady_clock::now();
        const auto got = download_release("orrin-vale", d, sink, e, dir_.path());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), text::kTooSlow);
        // Grace and margin add up to 4 seconds, well before even the shortest script has run out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, e.download_grace + milliseconds(2500));
        EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"download.lock"});
        // A separate open of the file conflicts with a lock still held through another descriptor,
        // even in this process. Closing it below frees the lock for the next case.
        const int lock = open((dir_.path() / "download.lock").c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
        close(lock);
    }
}

// Only a record that skipped the feed's check can name a place outside the
// download folder, or the lock file; it is refused before anything exists.
TEST_F(DownloadConcurrent, RefusesARecordWhoseFileNameIsNotAPlainName) {
    const std::string body = payload(1000);
    LoopbackServer server(pki_, {respond(200, "OK", body)});
    // Neither `a` nor `updates` exists yet, so if `a` is still missing after a call, the name was
    // refused before any folder was made.
    const fs::path folder = dir_.path() / "a" / "updates";
    // From `a/updates` the first name would land in the test's own folder, while joining an
    // absolute name to a path drops the folder altogether. The last name is given its length of 3,
    // since without it the string would end at the zero byte.
    for (const std::string& name :
         {std::string("../../escape.AppImage"), std::string("/tmp/absolute.AppImage"), std::string("sub/x.AppImage"),
          std::string(".."), std::string("."), std::string(), std::string(".hidden.AppImage"),
          std::string("download.lock"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        Download d = record(server.host(), body);
        d.file_name = name;
        ProgressSink sink{std::chrono::steady_clock::now(), [](std::uint64_t, std::uint64_t) {}};
        const auto got = download_release("orrin-vale", d, sink, endpoints_for(server.host()), folder);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), text::kBadFileName);
        EXPECT_FALSE(fs::exists(dir_.path() / "a"));
    }
    EXPECT_FALSE(fs::exists("/tmp/absolute.AppImage"));
    EXPECT_TRUE(server.requests().empty());
}

// Downloads killed at random moments never leave a partial file at the
// target name; the next start removes the temporaries they left, and so does
// the next download. Every server runs in the child that downloads from it,
// so this process starts no thread and forks none.
class DownloadKills : public DownloadConcurrent {};

TEST_F(DownloadKills, KilledDownloadsLeaveNoPartialFileAndTheNextStartSweeps) {
    const std::string chunk = payload(64 * 1024);
    // Joins 64 chunks of 64 KiB into 4 MiB, large enough for a kill to fall within the transfer.
    std::string body;
    for (int i = 0; i < 64; ++i) body += chunk;
    const auto temporaries = [&] {
        return orrin::testing::names_in(
            dir_.path(), [](const std::string& name) { return orrin::files::temporary_target(name).has_value(); });
    };
    // The body is one chunk sent 64 times, which must add up to the declared length, so the script
    // need not hold the whole 4 MiB for each response.
    const auto script = [&](std::size_t count) {
        ScriptedResponse r{
            fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", body.size()),
            {{chunk, {}, 64}},
            true};
        return std::vector<ScriptedResponse>(count, r);
    };
    int left = 0;
    orrin::testing::kill_writes_at_random(
        30, 23, milliseconds(80),
        [&] {
            // Made on the first call in the child and kept for its later calls. It must not be
            // created before the fork, because a thread does not survive into the child.
            static LoopbackServer* server = new LoopbackServer(pki_, script(256), std::chrono::seconds(60));
            // Without this the next fetch would find a verified file and return without writing
            // anything.
            std::filesystem::remove(dir_.path() / kFileName);
            return fetch(*server, record(server->host(), body)).has_value();
        },
        [&](int kill) {
            const auto shown = orrin::testing::visible_names(dir_.path());
            for (const std::string& name : shown) EXPECT_TRUE(name == "download.lock" || name == kFileName) << kill;
            // The target may be absent, if the kill came before the file was put in place, but if
            // it exists it must match the whole record.
            if (fs::exists(dir_.path() / kFileName)) {
                EXPECT_TRUE(file_matches_release(dir_.path() / kFileName, record("h", body))) << "kill " << kill;
            }
            // Counted before the sweep, which removes the evidence. The check after the loop then
            // proves that some kills really struck during a download.
            left += temporaries().empty() ? 0 : 1;
            remove_stale_download_temporaries("orrin-vale", dir_.path());
            EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "kill " << kill;
        });
    EXPECT_GT(left, 0) << "no kill met a download in progress";

    // As a kill leaves one: closed, still named. The next download takes it.
    auto killed = orrin::files::TemporaryFile::create(dir_.path(), "orrin-vale-0.1.9-linux-x64.AppImage");
    ASSERT_TRUE(killed);
    ::close(killed->release());
    // Forces a real download. The temporary planted above belongs to 0.1.9, so the 0.2.0 download
    // must also clear what another release left.
    fs::remove(dir_.path() / kFileName);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LoopbackServer server(pki_, script(1));
        // _exit leaves without running destructors, so the child does not delete the folder that
        // the parent still inspects, nor carry on with the rest of the test.
        _exit(fetch(server, record(server.host(), body)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST(DownloadDir, FollowsTheXdgRule) {
    // The same tail follows every base: `/c` is used as it stands, while a home folder first gets
    // `.cache`.
    const fs::path tail = fs::path("brenik-software") / "orrin-vale" / "updates";
    EXPECT_EQ(download_dir_from("orrin-vale", "/c", "/h", "/p"), fs::path("/c") / tail);
    // A relative cache path is ignored like an empty or unset one, as the XDG rule asks. The last
    // argument serves only when the home is empty too, and with nothing usable there is no folder
    // at all.
    EXPECT_EQ(download_dir_from("orrin-vale", "relative", "/h", "/p"), fs::path("/h/.cache") / tail);
    EXPECT_EQ(download_dir_from("orrin-vale", "", "/h", "/p"), fs::path("/h/.cache") / tail);
    EXPECT_EQ(download_dir_from("orrin-vale", nullptr, "", "/p"), fs::path("/p/.cache") / tail);
    EXPECT_EQ(download_dir_from("orrin-vale", nullptr, nullptr, ""), std::nullopt);
}

TEST(RemoveInstalledDownload, DeletesOnlyThatReleaseAndIgnoresAMissingOne) {
    TempDir dir;
    testing::write_file(dir.path() / kFileName, "x");
    testing::write_file(dir.path() / "orrin-vale-0.3.0-linux-x64.AppImage", "y");
    remove_installed_download("orrin-vale", "0.2.0", ReleasePlatform::LinuxX64, dir.path());
    // The file is already gone on this call, and on the next even the folder is missing; both must
    // pass quietly.
    remove_installed_download("orrin-vale", "0.2.0", ReleasePlatform::LinuxX64, dir.path());
    remove_installed_download("orrin-vale", "0.2.0", ReleasePlatform::LinuxX64, dir.path() / "missing");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"orrin-vale-0.3.0-linux-x64.AppImage"});
}

// The child half of the next test: runs only inside the process it starts.
TEST(DownloadChildConcurrent, DownloadsIntoTheXdgCacheFolder) {
    // The host variable is set by the parent test, so an ordinary run of the whole program skips
    // this one.
    const char* host = std::getenv("UPDATE_KIT_CHILD_HOST");
    if (host == nullptr) GTEST_SKIP() << "started by DownloadConcurrent.UsesXdgCacheHomeInAFreshProcess";
    UpdateEndpoints e;
    e.download_host = host;
    // Must be set whenever the host is, because a string cannot be built from a null pointer.
    e.ca_file = std::getenv("UPDATE_KIT_CHILD_CA");
    // Size and seed-free content must equal the parent's body, or the digest would not match what
    // its server sends.
    const std::string body = payload(5000);
    const Download d{"0.2.0",
                     std::string(kFileName),
                     body.size(),
                     testing::sha256_hex(body),
                     fmt::format("https://{}/downloads/orrin-vale/{}", host, kFileName),
                     "linux-x64",
                     "x86_64",
                     "appimage"};
    ProgressSink sink{std::chrono::steady_clock::now(), [](std::uint64_t, std::uint64_t) {}};
    // No folder is passed, so the default one is worked out from the XDG_CACHE_HOME that the
    // parent set.
    const auto got = download_release("orrin-vale", d, sink, e);
    ASSERT_TRUE(got) << got.error().message();
}

TEST_F(DownloadConcurrent, UsesXdgCacheHomeInAFreshProcess) {
    const std::string body = payload(5000);
    LoopbackServer server(pki_, {respond(200, "OK", body)});
    // Runs this same binary again with a filter for the child test, whose name must be kept in
    // step with the string here. The server stays in this process and serves the child over
    // loopback.
    const int status = testing::run_test_program(
        fs::read_symlink("/proc/self/exe").string(), "DownloadChildConcurrent.DownloadsIntoTheXdgCacheFolder",
        {"XDG_CACHE_HOME=" + dir_.path().string(), "UPDATE_KIT_CHILD_HOST=" + server.host(),
         "UPDATE_KIT_CHILD_CA=" + pki_.ca_file()});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const fs::path file = dir_.path() / "brenik-software" / "orrin-vale" / "updates" / kFileName;
    EXPECT_EQ(testing::read_file(file), body);
}

}  // namespace
}  // namespace orrin::update
