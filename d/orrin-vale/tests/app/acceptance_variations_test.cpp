// The variations acceptance run end to end in a temporary folder: the create
// through the real variations window, two replays, and the replay's refusals
// of an edited request and a swapped selection; the target choice beside it.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "orrin/json/document.hpp"
#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/service/fixture/variation.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/vale/acceptance/acceptance_variations.hpp"
#include "orrin/vale/state/variation_form.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;

// Reads the whole file without text translation, so comparisons see the exact bytes. A file that
// can't be opened gives an empty string rather than a failure.
std::string variations_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so a shorter text leaves no tail of the old one. The stream closes on return,
// which puts the bytes on disk before a replay reads them.
void variations_write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class VariationsAcceptanceConcurrent : public ::testing::Test {
protected:
    // mkdtemp overwrites the X's of its argument in place, so the pattern is a mutable string and
    // root_ is taken from it after the call. Each test gets a folder of its own and can run beside
    // the others.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orrin-variations-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

// Success becomes an empty string, so one comparison with the expected text fails both when the
// call was accepted and when it was refused for another reason.
std::string variations_error(const AcceptanceStatus& status) {
    return status ? std::string() : status.error().message();
}

TEST_F(VariationsAcceptanceConcurrent, CreateThroughTheWindowThenReplayTwiceAndRefuseTamperedFolders) {
    for (const std::uint32_t rate : {8000u, 48000u}) {
        const fs::path dir = root_ / ("made-" + std::to_string(rate));
        ASSERT_TRUE(variations_acceptance_create(dir, "init", rate, "X1")) << rate;
        // Kept as the reference for the end of the loop body, where the replays must have left
        // create.json as it was.
        const std::string create_text = variations_bytes(dir / "create.json");
        const auto doc = json::Document::parse(create_text);
        ASSERT_TRUE(doc);
        const json::Value root = doc->root();
        // The seed stays an exact integer, not a binary64 that rounds to 2^64.
        EXPECT_EQ(root.find("seed")->raw(), "18446744073709551615");
        EXPECT_EQ(root.find("candidates")->size(), 3u);
        EXPECT_EQ(root.find("widget_ids")->size(), 2u);
        EXPECT_EQ(root.find("target_catalog")->size(), 2u);
        EXPECT_EQ(root.find("rate")->raw(), std::to_string(rate));
        // Starts empty and is compared strictly, so a repeated key fails as well as one out of
        // order. The comparison is by bytes.
        std::string last_key;
        for (const json::Member member : root.members()) {
            EXPECT_LT(last_key, member.name) << "keys in ascending order";
            last_key = std::string(member.name);
        }
        // The selection is candidate 2: the exported audio and the selected patch must both be
        // byte copies of that candidate's files.
        EXPECT_EQ(variations_bytes(dir / "exported-candidate.wav"), variations_bytes(dir / "candidate-2.wav"));
        EXPECT_EQ(variations_bytes(dir / "selected.bnpatch"), variations_bytes(dir / "candidate-2.bnpatch"));
        EXPECT_EQ(variations_bytes(dir / "request.json").find("\"seed\": 18446744073709551615") != std::string::npos,
                  true);

        ASSERT_TRUE(variations_acceptance_replay(dir)) << rate;
        // Taken between the two replays, so the checks below read the first run's report. The
        // second run starts in a folder that already holds a replay.json and must still succeed.
        const std::string first = variations_bytes(dir / "replay.json");
        ASSERT_TRUE(variations_acceptance_replay(dir)) << rate;
        EXPECT_NE(first.find("\"exact_recipe_candidates\": true"), std::string::npos);
        // The expected count grows with the rate: 3 * 4 * 8000 is 96000 frames, and 3 * 4 * 48000
        // is 576000.
        EXPECT_NE(first.find("\"frames\": " + std::to_string(3 * 4 * rate)), std::string::npos);
        EXPECT_EQ(variations_bytes(dir / "create.json"), create_text);
    }

    // A second create writes the same bytes but for the process id.
    const fs::path again = root_ / "again";
    ASSERT_TRUE(variations_acceptance_create(again, "init", 8000, "X1"));
    // Walks the new folder and not made-8000, because the replays have added replay.json there.
    // This comparison has to come before the edits below, which change files in made-8000.
    for (const auto& entry : fs::directory_iterator(again)) {
        const std::string name = entry.path().filename().string();
        if (name == "create.json") continue;
        EXPECT_EQ(variations_bytes(entry.path()), variations_bytes(root_ / "made-8000" / name)) << name;
    }

    const fs::path dir = root_ / "made-8000";
    const std::string request = variations_bytes(dir / "request.json");
    const auto at = request.find("\"amount\": 0.625");
    ASSERT_NE(at, std::string::npos);
    std::string edited = request;
    // 15 is the length of the text found, "amount": 0.625 with its quotes: 8 for the quoted name,
    // 2 for the colon and space, 5 for the number. The replacement is two characters shorter and
    // remains valid JSON.
    edited.replace(at, 15, "\"amount\": 0.5");
    variations_write(dir / "request.json", edited);
    EXPECT_EQ(variations_error(variations_acceptance_replay(dir)), "recipe hash differs");
    // The original request goes back first. Otherwise the next replay would still meet the recipe
    // hash difference, and the selection would not be what is tested.
    variations_write(dir / "request.json", request);

    // selected.bnpatch equalled candidate 2 until here. The file exists, so without
    // overwrite_existing the copy would throw instead of replacing it.
    fs::copy_file(dir / "candidate-1.bnpatch", dir / "selected.bnpatch", fs::copy_options::overwrite_existing);
    EXPECT_EQ(variations_error(variations_acceptance_replay(dir)), "selected file differs");
}

TEST_F(VariationsAcceptanceConcurrent, BadQualityAndUnknownFixtureMakeNoFolder) {
    // Both refused calls name the same folder, so the one existence check at the end covers them
    // both. The quality is matched by case: "x2" is refused although X2 is in the list.
    const fs::path dir = root_ / "none";
    EXPECT_EQ(variations_error(variations_acceptance_create(dir, "init", 8000, "x2")), "expected X1, X2 or X4");
    EXPECT_EQ(variations_error(variations_acceptance_create(dir, "no-such", 8000, "X1")),
              "unknown factory or fixture: no-such");
    EXPECT_FALSE(fs::exists(dir));
}

// The form the library acceptance fills: the typed texts and both targets'
// rows picked with their shortest ranges, on the design given.
TEST(VariationFormFillConcurrent, TypesTheFixedTextsAndPicksBothTargets) {
    AcceptanceUi driver = AcceptanceUi::create();
    driver.settle();
    // The design menu has to be open before the variations entry inside it can be clicked.
    ASSERT_TRUE(driver.click_element("menu-design"));
    ASSERT_TRUE(driver.click_element("variations-open"));
    // A copy, so the form fill and the later target choice work from the same design whatever the
    // driver does to its state in between.
    const synth::Patch design = driver.state().edit.current().patch()->document;
    const auto status = fill_variation_form(driver, design, 48000);
    ASSERT_TRUE(status) << status.error().message();
    const VariationForm& form = driver.state().panels.variations;
    EXPECT_EQ(form.seed, kVariationSeedText);
    EXPECT_EQ(form.amount, kVariationAmountText);
    EXPECT_EQ(form.candidates, kVariationCountText);
    const auto set = choose_variation_targets(design, 48000);
    ASSERT_TRUE(set);
    // Counts the picked rows and also indexes the targets, so the rows marked to vary must come in
    // the same order as the targets. The bound check stops a surplus row from reading past the
    // end, and the final count catches a missing one.
    std::size_t picked = 0;
    for (const VariationControlRow& row : form.rows) {
        if (!row.vary) continue;
        ASSERT_LT(picked, set->targets.size());
        const VariationTargetChoice& t = set->targets[picked++];
        EXPECT_EQ(row.key.node.value, t.node);
        EXPECT_EQ(row.key.parameter.text().view(), t.parameter);
        EXPECT_EQ(row.minimum, variation_number_text(t.minimum));
        EXPECT_EQ(row.maximum, variation_number_text(t.maximum));
    }
    EXPECT_EQ(picked, 2u);
    // An empty design has no target to offer, and the form reports that as "no node", where the
    // plain choice below says "no module".
    EXPECT_EQ(fill_variation_form(driver, synth::Patch{}, 48000).error().message(), "no node");
}

TEST(VariationTargetChoice, TheLaterOfEquallyLargeNodesCarriesTheTargetsWithTheirStoredOrDefaultBits) {
    EXPECT_EQ(choose_variation_targets(synth::Patch{}, 8000).error().message(), "no module");
    // The third argument replaces the message given for a design without nodes.
    EXPECT_EQ(choose_variation_targets(synth::Patch{}, 8000, "no node").error().message(), "no node");

    auto patch = service::fixture_patch("init");
    ASSERT_TRUE(patch);
    // Two nodes of the largest kind: the later one wins.
    namespace catalog = synth::parameter_catalog;
    const auto count = [](const synth::NodeSpec& n) { return catalog::descriptors(catalog::key_of(n.kind)).size(); };
    // Two passes: the first finds the largest control count, the second keeps overwriting the id
    // on each match, so the last match stays. Counts of 5, 9 and 9 would give the third node.
    std::size_t most = 0;
    for (const synth::NodeSpec& n : patch->nodes) most = std::max(most, count(n));
    std::uint32_t last_largest = 0;
    for (const synth::NodeSpec& n : patch->nodes) {
        if (count(n) == most) last_largest = n.id.value;
    }
    const auto set = choose_variation_targets(*patch, 8000);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->node_controls, most);
    ASSERT_EQ(set->targets.size(), 2u);
    EXPECT_EQ(set->targets[0].node, last_largest);
    EXPECT_EQ(set->targets[0].parameter, "fine");

    // A target the node does not store reports its catalog default in the node's width.
    for (synth::NodeSpec& n : patch->nodes) {
        // Only the chosen node loses its stored values. The size is counted from the catalog entry
        // of its kind, so the node remains the largest and is chosen again.
        if (n.id.value != last_largest) continue;
        const auto fine = *synth::ParameterId::parse("fine");
        const synth::ParameterDescriptor* d = catalog::descriptor(catalog::key_of(n.kind), fine);
        ASSERT_NE(d, nullptr);
        // An empty value set of 64-bit precision: nothing is stored for "fine", so the reported
        // bits must be those of the default widened to double.
        n.parameters = synth::ParameterValues(synth::MapPrecision::Binary64);
        const auto wide = choose_variation_targets(*patch, 8000);
        ASSERT_TRUE(wide);
        EXPECT_EQ(wide->targets[0].before,
                  views::ParameterBits::of(synth::MappingValue::binary64(static_cast<double>(d->default_value))));
        // The same default again, now with a 32-bit value set, so the expected bits come from the
        // unwidened number.
        n.parameters = synth::ParameterValues(synth::MapPrecision::Binary32);
        const auto narrow = choose_variation_targets(*patch, 8000);
        ASSERT_TRUE(narrow);
        EXPECT_EQ(narrow->targets[0].before, views::ParameterBits::of(synth::MappingValue::binary32(d->default_value)));
    }
}

// The engine's fixed targets, by canonical name, for the kinds the rules name.
TEST(VariationTargetChoice, FixedTargetsOfTheNamedKinds) {
    const struct {
        const char* fixture;
        const char* first;
        const char* second;
    } cases[] = {
        {"sync-saw", "follower_ratio", "phase_mod_depth"},
        {"sample-hold-bank", "capture_gain_01", "capture_gain_02"},
        {"trigger-delay", "trigger_delay_02", "trigger_width_02"},
    };
    for (const auto& c : cases) {
        const auto patch = service::fixture_patch(c.fixture);
        ASSERT_TRUE(patch) << c.fixture;
        // Nodes without fixed targets, or with another first target, are skipped. Without this
        // flag a fixture in which no node matched would pass with its second target never
        // compared.
        bool found = false;
        for (const synth::NodeSpec& n : patch->nodes) {
            const auto targets = service::variation_targets(n.kind);
            if (!targets || targets->first.parameter.text().view() != c.first) continue;
            EXPECT_EQ(targets->second.parameter.text().view(), c.second) << c.fixture;
            found = true;
        }
        EXPECT_TRUE(found) << c.fixture;
    }
}

}  // namespace
}  // namespace orrin::vale::app
