// A frame's worth of worded-text lookups in Simplified Chinese over the
// catalog's linear scan, beside glibc's dgettext over the same rows compiled
// by msgfmt; the stored preferences' decode beside nlohmann's parse of the
// same text; the save hook's re-read of a store of 1,000 memory entries
// beside a plain parse of that file.
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <libintl.h>
#include <nlohmann/json.hpp>

#include "orrin/ulvar/shell/store.hpp"
#include "orrin/vale/state/preferences.hpp"
#include "orrin/vale/ui/catalog.hpp"

extern char** environ;

namespace {

using namespace orrin;
using namespace orrin::vale;

constexpr std::size_t kFrameLookups = 300;
constexpr std::string_view kStored = R"({"version":1,"appearance":"light","language":"zh-CN"})";

std::span<const ulvar::kit::CatalogEntry> worded_rows() { return ui::APP_TEXTS.chinese.languages[0].entries; }

// 300 keys spread over the whole table, so later rows cost their full scan.
std::vector<std::string_view> frame_keys() {
    // The table must not be empty, because its size is the divisor below. Stepping by 977 and
    // wrapping scatters the picks: with 1,000 rows, i = 0, 1, 2 and 3 would take rows 0, 977, 954
    // and 931. The keys are views, not copies of the text.
    const auto rows = worded_rows();
    std::vector<std::string_view> keys;
    for (std::size_t i = 0; i < kFrameLookups; ++i) keys.push_back(rows[(i * 977) % rows.size()].key);
    return keys;
}

void BM_AppTextsFrameChinese(benchmark::State& state) {
    const auto keys = frame_keys();
    for (auto _ : state) {
        for (const auto key : keys) benchmark::DoNotOptimize(ui::APP_TEXTS.chinese.lookup(key).size());
    }
    // One iteration is 300 lookups. Counting lookups as items here and in the dgettext benchmark
    // makes the two rates directly comparable.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_AppTextsFrameChinese);

// Quotes a text for a .po file. A line break becomes the two characters \n, and quotes and
// backslashes gain a backslash, so a"b turns into "a\"b". Other bytes, UTF-8 sequences included,
// pass through unchanged.
std::string po_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += {'\\', c};
        else
            out += c;
    }
    return out + "\"";
}

