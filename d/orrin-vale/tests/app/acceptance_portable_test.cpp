// The portable preset acceptance in a temporary folder: the recipe reading,
// the refusals before the editors, and the whole create with a creation and
// with a future variation recipe.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "library_fixture.hpp"
#include "orrin/json/document.hpp"
#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/acceptance/acceptance_portable.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;

// Keeps spacing and line ends as stored, which matters because the recipes are compared as text. A
// file that cannot be opened gives an empty string.
std::string portable_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The stream is closed on return, so the next step sees all the bytes.
void portable_write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The empty string stands for success, so a single comparison covers both the expected outcome and
// the reason for a failure.
std::string portable_error(const AcceptanceStatus& status) { return status ? std::string() : status.error().message(); }

constexpr std::string_view kMetadata = R"({"title":"Glass pad","description":"d","tags":["pad"],"favorite":false})";
// The uneven spacing is deliberate: a step that parsed the recipe and wrote it again would change
// the text and be noticed. The same holds for the recipe below.
constexpr std::string_view kCreation = R"({"brief" : "a warm glass pad",   "seed":7})";
// Valid JSON, but not in a form this version can carry out. It stands for a recipe that has to be
// kept word for word without being understood.
constexpr std::string_view kFutureRecipe = "{\"shape\": \"from a later version\",\n   \"steps\": [1, 2,  3] }";

// A version-1 preset with unusual spacing around the given tail members.
std::string preset_text(const synth::Patch& patch, std::string_view tail) {
    // value() expects a patch that passes validation, so a test that removes modules must first
    // make the patch consistent again.
    const std::string json = synth::validated_patch_to_json(patch).value();
    // The tail goes in as it is, just before the closing brace. It must be complete members with
    // their keys, without a comma at either end.
    return "{ \"version\" : 1,\n \"metadata\":" + std::string(kMetadata) + ",  \"patch\": " + json + ",\n\t" +
           std::string(tail) + " }\n";
}

class PortableAcceptanceConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orrin-portable-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        init_ = service::fixture_patch("init").value();
    }
    void TearDown() override { fs::remove_all(root_); }
    // Writes the text unchanged under the test's folder and gives its path, ready to be the source
    // argument of a create.
    fs::path preset(const std::string& name, const std::string& text) {
        portable_write(root_ / name, text);
        return root_ / name;
    }
    fs::path root_;
    // A fresh copy for each test, so a test can build a variant of it without touching the others.
    synth::Patch init_;
};

TEST(AuthoringRecipe, OnlyOneOfTheTwoMembersAsWritten) {
    const struct {
        std::string text;
        // A null member counts as absent, so {"recipe":null,"creation":[ 1,2 ]} is a creation. Two
        // members that are not null are refused just like none at all.
        std::string kind;  // "" for the refusal
        // The member's exact text: spaces inside it stay, and a string keeps its quotes.
        std::string raw;
    } cases[] = {
        {R"({"recipe": {"a" : 1 }, "creation": null})", "variation", R"({"a" : 1 })"},
        {R"({"recipe":null,"creation":[ 1,2 ]})", "creation", "[ 1,2 ]"},
        {R"({"creation":"text","other":{}})", "creation", R"("text")"},
        {R"({"recipe":1,"creation":2})", "", ""},
        {R"({"recipe":null})", "", ""},
        {R"({"version":1})", "", ""},
        {R"([1])", "", ""},
    };
    for (const auto& c : cases) {
        const auto recipe = authoring_recipe_of(c.text);
        if (c.kind.empty()) {
            ASSERT_FALSE(recipe) << c.text;
            EXPECT_EQ(recipe.error().message(), kNoAuthoringRecipe) << c.text;
        } else {
            ASSERT_TRUE(recipe) << c.text;
            EXPECT_EQ(recipe->kind, c.kind);
            EXPECT_EQ(recipe->text, c.raw);
        }
    }
    // Text cut off after the key is a parse failure and must be told apart from a readable preset
    // that has no recipe.
    const auto broken = authoring_recipe_of("{\"recipe\":");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().message(), kNoAuthoringRecipe);
}

