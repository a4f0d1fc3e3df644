// Any bytes spliced into "case.json", "packets-precise.json" or "galleys.json"
// of the first case of a valid precise set, through the replay's stored-set
// checks (no live replay). With the reseal bit the edited file's digests are
// made to match again, so the edit reaches the project and evidence checks.
// A refusal always carries a text; an input that leaves the bytes unchanged
// passes.
//
// Input: byte 0 picks the file (bits 0-1) and resealing (bit 2); bytes 1-4
// the offset (little endian, modulo the file's size + 1); byte 5 how many
// bytes to remove there; the rest is inserted.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "orrin/base/assert.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orrin::vale::app;

constexpr std::string_view kFuzzedFiles[] = {"case.json", "packets-precise.json", "galleys.json"};

std::string fuzz_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void fuzz_write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A valid set made once by the create, and the first case's files as made.
struct ValidSet {
    fs::path dir;
    std::string create;
    std::string files[3];
};

// Removes the scratch folder when the process ends.
struct ScratchFolder {
    fs::path root;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
};

const ValidSet& valid_set() {
    static const ValidSet set = [] {
        std::string pattern = (fs::temp_directory_path() / "precise-case-fuzz-XXXXXX").string();
        orrin::check(::mkdtemp(pattern.data()) != nullptr, "a scratch folder");
        ValidSet made;
        static ScratchFolder scratch{pattern};
        made.dir = scratch.root / "set";
        orrin::check(precise_signals_acceptance_create(made.dir).has_value(), "the precise create succeeds");
        made.create = fuzz_read(made.dir / "create.json");
        for (std::size_t i = 0; i < 3; ++i)
            made.files[i] = fuzz_read(made.dir / "positive" / std::string(kFuzzedFiles[i]));
        return made;
    }();
    return set;
}

// "create.json" with the first case's digest and result taken from `case_bytes`
// (the result kept when the bytes do not parse).
std::string resealed_create(const std::string& create, const std::string& case_bytes) {
    const auto doc = orrin::json::Document::parse(create);
    orrin::check(doc.has_value(), "the made create.json parses");
    const auto summary = orrin::json::Document::parse(case_bytes);
    orrin::json::Writer w(orrin::json::Layout::Pretty);
    w.begin_object();
    for (const auto member : doc->root().members()) {
        w.key(member.name);
        if (member.name != "cases") {
            w.value(member.value);
            continue;
        }
        w.begin_array();
        bool first = true;
        for (const auto entry : member.value.elements()) {
            if (!first) {
                w.value(entry);
                continue;
            }
            first = false;
            w.begin_object();
            w.key("case");
            w.value(*entry.find("case"));
            w.key("case_sha256");
            w.string(evidence_digest(case_bytes));
            w.key("result");
            w.value(summary ? summary->root() : *entry.find("result"));
            w.end_object();
        }
        w.end_array();
    }
    w.end_object();
    auto text = std::move(w).finish();
    orrin::check(text.has_value(), "the resealed create.json is written");
    return *std::move(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const ValidSet& set = valid_set();
    const std::size_t which = data[0] & 3u;
    if (which > 2) return 0;
    const bool reseal = (data[0] & 4u) != 0;
    const std::string& original = set.files[which];
    const std::size_t at =
        (std::size_t{data[1]} | std::size_t{data[2]} << 8 | std::size_t{data[3]} << 16 | std::size_t{data[4]} << 24) %
        (original.size() + 1);
    const std::size_t removed = std::min<std::size_t>(data[5], original.size() - at);
    std::string edited = original;
    edited.replace(at, removed, reinterpret_cast<const char*>(data + 6), size - 6);

    const fs::path folder = set.dir / "positive";
    std::string case_bytes = which == 0 ? edited : set.files[0];
    if (reseal && which != 0) {
        // The case's digest of the edited artifact, as a forger would update it.
        const std::string key = "\"" + std::string(kFuzzedFiles[which]) + "\": \"";
        const std::string old_digest = key + evidence_digest(original);
        const std::size_t found = case_bytes.find(old_digest);
        if (found != std::string::npos) case_bytes.replace(found, old_digest.size(), key + evidence_digest(edited));
    }
    fuzz_write(folder / std::string(kFuzzedFiles[which]), edited);
    fuzz_write(folder / "case.json", case_bytes);
    fuzz_write(set.dir / "create.json", reseal ? resealed_create(set.create, case_bytes) : set.create);

    const auto checked = check_precise_set(set.dir);
    if (!checked) orrin::check(!checked.error().empty(), "a refusal carries its text");
    if (edited == original) orrin::check(checked.has_value(), "the untouched set passes");

    for (std::size_t i = 0; i < 3; ++i) fuzz_write(folder / std::string(kFuzzedFiles[i]), set.files[i]);
    fuzz_write(set.dir / "create.json", set.create);
    return 0;
}
