// The graph editing check on the real editor, headless: each graph fixture
// through the artifacts create, and the check's refusal of a name it does not
// know once its shared steps ran. The editor hands edits to its authoring
// worker, a thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "orrin/json/document.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/acceptance/acceptance_generators.hpp"
#include "orrin/vale/state/sources.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;

// Reads the raw bytes, so the final newline and the exact layout of a file can be checked. A file
// that cannot be opened gives an empty string, which is why the test asserts the text is not empty
// before it parses.
std::string graph_test_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class GraphAcceptanceConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X's, so the pattern has to be a writable
        // string. Afterwards the same string is the path of the folder just made.
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-graph-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A cable from output port `out` of one module to input port `in` of another. The mapping is
// stored as binary32, and the values used below (-0.375, 0.015625, 7.125, -2.375, 23.875) are
// exact in binary, so comparing cables with == meets no rounding. The defaults, scale 1 and offset
// 0, stand for a cable whose mapping was not typed in.
synth::Cable cable(std::uint32_t from, std::uint8_t out, std::uint32_t to, std::uint8_t in, float scale = 1.0f,
                   float offset = 0.0f) {
    synth::Cable c;
    c.from = {synth::NodeId{from}, out};
    c.to = {synth::NodeId{to}, in};
    c.scale = synth::MappingValue::binary32(scale);
    c.offset = synth::MappingValue::binary32(offset);
    return c;
}

TEST(GraphFixtures, ThreeModulesWithoutCablesOrMacrosAndOnlyForTheGraphNames) {
    const struct {
        const char* name;
        // Only the middle module differs between the fixtures. The first is a sine oscillator and
        // the last the output in all three.
        synth::NodeKindCode second;
    } cases[] = {{"graph-cv", synth::NodeKindCode::Lfo},
                 {"graph-audio", synth::NodeKindCode::Oscillator},
                 {"graph-feedback", synth::NodeKindCode::UnitDelay}};
    for (const auto& c : cases) {
        const auto patch = graph_fixture_patch(c.name);
        ASSERT_TRUE(patch) << c.name;
        ASSERT_EQ(patch->nodes.size(), 3u) << c.name;
        EXPECT_EQ(patch->nodes[0].kind, synth::NodeKind::oscillator(synth::OscillatorWaveform::Sine));
        EXPECT_EQ(patch->nodes[1].kind.code(), c.second) << c.name;
        EXPECT_EQ(patch->nodes[2].kind.code(), synth::NodeKindCode::Output);
        // Identities run 1, 2, 3 in list order. The cable expectations of the other tests count on
        // this: cable(2, 0, 3, 1) goes from the middle module to the output module.
        for (std::uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(patch->nodes[i].id.value, i + 1);
            EXPECT_TRUE(patch->nodes[i].parameters.empty()) << c.name;
            EXPECT_FALSE(patch->nodes[i].stochastic_identity);
            EXPECT_FALSE(patch->nodes[i].sync_filter);
        }
        EXPECT_TRUE(patch->cables.empty());
        EXPECT_TRUE(patch->macros.empty());
        EXPECT_EQ(patch->output, synth::NodeId{3});
    }
    // A name outside the three gives no patch, even when it shares the "graph-" prefix or, like
    // "init", is a fixture name elsewhere.
    EXPECT_EQ(graph_fixture_patch(std::string("graph-triangle")), std::nullopt);
    EXPECT_EQ(graph_fixture_patch(std::string("init")), std::nullopt);
    EXPECT_EQ(graph_fixture_patch(std::string("")), std::nullopt);
}