TEST_F(PortableAcceptanceConcurrent, RefusalsBeforeTheEditorsLeaveOnlyWhatWasWritten) {
    const fs::path neither = preset("neither.bnpreset", preset_text(init_, "\"recipe\": null"));
    const fs::path both = preset("both.bnpreset", preset_text(init_, "\"recipe\": {}, \"creation\": {}"));
    for (const fs::path& p : {neither, both}) {
        const fs::path dir = root_ / ("out-" + p.stem().string());
        // Refused before the source is copied: the output folder exists, but source.bnpreset is
        // not in it.
        EXPECT_EQ(portable_error(portable_preset_acceptance_create(dir, p, 8000)), kNoAuthoringRecipe);
        EXPECT_TRUE(fs::is_directory(dir));
        EXPECT_FALSE(fs::exists(dir / "source.bnpreset"));
    }

    // A FIFO is refused at once rather than read.
    const fs::path fifo = root_ / "fifo.bnpreset";
    // Opening a FIFO for reading normally blocks until something writes to it. Nothing does here,
    // so a create that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string refused = portable_error(portable_preset_acceptance_create(root_ / "out-fifo", fifo, 8000));
    // Only the refusal itself is fixed here, not its wording.
    EXPECT_NE(refused, "");
    EXPECT_TRUE(fs::is_empty(root_ / "out-fifo"));

    // No module with a fine-tuning control: nothing after the first save.
    // The fixture without the modules whose kind has the control.
    namespace catalog = synth::parameter_catalog;
    const auto fine = *synth::ParameterId::parse("fine");
    std::optional<synth::Patch> no_fine = init_;
    // The catalogue gives null for a module kind without the control, so the test follows the
    // catalogue and does not list kinds by hand.
    const auto has_fine = [&](const synth::NodeSpec& n) {
        return catalog::descriptor(catalog::key_of(n.kind), fine) != nullptr;
    };
    // The identities are collected before the modules are erased, because the cables name their
    // ends by identity and have to be matched afterwards.
    std::vector<synth::NodeId> dropped;
    for (const synth::NodeSpec& n : no_fine->nodes) {
        if (has_fine(n)) dropped.push_back(n.id);
    }
    std::erase_if(no_fine->nodes, has_fine);
    // A cable with either end on a dropped module goes too. Left in place, it would point at a
    // module that no longer exists, and the patch could not be written as a validated one.
    std::erase_if(no_fine->cables, [&](const synth::Cable& c) {
        return std::any_of(dropped.begin(), dropped.end(),
                           [&](synth::NodeId id) { return c.from.node == id || c.to.node == id; });
    });
    // Guards the premise: if no module of the fixture had the control, nothing would have been
    // removed and the refusal below would not show what it is meant to.
    ASSERT_FALSE(dropped.empty());
    const fs::path plain =
        preset("no-fine.bnpreset", preset_text(*no_fine, std::string("\"creation\": ") + std::string(kCreation)));
    const fs::path dir = root_ / "out-no-fine";
    EXPECT_EQ(portable_error(portable_preset_acceptance_create(dir, plain, 8000)),
              "fixture needs a fine-tuning control");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The refusal comes late enough for the source copy and the first save to exist, and before
    // anything else is written.
    EXPECT_EQ(names, (std::vector<std::string>{"opened.bnpreset", "source.bnpreset"}));
}

