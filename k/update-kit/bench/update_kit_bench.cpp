// The kit's download, digest and AppImage copy beside the programs that do the
// same job: curl fetching the same file from the same loopback server,
// sha256sum, cp. Peak RSS is reported to show the download never holds the body.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "orrin/update/release/appimage.hpp"
#include "orrin/update/release/download.hpp"
#include "orrin/update/testing/files.hpp"
#include "orrin/update/testing/loopback_server.hpp"
#include "platform/sha256.hpp"

// Measures three jobs in pairs, the kit's function in this process and then a command-line program
// on the same amount of data, each as bytes per second of wall-clock time. Inputs come from one
// deterministic byte pattern, so sizes and digests are known before the timed loops start. The
// download pair fetches from a loopback HTTPS server scripted from one repeated piece, while the
// digest and copy pairs work on files in a temporary folder. A failed call or program marks its
// benchmark as skipped with an error.
extern char** environ;

namespace orrin::update {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::ScriptedResponse;
using testing::TempDir;
using testing::TestPki;

constexpr std::size_t kMiB = 1 << 20;

// The pattern repeats every 251 bytes and depends only on the index and salt: salt 3 gives 3, 134,
// then 265 % 251 = 14.
std::string block(std::size_t size, char salt) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(salt)) % 251);
    return s;
}

double peak_rss_mib() {
    // ru_maxrss is a high-water mark in KiB on Linux. It never falls, so a difference of two
    // readings shows only growth beyond the earlier peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers borrow from args, which is taken by value and outlives the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Gives -1 when the spawn fails, otherwise the raw wait status: 0 only for a clean exit with
    // code 0, while exit code 1 reads as 256 on Linux. Callers therefore compare with 0 only.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A body of `mib` MiB sent as one repeated MiB piece.
struct Served {
    std::string piece = block(kMiB, 3);
    std::size_t mib;
    std::string digest;
    explicit Served(std::size_t size_mib) : mib(size_mib) {
        Sha256 sha;
        // Hashes the piece once per repetition, which equals the digest of the whole body without
        // building it in memory.
        for (std::size_t i = 0; i < mib; ++i) sha.update(piece.data(), piece.size());
        digest = sha.finish();
    }
    ScriptedResponse response() const {
        return {fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", mib * kMiB),
                {{piece, {}, mib}},
                true};
    }
};

const TestPki& pki() {
    // Built on the first call and then shared, so the server and the CA file given to the client
    // belong together.
    static const TestPki p;
    return p;
}

constexpr std::string_view kName = "orrin-vale-0.2.0-linux-x64.AppImage";

void BM_DownloadRelease256MiB(benchmark::State& state) {
    const Served served(256);
    TempDir dir;
    const double rss_before = peak_rss_mib();
    for (auto _ : state) {
        // Each iteration scripts a new server with one response. Its set-up is timed here and in
        // the curl benchmark alike.
        LoopbackServer server(pki(), {served.response()});
        UpdateEndpoints e;
        e.download_host = server.host();
        e.ca_file = pki().ca_file();
        // Size and digest describe exactly the served body: 256 * 1,048,576 = 268,435,456 bytes,
        // the same number as its Content-Length.
        const Download d{"0.2.0",
                         std::string(kName),
                         256 * kMiB,
                         served.digest,
                         fmt::format("https://{}/downloads/orrin-vale/{}", server.host(), kName),
                         "linux-x64",
                         "x86_64",
                         "appimage"};
        ProgressSink sink{std::chrono::steady_clock::now(), [](std::uint64_t, std::uint64_t) {}};
        const auto got = download_release("orrin-vale", d, sink, e, dir.path());
        // SkipWithError does not leave the loop body, so the removal below still runs.
        if (!got) state.SkipWithError(got.error().message().c_str());
        fs::remove(dir.path() / kName);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 256 * kMiB));
    // A download that kept the whole body would add about 256 here. This benchmark is registered
    // first, before the 200 MB body of the install benchmark can raise the process's peak.
    state.counters["peak_rss_growth_MiB"] = peak_rss_mib() - rss_before;
}
// Wall-clock time, because CPU time of the benchmark thread would miss waiting on the network, the
// disk or a child process.
BENCHMARK(BM_DownloadRelease256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CurlProgram256MiB(benchmark::State& state) {
    const Served served(256);
    TempDir dir;
    for (auto _ : state) {
        LoopbackServer server(pki(), {served.response()});
        // With -f curl exits with an error code on an HTTP error status, instead of saving the
        // error page as a success.
        const int status = run({"curl", "-s", "-f", "--cacert", pki().ca_file(), "-o", (dir.path() / kName).string(),
                                fmt::format("https://{}/file", server.host())});
        if (status != 0) state.SkipWithError("curl failed");
        fs::remove(dir.path() / kName);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 256 * kMiB));
}
BENCHMARK(BM_CurlProgram256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A file of `mib` MiB in `dir`, with its digest.
std::string write_big(const fs::path& path, std::size_t mib) {
    const std::string piece = block(kMiB, 9);
    std::ofstream out(path, std::ios::binary);
    Sha256 sha;
    for (std::size_t i = 0; i < mib; ++i) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        sha.update(piece.data(), piece.size());
    }
    // The digest comes from the bytes in memory; the stream flushes and closes on return, before a
    // caller opens the file.
    return sha.finish();
}