// The worded table as a gettext catalog under <folder>/zh_CN/LC_MESSAGES.
bool compile_peer_catalog(const std::filesystem::path& folder) {
    // gettext finds a catalog by language folder, LC_MESSAGES and domain name, so zh_CN must match
    // the LANGUAGE value and the .mo file's name must match the domain used in the benchmark.
    const auto messages = folder / "zh_CN" / "LC_MESSAGES";
    std::filesystem::create_directories(messages);
    const auto po = folder / "texts.po";
    {
        // The enclosing block closes the stream, which writes out its buffer before msgfmt opens
        // the file.
        std::ofstream out(po, std::ios::binary);
        // The entry with an empty msgid is the catalog's header; its charset line tells msgfmt and
        // gettext that the texts are UTF-8.
        out << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        for (const auto& row : worded_rows())
            out << "msgid " << po_string(row.key) << "\nmsgstr " << po_string(row.text) << "\n\n";
    }
    const std::string mo = (messages / "orrin-vale-bench.mo").string();
    const std::string po_path = po.string();
    // These pointers borrow from mo and po_path, which therefore have to stay alive and unchanged
    // until the spawn. The closing nullptr marks the end of the arguments.
    std::vector<char*> argv{const_cast<char*>("msgfmt"), const_cast<char*>("-o"), const_cast<char*>(mo.c_str()),
                            const_cast<char*>(po_path.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp looks msgfmt up on PATH and returns an error number directly, so any nonzero
    // result means that no child needs waiting for.
    if (::posix_spawnp(&pid, "msgfmt", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // True only when this child was reaped, ended by exiting and not by a signal, and reported
    // status 0.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DgettextFrameChinese(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "orrin-vale-bench-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so the folder name is valid for
    // the compile on the right, which runs only if the folder was made.
    if (::mkdtemp(folder.data()) == nullptr || !compile_peer_catalog(folder)) {
        state.SkipWithError("msgfmt did not compile the peer catalog");
        return;
    }
    // LANGUAGE is honoured under any locale but "C".
    std::setlocale(LC_ALL, "C.UTF-8");
    ::setenv("LANGUAGE", "zh_CN", 1);
    ::bindtextdomain("orrin-vale-bench", folder.c_str());
    ::bind_textdomain_codeset("orrin-vale-bench", "UTF-8");
    // dgettext needs text that ends in a null character, which a string_view does not promise.
    // Copying ahead of the loop keeps that cost out of the timing.
    std::vector<std::string> keys;
    for (const auto key : frame_keys()) keys.emplace_back(key);
    // dgettext hands back the message id when it has no translation, so an equal text signals a
    // miss. There is no return here: after the error the loop runs zero times and the folder is
    // still removed.
    if (std::string_view(::dgettext("orrin-vale-bench", keys[1].c_str())) == keys[1])
        state.SkipWithError("dgettext found no translation");
    for (auto _ : state) {
        for (const auto& key : keys) benchmark::DoNotOptimize(::dgettext("orrin-vale-bench", key.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DgettextFrameChinese);

void BM_DecodeStoredPreferences(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(app::decode_stored_preferences(kStored).outcome);
}
BENCHMARK(BM_DecodeStoredPreferences);

void BM_NlohmannParseStoredPreferences(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(kStored).size());
}
BENCHMARK(BM_NlohmannParseStoredPreferences);

// A store file of 1,000 GUI-memory-sized entries and the preferences.
struct ThousandEntryStore {
    // Stays empty until mkdtemp succeeds, which is how the destructor knows whether there is
    // anything to delete.
    std::filesystem::path folder;
    // Set as the constructor's last step, so an empty value tells the benchmarks that some step of
    // the setup failed.
    std::optional<ulvar::shell::StoreFile> file;
    ThousandEntryStore() {
        std::string name = (std::filesystem::temp_directory_path() / "orrin-vale-bench-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) return;
        folder = name;
        auto opened = ulvar::shell::StoreFile::open(folder / "store.json");
        if (!opened) return;
        for (int i = 0; i < 1000; ++i) opened->store().set("memory." + std::to_string(i), std::string(100, 'v'));
        opened->store().set(app::kPreferencesKey, kStored);
        // The entries must reach the disk before the benchmarks run, since both of them read the
        // file again.
        if (!opened->flush()) return;
        file = std::move(*opened);
    }
    // An early return in the constructor still completes the object, so this also cleans up after
    // a failed open or flush.
    ~ThousandEntryStore() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

// What the shell's save does before its flush: the re-read and the
// preferences' save hook.
void BM_SaveHookWithReread(benchmark::State& state) {
    ThousandEntryStore store;
    if (!store.file) {
        state.SkipWithError("no store file");
        return;
    }
    app::LoadedPreferences loaded = app::load_preferences(&store.file->store()).loaded;
    // Light, together with the simplified Chinese passed below, matches what kStored spells out,
    // so the hook is given the same settings the file already holds.
    ulvar::kit::ThemeOptions theme{.appearance = ulvar::kit::Appearance::Light};
    for (auto _ : state) {
        if (!store.file->reread()) state.SkipWithError("re-read failed");
        benchmark::DoNotOptimize(
            app::store_preferences(loaded, &store.file->store(), theme, ulvar::kit::Language::ChineseSimplified));
    }
}
BENCHMARK(BM_SaveHookWithReread);

// The peer: the same file read and parsed, nothing merged.
void BM_StoreOpenOfTheSameFile(benchmark::State& state) {
    ThousandEntryStore store;
    if (!store.file) {
        state.SkipWithError("no store file");
        return;
    }
    // Each iteration opens the path anew and drops the result at the end of the statement, while
    // the fixture keeps its own StoreFile open.
    for (auto _ : state) benchmark::DoNotOptimize(ulvar::shell::StoreFile::open(store.file->path()).has_value());
}
BENCHMARK(BM_StoreOpenOfTheSameFile);

}  // namespace