TEST_F(PortableAcceptanceConcurrent, CreationAndFutureVariationRecipesTravelUnharmed) {
    const struct {
        const char* name;
        std::string tail;
        // The recipe's exact text, without the spacing around it in the preset. The digest and the
        // saved files are compared with this.
        std::string_view recipe;
        const char* kind;
    } cases[] = {
        {"creation", "\"recipe\" :null, \"creation\" :  " + std::string(kCreation), kCreation, "creation"},
        {"variation", "\"recipe\" : " + std::string(kFutureRecipe), kFutureRecipe, "variation"},
    };
    for (const auto& c : cases) {
        const std::string text = preset_text(init_, c.tail);
        const fs::path p = preset(std::string(c.name) + ".bnpreset", text);
        const fs::path dir = root_ / c.name;
        const AcceptanceStatus made = portable_preset_acceptance_create(dir, p, 8000);
        ASSERT_TRUE(made) << c.name << ": " << made.error().message();
        // The source is kept as a byte copy, uneven spacing included, not as a decoded and
        // rewritten preset.
        EXPECT_EQ(portable_bytes(dir / "source.bnpreset"), text);
        EXPECT_EQ(portable_bytes(dir / "original.wav"), portable_bytes(dir / "library-preview.wav"));
        const auto doc = json::Document::parse(portable_bytes(dir / "create.json"));
        ASSERT_TRUE(doc);
        const json::Value root = doc->root();
        EXPECT_EQ(root.find("recipe_kind")->string(), c.kind);
        // The digest is taken over the raw text, so two recipes with equal content but other
        // spacing have different digests.
        EXPECT_EQ(root.find("recipe_sha256")->string(), service::sha256_hex(c.recipe));
        EXPECT_EQ(root.find("source_sha256")->string(), service::sha256_hex(text));
        // The creation recipe leaves no error. The variation from a later version must leave one,
        // because it cannot be read here, and yet the create as a whole succeeds.
        EXPECT_EQ(root.find("recipe_error")->is_null(), std::string_view(c.kind) == "creation");
        const json::Value sounds = *root.find("sounds");
        ASSERT_EQ(sounds.size(), 2u);
        std::vector<std::string> order;
        for (const json::Value s : sounds.elements()) order.emplace_back(s.find("name")->string());
        EXPECT_EQ(order, (std::vector<std::string>{"original", "edited"}));
        // The files left by the open, the edit, the rename and the recovery. Each must still hold
        // the recipe letter for letter, whatever else was rewritten around it.
        for (const char* file : {"opened.bnpreset", "edited.bnpreset", "renamed.bnpreset", "recovered.bnpreset"}) {
            EXPECT_EQ(authoring_recipe_of(portable_bytes(dir / file))->text, c.recipe) << c.name << " " << file;
        }
        EXPECT_FALSE(fs::exists(dir / "missing"));
        EXPECT_EQ(portable_bytes(dir / "renamed.bnpreset"), portable_bytes(dir / "recovered.bnpreset"));
    }
}

TEST_F(PortableAcceptanceConcurrent, OutputFilesAreTheRecordsBytes) {
    auto session = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 4, 1u << 24);
    ASSERT_TRUE(session);
    // Points into the session, which therefore has to stay alive and unedited until the output is
    // written.
    const sound_design::SoundDocument* sound = &session->current();
    const auto record = write_portable_output(root_, "edited", *sound, 8000);
    ASSERT_TRUE(record) << record.error().message();
    // Each digest in the record is matched with the file it describes. at() and get throw when a
    // key is missing or has another type, which fails the test.
    for (const auto& [key, suffix] :
         {std::pair{"pcm_sha256", ".f32le"}, std::pair{"project_sha256", ".bnproj"},
          std::pair{"patch_sha256", ".bnpatch"}, std::pair{"effects_sha256", ".effects.json"}}) {
        EXPECT_EQ(std::get<std::string>(record->at(key)),
                  service::sha256_hex(portable_bytes(root_ / ("edited" + std::string(suffix)))))
            << key;
    }
    // Four seconds at 8000 Hz: 4 * 8000 = 32000 frames.
    EXPECT_EQ(std::get<std::uint64_t>(record->at("frames")), 32000u);
    EXPECT_EQ(std::get<std::string>(record->at("name")), "edited");
    EXPECT_TRUE(fs::exists(root_ / "edited.wav"));
}

// Changes the first occurrence only. The assertion makes a case fail when its text is not found,
// since an unchanged folder would otherwise test nothing; the function returns void because ASSERT
// needs that.
void portable_replace(const fs::path& path, std::string_view from, std::string_view to) {
    std::string text = portable_bytes(path);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    portable_write(path, text);
}

