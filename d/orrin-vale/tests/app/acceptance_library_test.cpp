// The sound library acceptance pair end to end in a temporary folder: the
// create through the headless editor, the replay of its files, and the
// replay's refusals of files changed after the create; also the JSON forms
// of identity bookkeeping and one sound's artifacts.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/infra/preset_store/library.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/service/preview/audition.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/vale/acceptance/acceptance_library.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/state/library.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;
namespace sd = sound_design;

// Bytes as stored, with no newline translation, so that digests and comparisons are exact. A file
// that cannot be opened reads as an empty string.
std::string library_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Replaces the whole file. The stream closes when the function returns, so the bytes can be read
// back straight after the call.
void library_write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Owns one temporary folder for as long as the object lives. The tests put their output under
// root(), and the destructor removes the folder with everything in it.
class LibraryScratch {
public:
    LibraryScratch() {
        std::string pattern = (fs::temp_directory_path() / "library-acceptance-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~LibraryScratch() {
        // The error_code overload is used because an exception leaving a destructor would end the
        // test program. A failed removal is ignored.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

// Success becomes "(ok)", so a run that should have been refused shows up as a plain mismatch
// against the expected message.
std::string library_message(const AcceptanceStatus& status) { return status ? "(ok)" : status.error().message(); }

// The create record with one member replaced (its compact JSON given) or
// dropped; `inner` names a member of that member instead.
std::string library_edited_record(std::string_view text, std::string_view key,
                                  std::optional<std::string_view> replacement, std::string_view inner = {}) {
    const auto doc = json::Document::parse(text);
    EXPECT_TRUE(doc.has_value());
    // A std::function, because the lambda has to call itself for the nested member. For key
    // "bound" and inner "selection", the first call copies the root members until it meets
    // "bound", and the second call rewrites that object with "selection" replaced.
    const std::function<void(json::Writer&, const json::Value&, std::string_view, std::string_view)> walk =
        [&](json::Writer& w, const json::Value& object, std::string_view name, std::string_view nested) {
            w.begin_object();
            for (const auto& m : object.members()) {
                // Members under other names are copied in their order. A key that does not occur
                // therefore leaves the content as it was.
                if (m.name != name) {
                    w.key(m.name);
                    w.value(m.value);
                } else if (!nested.empty()) {
                    // Tested before the replacement, so with an inner name the outer member always
                    // stays and only the inner one is replaced or dropped.
                    w.key(m.name);
                    walk(w, m.value, nested, {});
                } else if (replacement) {
                    // Without a replacement neither the key nor a value is written, and that is
                    // how a member is dropped.
                    w.key(m.name);
                    // Written as given, without quoting. A caller who wants a JSON string has to
                    // pass its quotes too, as in "\"2\"".
                    w.raw(*replacement);
                }
            }
            w.end_object();
        };
    json::Writer w(json::Layout::Pretty);
    if (inner.empty()) {
        walk(w, doc->root(), key, {});
    } else {
        walk(w, doc->root(), key, inner);
    }
    return std::move(w).finish().value();
}

// ---- Identity bookkeeping ----

TEST(LibraryAcceptanceJson, ReservationsGiveTheHighestIdentityTakenOrNull) {
    // Applies one change to fresh reservations and gives their JSON, so each case states only what
    // differs from the fresh state.
    const auto with = [](auto change) {
        sd::IdentityReservations r = sd::IdentityReservations::fresh();
        change(r);
        return reservations_to_json(r);
    };
    const struct {
        std::string actual;
        std::string expected;
    } cases[] = {
        {with([](auto&) {}), R"({"legacy_macros":[],"maximum_effect":null,"maximum_macro":null,"maximum_node":null,)"
                             R"("maximum_sample":null,"maximum_spectrum":null,"maximum_wavetable":null})"},
        {with([](auto& r) {
             // The counter is one past the highest identity taken: 2 gives a maximum of 1, and 7
             // for the spectrum gives 6.
             r.node = 2;
             // The upper edge: 2^32 gives 4294967295, the largest 32-bit identity. One more, as
             // for the sample below, has no 32-bit maximum to report and gives null.
             r.effect = std::uint64_t{1} << 32;
             r.sample = (std::uint64_t{1} << 32) + 1;
             // Zero gives null instead of wrapping round to a huge number when one is subtracted.
             r.wavetable = 0;
             r.spectrum = 7;
             // Macros start higher than the other kinds: 9 gives 8, while 8 in the next case gives
             // null, just as the fresh state does.
             r.macro = 9;
             // Each set bit is one legacy macro index. Bits 0, 2 and 7 are set, so the list is
             // [0,2,7].
             r.legacy_macros = 0b1000'0101;
         }),
         R"({"legacy_macros":[0,2,7],"maximum_effect":4294967295,"maximum_macro":8,"maximum_node":1,)"
         R"("maximum_sample":null,"maximum_spectrum":6,"maximum_wavetable":null})"},
        {with([](auto& r) { r.macro = 8; }),
         R"({"legacy_macros":[],"maximum_effect":null,"maximum_macro":null,"maximum_node":null,)"
         R"("maximum_sample":null,"maximum_spectrum":null,"maximum_wavetable":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(LibraryAcceptanceJson, CorrespondencePairsAscendByKey) {
    EXPECT_EQ(correspondence_to_json({}),
              R"({"effects":[],"macros":[],"nodes":[],"samples":[],"spectra":[],"wavetables":[]})");
    sd::Correspondence c;
    // Given out of order on purpose. The keys must come out by number as 1, 9, 4294967295; sorted
    // as text, 9 would come last. The second numbers, 7, 2, 3, show that the order follows the
    // keys and not the values.
    c.nodes = {{9, 2}, {1, 7}, {4294967295U, 3}};
    c.spectra = {{5, 5}};
    EXPECT_EQ(correspondence_to_json(c),
              R"({"effects":[],"macros":[],"nodes":[[1,7],[9,2],[4294967295,3]],"samples":[],"spectra":[[5,5]],)"
              R"("wavetables":[]})");
}

TEST(LibraryAcceptanceJson, TheReplayBindingIsTheMembersTextAsWritten) {
    // The line break and the space before the colon must survive. A parse followed by a rewrite
    // would lose them, and a digest taken over the text would no longer match.
    EXPECT_EQ(binding_replay_text("{\"a\": 1, \"replay\": {\n  \"x\" : [1, 2]\n}}").value(), "{\n  \"x\" : [1, 2]\n}");
    EXPECT_FALSE(binding_replay_text(R"({"version": 3})"));
    // Text after the closing brace makes the whole document invalid, so no binding is given even
    // though the member itself could be read.
    EXPECT_FALSE(binding_replay_text(R"({"replay": 1} x)"));
    EXPECT_FALSE(binding_replay_text(R"([1])"));
}

// ---- One sound's artifacts ----

// The audition renders on pool threads.
TEST(LibraryAcceptanceOutputConcurrent, TwoSoundsLeaveEightFilesAndTheirEntries) {
    LibraryScratch scratch;
    const std::uint32_t rate = 36000;  // four seconds: 144,000 stereo frames
    const auto baseline = sd::EditSession::from_patch(service::fixture_patch("sync-sine").value(), 1, 1 << 20);
    // A second fixture with another waveform, so that the two entries compared at the end have a
    // reason to differ.
    const auto candidate = sd::EditSession::from_patch(service::fixture_patch("sync-saw").value(), 1, 1 << 20);
    ASSERT_TRUE(baseline && candidate);
    const auto a = library_acceptance_output(scratch.root(), "baseline", baseline->current(), rate);
    const auto b = library_acceptance_output(scratch.root(), "candidate", candidate->current(), rate);
    // The message comes from whichever call failed: when the first one succeeded, the error must
    // be the second's.
    ASSERT_TRUE(a && b) << (a ? b.error().message() : a.error().message());
    std::vector<std::string> names;
    // The order of a directory listing is unspecified, so the names are sorted before the
    // comparison. Comparing the full list also catches leftover files, not just missing ones.
    for (const auto& e : fs::directory_iterator(scratch.root())) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names,
              (std::vector<std::string>{"baseline.bnpatch", "baseline.bnproj", "baseline.f32le", "baseline.wav",
                                        "candidate.bnpatch", "candidate.bnproj", "candidate.f32le", "candidate.wav"}));
    const auto entry = json::Document::parse(*a).value();
    // Four seconds at 36000 Hz are 4 * 36000 = 144000 frames. A frame is one sample for each of
    // the two channels.
    EXPECT_EQ(entry.root().find("frames")->number(), 144000.0);
    EXPECT_EQ(entry.root().find("name")->string(), "baseline");
    // The digest covers the raw sample file, not the WAV with its header.
    EXPECT_EQ(entry.root().find("pcm_sha256")->string(),
              service::sha256_hex(library_read(scratch.root() / "baseline.f32le")));
    // Two channels of 4-byte floats: 2 * 144000 * 4 = 1,152,000 bytes, with no room for a header.
    EXPECT_EQ(library_read(scratch.root() / "baseline.f32le").size(), 2u * 144000u * 4u);
    EXPECT_NE(*a, *b);
}

// ---- The recipe check's load step ----

TEST(LibraryAcceptanceConcurrent, APresetChangedOnDiskAfterSelectionFailsTheRecipeCheckBeforeAnyClick) {
    LibraryScratch scratch;
    AcceptanceUi driver = AcceptanceUi::create();
    AppState& state = driver.state();
    const fs::path library = scratch.root() / "sounds";
    ASSERT_FALSE(open_library_folder(state, library.string()));
    // Opening the folder only queues work for the authoring worker. The wait lets it finish before
    // the state is used again.
    ASSERT_TRUE(driver.wait_authoring_worker());
    state.panels.sound_metadata.title = "Kept";
    // Stores the current sound in the library under the title set above. The preset it creates
    // becomes the selection, which the test needs before it can change the selected file behind
    // the editor's back.
    ASSERT_FALSE(
        queue_library_operation(state, service::library_op::Capture{state.panels.sound_metadata.to_metadata().value(),
                                                                    state.edit.current(), std::nullopt}));
    ASSERT_TRUE(driver.wait_authoring_worker());
    // Both are needed: the selection names the file to change, and the loaded flag shows that the
    // editor has already read the old bytes. Changing the file earlier would leave no difference
    // to notice.
    ASSERT_TRUE(state.panels.sound_metadata.selection && state.panels.sound_metadata.selection_loaded);
    const fs::path file = library / *state.panels.sound_metadata.selection;
    // One more newline at the end changes the bytes but not the JSON they hold, so the refusal has
    // to come from comparing the file with what was loaded and not from a parse error.
    library_write(file, library_read(file) + "\n");
    // The undo depth and the status line are noted just before the check. If either has changed
    // afterwards, the check had already acted on the editor when it refused.
    const auto undo = state.edit.undo_history().size();
    const std::string status = state.status;
    const auto checked = check_library_recipe(driver, scratch.root(), library, "", {}, 48000);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), "Preset changed on disk; refresh the library before continuing");
    EXPECT_EQ(state.status, status);
    EXPECT_EQ(state.edit.undo_history().size(), undo);
    EXPECT_FALSE(fs::exists(scratch.root() / "bound.bnpreset"));
}

// ---- The pair end to end ----

class LibraryAcceptanceConcurrentPair : public ::testing::Test {
protected:
    // Runs once for the suite, because two full creates are costly. The tests share both folders
    // and must leave them unchanged, so a test that needs to write works on a copy.
    static void SetUpTestSuite() {
        scratch_ = new LibraryScratch();
        for (const char* name : {"first", "second"}) {
            const AcceptanceStatus made = library_acceptance_create(scratch_->root() / name, "init", 8000, "X1");
            ASSERT_TRUE(made) << made.error().message();
        }
    }
    static void TearDownTestSuite() {
        // Deleting the object removes both creates and the copies the tests made beside them.
        delete scratch_;
        scratch_ = nullptr;
    }
    static fs::path first() { return scratch_->root() / "first"; }
    static fs::path second() { return scratch_->root() / "second"; }
    // A copy of the first folder to change.
    static fs::path copy_of_first(std::string_view name) {
        // The name must be new within the suite: fs::copy without an overwrite option fails on
        // files that already exist. The copy is recursive because the replay also needs the
        // "sounds" folder.
        const fs::path to = scratch_->root() / name;
        fs::copy(first(), to, fs::copy_options::recursive);
        return to;
    }

    static inline LibraryScratch* scratch_ = nullptr;
};

TEST_F(LibraryAcceptanceConcurrentPair, TheCreateLeavesItsFilesAndRecord) {
    if (HasFatalFailure()) return;
    for (const char* name :
         {"bound.bnpatch", "request.json", "candidates.json", "candidate.bnpreset", "background-preview.wav",
          "selected.bnpatch", "bound.bnpreset", "bound.f32le", "bound.bnproj", "baseline.bnpatch", "baseline.f32le",
          "baseline.bnproj", "baseline.wav", "candidate.bnpatch", "candidate.f32le", "candidate.bnproj",
          "candidate.wav", "baseline.bnpreset", "create.json"}) {
        EXPECT_TRUE(fs::is_regular_file(first() / name)) << name;
    }
    const auto record = json::Document::parse(library_read(first() / "create.json")).value();
    const json::Value root = record.root();
    const auto revision = root.find("captured_revision");
    ASSERT_TRUE(revision && revision->is_array());
    // The revision is 32 separate byte values in a JSON array, not a hexadecimal string.
    EXPECT_EQ(revision->size(), 32u);
    for (const json::Value byte : revision->elements()) EXPECT_TRUE(byte.is_integer() && byte.number() <= 255.0);
    // The selection counts from zero: 2 is the third candidate, whose title below ends in
    // "Candidate 3".
    EXPECT_EQ(root.find("recipe_candidate")->number(), 2.0);
    EXPECT_EQ(root.find("bound")->find("selection")->number(), 2.0);
    EXPECT_EQ(root.find("quality")->string(), "X1");
    EXPECT_EQ(root.find("rate")->number(), 8000.0);
    const json::Value sounds = *root.find("sounds");
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ((*sounds.elements().begin()).find("name")->string(), "baseline");
    // The preview rendered in the background must match the candidate's final render byte for
    // byte.
    EXPECT_EQ(library_read(first() / "background-preview.wav"), library_read(first() / "candidate.wav"));
    // The run itself checked that the rename kept the candidate's file name; the
    // restore from the trash stores the same bytes as the exported copy, under
    // the retitled metadata.
    EXPECT_TRUE(root.find("candidate_id")->string().starts_with("preset-"));
    EXPECT_EQ(root.find("preset_sha256")->string(), service::sha256_hex(library_read(first() / "candidate.bnpreset")));
    // raw() gives the member's JSON text, so a string "true", which would keep its quotes, does
    // not pass.
    EXPECT_EQ(root.find("applied")->find("raw_pcm_equal")->raw(), "true");
    // Opened anew from the folder, so the count rests on what is on disk and not on the editor's
    // own list.
    const auto listing = infra::PresetLibrary::open((first() / "sounds").string());
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->entries.size(), 3u);
    int restored_copies = 0;
    for (const infra::PresetEntry& e : listing->entries) {
        // An entry counts only when both its title and its bytes match the exported candidate. The
        // third entry in the library fails this test.
        if (e.metadata.title == "深沉 · Candidate 3" &&
            library_read(first() / "sounds" / e.identity.file_name) == library_read(first() / "candidate.bnpreset")) {
            ++restored_copies;
        }
    }
    EXPECT_EQ(restored_copies, 2);  // the restored preset and its imported copy
}

TEST_F(LibraryAcceptanceConcurrentPair, TwoCreatesGiveTheSameBytesUnderOtherFileNames) {
    if (HasFatalFailure()) return;
    // These files hold nothing tied to a single run. The create record is left out because it
    // holds the candidate's identity, and it is compared member by member below.
    for (const char* name :
         {"baseline.f32le", "baseline.bnproj", "baseline.bnpatch", "candidate.f32le", "candidate.bnproj",
          "candidate.bnpatch", "bound.f32le", "bound.bnproj", "bound.bnpreset", "candidate.bnpreset",
          "baseline.bnpreset", "bound.bnpatch", "selected.bnpatch", "request.json", "candidates.json"}) {
        EXPECT_EQ(library_read(first() / name), library_read(second() / name)) << name;
    }
    const auto a = json::Document::parse(library_read(first() / "create.json")).value();
    const auto b = json::Document::parse(library_read(second() / "create.json")).value();
    EXPECT_NE(a.root().find("candidate_id")->string(), b.root().find("candidate_id")->string());
    EXPECT_EQ(a.root().find("pid")->number(), b.root().find("pid")->number());  // one process here
}

TEST_F(LibraryAcceptanceConcurrentPair, TheReplayPassesAndWritesItsRecord) {
    if (HasFatalFailure()) return;
    // The replay writes replay.json into the folder it checks, so it gets a copy and the shared
    // folder stays as the create left it.
    const fs::path dir = copy_of_first("replayed");
    const AcceptanceStatus replayed = library_acceptance_replay(dir);
    ASSERT_TRUE(replayed) << replayed.error().message();
    const auto record = json::Document::parse(library_read(dir / "replay.json")).value();
    EXPECT_EQ(record.root().find("library_entries")->number(), 3.0);
    EXPECT_EQ(record.root().find("exact_bound_cold_replay")->raw(), "true");
    // Baseline, candidate and bound sound, each four seconds at 8000 Hz: 3 * 32000 = 96000 frames.
    EXPECT_EQ(record.root().find("frames")->number(), 3.0 * 32000.0);
    EXPECT_EQ(record.root().find("factory")->string(), "init");

    // Without "bound" the bound replay is skipped and its frames are not counted.
    const fs::path unbound = copy_of_first("unbound");
    // Dropping "bound" is accepted and not refused: the replay passes, records false for the bound
    // part and counts 2 * 32000 = 64000 frames.
    library_write(unbound / "create.json",
                  library_edited_record(library_read(unbound / "create.json"), "bound", std::nullopt));
    ASSERT_TRUE(library_acceptance_replay(unbound));
    const auto without = json::Document::parse(library_read(unbound / "replay.json")).value();
    EXPECT_EQ(without.root().find("exact_bound_cold_replay")->raw(), "false");
    EXPECT_EQ(without.root().find("frames")->number(), 2.0 * 32000.0);
}

TEST_F(LibraryAcceptanceConcurrentPair, TheReplayRefusesChangedFiles) {
    if (HasFatalFailure()) return;
    // Builds a change for the table below. The inner lambda captures by value because it is called
    // long after edit_record has returned; the string views stay valid since they point at
    // literals.
    const auto edit_record = [](std::string_view key, std::optional<std::string_view> value,
                                std::string_view inner = {}) {
        return [=](const fs::path& dir) {
            library_write(dir / "create.json",
                          library_edited_record(library_read(dir / "create.json"), key, value, inner));
        };
    };
    // Each case makes one change to a passing folder and names the refusal it must meet. Where
    // several checks could fail, the message also fixes which of them comes first.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string message;
    } cases[] = {
        // The rate is read before any other file: these folders hold nothing else.
        {"fractional-rate",
         [&](const fs::path& dir) {
             // A valid JSON number but not a whole one. It must be refused and not rounded to
             // 48000.
             edit_record("rate", "48000.5")(dir);
             for (const auto& e : fs::directory_iterator(dir)) {
                 if (e.path().filename() != "create.json") fs::remove_all(e.path());
             }
         },
         "no rate"},
        {"wide-rate",
         [&](const fs::path& dir) {
             // 2^32 is one more than a 32-bit rate can hold, and cutting it down to 32 bits would
             // leave 0.
             edit_record("rate", "4294967296")(dir);
             // With this preset gone, a replay that read it before the rate would fail with
             // another message.
             fs::remove(dir / "baseline.bnpreset");
         },
         "no rate"},
        {"lost-entry",
         [](const fs::path& dir) {
             // It does not matter which preset goes, as the listing's order is unspecified. The
             // loop stops after the first, which leaves two of the three entries.
             for (const auto& e : fs::directory_iterator(dir / "sounds")) {
                 if (e.path().extension() == ".bnpreset") {
                     fs::remove(e.path());
                     break;
                 }
             }
         },
         "fresh catalogue lost library entries"},
        {"reindented-bound",
         [](const fs::path& dir) {
             std::string text = library_read(dir / "bound.bnpreset");
             // A space after the first line break keeps the JSON equal and changes only the bytes.
             // Without a line break, find gives npos, npos + 1 wraps to 0 and the space lands in
             // front, which is still valid JSON.
             text.insert(text.find('\n') + 1, " ");
             library_write(dir / "bound.bnpreset", text);
         },
         "bound artifact digest changed"},
        {"no-binding-digest", edit_record("bound", std::nullopt, "replay_binding_sha256"),
         "bound replay correspondence digest changed"},
        {"text-selection", edit_record("bound", "\"2\"", "selection"), "cold fixed replay changed candidate selection"},
        {"cut-candidates", [](const fs::path& dir) { library_write(dir / "candidates.json", "[]"); },
         "fresh recipe candidate differs"},
        {"changed-preset",
         [](const fs::path& dir) {
             // The extra space leaves a readable preset, so it is the recorded digest that has to
             // notice the change.
             library_write(dir / "baseline.bnpreset", library_read(dir / "baseline.bnpreset") + " ");
         },
         "preset bytes changed"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so the changes do not add up.
        const fs::path dir = copy_of_first(c.name);
        c.change(dir);
        EXPECT_EQ(library_message(library_acceptance_replay(dir)), c.message) << c.name;
        // The record is the sign of a passed replay, so a refused one must not leave it behind.
        EXPECT_FALSE(fs::exists(dir / "replay.json")) << c.name;
    }
}

TEST(LibraryAcceptanceConcurrent, TheCreateRefusesItsArgumentsInOrder) {
    LibraryScratch scratch;
    EXPECT_EQ(library_message(library_acceptance_create(scratch.root() / "a", "nothing", 8000, "X1")),
              "unknown factory or fixture: nothing");
    // Quality names are case-sensitive: "x2" is refused although "X2" is in the list.
    EXPECT_EQ(library_message(library_acceptance_create(scratch.root() / "b", "init", 8000, "x2")),
              "expected X1/X2/X4");
    // The output folder is made before the arguments are checked, and a refusal leaves it there,
    // empty.
    for (const char* name : {"a", "b"})
        EXPECT_TRUE(fs::is_directory(scratch.root() / name) && fs::is_empty(scratch.root() / name));
}

}  // namespace
}  // namespace orrin::vale::app