TEST_F(GraphAcceptanceConcurrent, EachFixtureEditsItsCablesOnTheCanvasAndSavesThemExactly) {
    const struct {
        const char* name;
        // The cables expected in the saved patch, in saved order. They are compared as a vector,
        // so the same cables in another order would fail.
        std::vector<synth::Cable> cables;
        bool audio;
        bool feedback;
    } cases[] = {
        {"graph-cv", {cable(1, 0, 3, 0, -0.375f, 0.015625f), cable(2, 0, 1, 1, 7.125f, -2.375f)}, false, false},
        // Cable 0 rewired to module 2 and moved to input 1; the click-made cable after it.
        {"graph-audio", {cable(2, 0, 3, 1, -0.375f, 0.015625f), cable(1, 0, 3, 0)}, true, false},
        {"graph-feedback",
         {cable(1, 0, 3, 0, -0.375f, 0.015625f), cable(1, 0, 2, 0), cable(2, 0, 1, 2, 23.875f)},
         false,
         true},
    };
    for (const auto& c : cases) {
        // Each fixture gets its own folder, because the create uses the same file names for all of
        // them.
        const fs::path d = dir_ / c.name;
        const auto created = acceptance_create(d, c.name, 8000, "X1");
        ASSERT_TRUE(created) << c.name << ": " << created.error().debug();

        const auto saved = service::read_patch_file(d / "graph-authored.bnpatch");
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(saved->cables, c.cables) << c.name;
        // The modules must still equal the unedited fixture: the run may change cables, but not a
        // module's kind, identity or parameters.
        EXPECT_EQ(saved->nodes, graph_fixture_patch(c.name)->nodes) << c.name;

        const std::string text = graph_test_bytes(d / "graph-authoring.json");
        ASSERT_FALSE(text.empty()) << c.name;
        EXPECT_NE(text.back(), '\n');
        const auto doc = json::Document::parse(text);
        ASSERT_TRUE(doc) << text;
        const json::Value root = doc->root();
        // True only for a member that is present, boolean and true. A missing member and a false
        // one both read as false, so the comparisons below accept either for a step the fixture
        // does not have.
        const auto flag = [&](const char* key) {
            const auto v = root.find(key);
            return v && v->is_boolean() && v->boolean();
        };
        ASSERT_TRUE(root.find("fixture"));
        EXPECT_EQ(root.find("fixture")->string(), c.name);
        for (const char* key : {"actual_drag", "exact_mapping", "actual_disconnect_undo", "invalid_feedback_atomic",
                                "navigation_view_only"}) {
            EXPECT_TRUE(flag(key)) << c.name << " " << key;
        }
        EXPECT_EQ(flag("reverse_click_connection"), c.audio) << c.name;
        EXPECT_EQ(flag("endpoint_rewire"), c.audio) << c.name;
        EXPECT_EQ(flag("valid_delayed_feedback"), c.feedback) << c.name;
        ASSERT_TRUE(root.find("saved_cables"));
        EXPECT_EQ(root.find("saved_cables")->size(), c.cables.size()) << c.name;
        // Pins the layout as well as the content: two-space indentation, and "from" with its
        // "node" ahead of the other members of a cable.
        EXPECT_NE(text.find("\"saved_cables\": [\n    {\n      \"from\": {\n        \"node\": "), std::string::npos)
            << text;
        // Keys in byte order, as written.
        EXPECT_LT(text.find("\"actual_disconnect_undo\""), text.find("\"actual_drag\""));
        EXPECT_LT(text.find("\"reverse_click_connection\""), text.find("\"saved_cables\""));
        EXPECT_LT(text.find("\"saved_cables\""), text.find("\"valid_delayed_feedback\""));
    }
}

TEST_F(GraphAcceptanceConcurrent, AnUnknownNameFailsOnceTheSharedStepsRan) {
    AcceptanceUi ui = AcceptanceUi::attach_context(app_state_default());
    AppState& state = ui.state();
    // The fixture patch is committed by hand here, since the check is called directly and not
    // through the create. The refresh and the settle follow so that the check starts on an editor
    // that already shows the three modules.
    ASSERT_TRUE(commit_design_change(state.edit, "Acceptance fixture", *graph_fixture_patch("graph-cv")));
    refresh_after_design_change(state);
    ui.settle();
    // The editor holds the graph-cv modules and only the name is unknown, so the shared steps have
    // something to work on and the refusal comes from the name alone.
    const auto checked = graph_acceptance_check(ui, dir_, "graph-other");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), "unknown graph acceptance fixture");
    // The refused self-loop left nothing; the first drag and its typed mapping did.
    EXPECT_EQ(state.edit.current().patch()->document.cables,
              std::vector<synth::Cable>{cable(1, 0, 3, 0, -0.375f, 0.015625f)});
    // The refused check wrote nothing into the folder, although the edits in the editor's memory
    // remain.
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace orrin::vale::app