TEST_F(PortableAcceptanceConcurrent, TheReplayChecksEveryArtifactBeforeWritingItsRecord) {
    // The one create that all cases start from. It is never replayed itself, so no replay.json can
    // reach the copies and upset the check that none was written.
    const fs::path made = root_ / "made";
    const std::string source = preset_text(init_, "\"recipe\" : " + std::string(kFutureRecipe));
    ASSERT_TRUE(portable_preset_acceptance_create(made, preset("future.bnpreset", source), 8000));

    const auto replay = [&](const fs::path& dir) { return portable_error(portable_preset_acceptance_replay(dir)); };
    const fs::path good = root_ / "good";
    fs::copy(made, good, fs::copy_options::recursive);
    // The unchanged copy has to pass first. Only then can a refusal below be put down to the
    // change made.
    ASSERT_EQ(replay(good), "");
    const auto record = json::Document::parse(portable_bytes(good / "replay.json"));
    ASSERT_TRUE(record);
    const auto created = json::Document::parse(portable_bytes(made / "create.json"));
    ASSERT_TRUE(created);
    std::uint64_t frames = 0;
    for (const json::Value s : created->root().find("sounds")->elements()) {
        frames += static_cast<std::uint64_t>(s.find("frames")->number());
    }
    EXPECT_EQ(frames, 64000u);  // both presets, four seconds each at 8000 Hz
    // raw() compares the number as written, so 64000 must appear as a plain integer.
    EXPECT_EQ(record->root().find("frames")->raw(), std::to_string(frames));
    EXPECT_EQ(record->root().find("pid")->raw(), std::to_string(::getpid()));
    EXPECT_TRUE(record->root().find("exact_raw_recipe")->boolean());
    EXPECT_FALSE(record->root().find("physical_device")->boolean());

    // The digest as it stands in create.json, used below to find the text to replace.
    const std::string source_sha = service::sha256_hex(source);
    // The same recipe with other spacing: the file digest is updated so that only the raw recipe differs.
    std::string respaced = source;
    // The same JSON with other spacing. Its parsed content is equal, so only a comparison of the
    // raw text can tell the two apart.
    respaced.replace(respaced.find(kFutureRecipe), kFutureRecipe.size(),
                     "{\"shape\":\"from a later version\",\"steps\":[1,2,3]}");
    const struct {
        const char* name;
        std::function<void(const fs::path&)> tamper;
        std::string error;
    } cases[] = {
        {"one preset byte",
         [](const fs::path& d) {
             std::string bytes = portable_bytes(d / "edited.bnpreset");
             // Flips the lowest bit of the middle byte. The size stays the same, so a check of the
             // length alone would miss it.
             bytes[bytes.size() / 2] ^= 1;
             portable_write(d / "edited.bnpreset", bytes);
         },
         "preset digest changed"},
        {"respaced recipe",
         [&](const fs::path& d) {
             portable_write(d / "source.bnpreset", respaced);
             // Without the new digest the replay would stop at the changed source file and never
             // come to compare the recipes.
             portable_replace(d / "create.json", source_sha, service::sha256_hex(respaced));
         },
         "raw recipe changed"},
        {"negative rate",
         [](const fs::path& d) { portable_replace(d / "create.json", "\"rate\": 8000", "\"rate\": -8000"); },
         "missing rate"},
        {"fractional rate",
         [](const fs::path& d) { portable_replace(d / "create.json", "\"rate\": 8000", "\"rate\": 8000.5"); },
         "missing rate"},
        // 2^32 + 8000 and 2^32 + 48000: their low 32 bits read as rates.
        {"the folder's rate plus 2^32",
         [](const fs::path& d) { portable_replace(d / "create.json", "\"rate\": 8000", "\"rate\": 4294975296"); },
         "missing rate"},
        {"48000 plus 2^32",
         [](const fs::path& d) { portable_replace(d / "create.json", "\"rate\": 8000", "\"rate\": 4295015296"); },
         "missing rate"},
        // Refused at its read, named with its cap.
        {"oversized PCM",
         [](const fs::path& d) { fs::resize_file(d / "edited.f32le", std::uintmax_t{269'484'032} + 1); },
         "Larger than its 269484032-byte limit at path \"" + (root_ / "tampered" / "edited.f32le").string() + "\""},
        {"oversized preset",
         [](const fs::path& d) { fs::resize_file(d / "source.bnpreset", std::uintmax_t{134'217'728} + 1); },
         "Larger than its 134217728-byte limit at path \"" + (root_ / "tampered" / "source.bnpreset").string() + "\""},
        {"no sounds", [](const fs::path& d) { portable_replace(d / "create.json", "\"sounds\"", "\"sound\""); },
         "audio artifact digest changed"},
    };
    for (const auto& c : cases) {
        // The same folder name for every case, because the expected messages of the oversized
        // files contain the full path. It is removed first, as fs::copy fails on files that exist.
        const fs::path dir = root_ / "tampered";
        fs::remove_all(dir);
        fs::copy(made, dir, fs::copy_options::recursive);
        c.tamper(dir);
        EXPECT_EQ(replay(dir), c.error) << c.name;
        // No refusal may leave a record, whether the fault lies in the rate, a preset, the audio
        // or the recipe.
        EXPECT_FALSE(fs::exists(dir / "replay.json")) << c.name;
    }
}