void BM_FileMatchesRelease1GiB(benchmark::State& state) {
    TempDir dir;
    const fs::path file = dir.path() / "big";
    Download d;
    d.size = 1024 * kMiB;
    d.sha256 = write_big(file, 1024);
    for (auto _ : state) {
        if (!file_matches_release(file, d)) state.SkipWithError("no match");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size));
}
BENCHMARK(BM_FileMatchesRelease1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sha256sumProgram1GiB(benchmark::State& state) {
    TempDir dir;
    const fs::path file = dir.path() / "big";
    write_big(file, 1024);
    for (auto _ : state) {
        // The shell is there for the redirection. The path arrives as $0, so it needs no quoting
        // inside the script text.
        if (run({"sh", "-c", "sha256sum \"$0\" > /dev/null", file.string()}) != 0) state.SkipWithError("failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 1024 * kMiB));
}
BENCHMARK(BM_Sha256sumProgram1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// install_release of a 200 MB AppImage: two verifications and the copy.
void BM_InstallAppImage200MB(benchmark::State& state) {
    TempDir dir;
    const fs::path installed = dir.path() / "Orrin.AppImage";
    const fs::path downloaded = dir.path() / "new.AppImage";
    // The explicit length keeps the NUL at offset 7, where a plain C string would end. The literal
    // is split because a hex escape would otherwise swallow the following E or A as another digit.
    std::string head = std::string(
        "\x7f"
        "ELF\x02\x01\x01\x00"
        "AI\x02",
        11);
    std::string body = block(200'000'000, 5);
    // Overwrites the first 11 bytes without changing the length, and must come before the digest
    // below is taken.
    body.replace(0, head.size(), head);
    testing::write_file(downloaded, body);
    const Download d{"0.2.0", std::string(kName), body.size(), testing::sha256_hex(body), "", "", "", ""};
    for (auto _ : state) {
        state.PauseTiming();
        // The previous iteration replaced this file, so it is written anew and its identity taken
        // afresh, both outside the timing.
        testing::write_file(installed, head);
        struct stat st {};
        stat(installed.c_str(), &st);
        const auto identity = identity_of(installed.string(), st);
        state.ResumeTiming();
        if (auto done = install_release(identity, downloaded, d); !done) {
            state.SkipWithError(done.error().message().c_str());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_InstallAppImage200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CpProgram200MB(benchmark::State& state) {
    TempDir dir;
    const fs::path from = dir.path() / "new.AppImage";
    testing::write_file(from, block(200'000'000, 5));
    for (auto _ : state) {
        if (run({"cp", from.string(), (dir.path() / "copy").string()}) != 0) state.SkipWithError("cp failed");
        // Removed so that every cp creates its target rather than overwriting one.
        fs::remove(dir.path() / "copy");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 200'000'000));
}
BENCHMARK(BM_CpProgram200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace orrin::update