// A folder whose presets carry a recipe this version restores: made by hand
// with the create's own output writer, so that every earlier step passes.
TEST_F(PortableAcceptanceConcurrent, TheReplayFailsWhenTheStoredRecipeCanBeCarriedOut) {
    testing::LibraryApp library;
    // Puts a preset with a recipe that can be carried out into the library's folder; the loop
    // below picks its bytes up from disk.
    library.write_replay_preset("Current recipe");
    std::string bytes;
    for (const auto& e : fs::directory_iterator(library.folder)) {
        if (e.path().extension() == ".bnpreset") bytes = portable_bytes(e.path());
    }
    ASSERT_FALSE(bytes.empty());
    const auto recipe = authoring_recipe_of(bytes);
    ASSERT_TRUE(recipe);
    // The failure under test applies to variations, so a preset with a creation recipe would not
    // reach it.
    ASSERT_EQ(recipe->kind, "variation");
    const auto preset = sound_design::decode_preset(bytes);
    ASSERT_TRUE(preset);

    const fs::path dir = root_ / "current";
    fs::create_directory(dir);
    // Source and edited are the same bytes, so one digest serves for both in the record.
    portable_write(dir / "source.bnpreset", bytes);
    portable_write(dir / "edited.bnpreset", bytes);
    std::string sounds;
    // Both outputs come from the same decoded sound, but each label gets its own set of files,
    // which the replay compares with the entry in the same position.
    for (const char* label : {"original", "edited"}) {
        const auto output = write_portable_output(dir, label, preset->sound(), 8000);
        ASSERT_TRUE(output) << output.error().message();
        if (!sounds.empty()) sounds += ",";
        sounds += "{";
        for (const char* key : {"effects_sha256", "patch_sha256", "pcm_sha256", "project_sha256"}) {
            // The text ends in '{' only right after an entry is opened, so the first key gets no
            // comma and the later ones do.
            sounds += std::string(sounds.back() == '{' ? "" : ",") + "\"" + key + "\":\"" +
                      std::get<std::string>(output->at(key)) + "\"";
        }
        sounds += "}";
    }
    const std::string digest = service::sha256_hex(bytes);
    // The digests match the files and the rate is the one used for the outputs, so no earlier
    // check can fail and hide the recipe step.
    portable_write(dir / "create.json", "{\"rate\":8000,\"source_sha256\":\"" + digest + "\",\"edited_sha256\":\"" +
                                            digest + "\",\"recipe_kind\":\"variation\",\"recipe_sha256\":\"" +
                                            service::sha256_hex(recipe->text) + "\",\"sounds\":[" + sounds + "]}");
    // Here a recipe that works is the failure: the replay expects a stored variation to be one
    // this version cannot carry out, and it refuses when the recipe succeeds.
    EXPECT_EQ(portable_error(portable_preset_acceptance_replay(dir)), "future variation recipe was executed");
    EXPECT_FALSE(fs::exists(dir / "replay.json"));
}

}  // namespace
}  // namespace orrin::vale::app
