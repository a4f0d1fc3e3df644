// The bank generator checks on the real editor, headless, through the
// artifacts create: their evidence and the design they leave. The editor
// hands edits to its authoring worker, a thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that no byte is translated. A file that can't be opened gives an empty
// string, which then shows up as a mismatch in the caller.
std::string generator_test_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test its own temporary directory, so tests running at the same time don't write over
// each other's files.
class GeneratorChecksConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and dir_
        // may take the name only after the call.
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-generators-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Runs the create for `fixture`, compares its evidence file's bytes, and
    // reads the design the check left (the baseline); none when it failed.
    std::optional<synth::Patch> create_checked(const char* fixture, const char* evidence_file,
                                               const std::string& evidence) {
        // One subdirectory per fixture, since several creates run within a single test and each
        // writes a baseline.bnpatch.
        const fs::path d = dir_ / fixture;
        const auto created = acceptance_create(d, fixture, 8000, "X1");
        EXPECT_TRUE(created) << fixture << ": " << (created ? "" : created.error().debug());
        if (!created) return std::nullopt;
        // A mismatch here does not stop the function, so the design is still read and the caller
        // can check it as well.
        EXPECT_EQ(generator_test_bytes(d / evidence_file), evidence) << fixture;
        auto left = service::read_patch_file(d / "baseline.bnpatch");
        EXPECT_TRUE(left) << fixture;
        if (!left) return std::nullopt;
        return std::move(*left);
    }
    fs::path dir_;
};

// Drags append to the cable list, so the newest n are at its end. When there are fewer than n, the
// whole list is returned: the comparison then fails by length instead of stepping back past the
// beginning.
std::vector<synth::Cable> last_cables(const synth::Patch& patch, std::size_t n) {
    if (patch.cables.size() < n) return patch.cables;
    return {patch.cables.end() - static_cast<std::ptrdiff_t>(n), patch.cables.end()};
}

// Arguments run from source to destination: plain_cable(7, 97, 9, 0) joins output 97 of node 7 to
// input 0 of node 9. Everything besides the two ends keeps the defaults of Cable.
synth::Cable plain_cable(std::uint32_t from, std::uint8_t out, std::uint32_t to, std::uint8_t in) {
    synth::Cable c;
    c.from = {synth::NodeId{from}, out};
    c.to = {synth::NodeId{to}, in};
    return c;
}

// The evidence counts ports from zero, so a last port is one below its total: hold32 has 99 inputs
// and drags to 98, and has 130 outputs and drags from 129. These are the ports that disappear
// first if the channel count is wrong.
TEST_F(GeneratorChecksConcurrent, TheBankChecksExpandDragRefuseTheShrinkAndCommitTheLastLevel) {
    const struct {
        const char* fixture;
        const char* evidence_file;
        // Compared byte for byte, so key order, indentation and the missing newline at the end all
        // count.
        std::string evidence;
        synth::NodeKind kind;
        // Index 31 is the last of 32 channels, which a bank that had not been expanded would lack.
        synth::ParameterId level;
        std::vector<synth::Cable> dragged;
    } cases[] = {
        {"hold32",
         "hold-authoring.json",
         "{\n  \"actual_last_input_drag\": true,\n  \"actual_last_mapped_output_drag\": true,\n"
         "  \"actual_last_output_drag\": true,\n  \"actual_topology_undo_redo\": true,\n"
         "  \"actual_topology_widget\": true,\n  \"channels\": 32,\n  \"controls\": 193,\n  \"input_port\": 98,\n"
         "  \"inputs\": 99,\n  \"invalid_cable_shrink_atomic\": true,\n  \"mapped_output_port\": 127,\n"
         "  \"output_port\": 129,\n  \"outputs\": 130\n}",
         synth::NodeKind::sample_hold_bank(32),
         synth::ParameterId(synth::ParameterCode::CaptureGain, 31),
         {plain_cable(9, 0, 7, 96), plain_cable(8, 0, 7, 97), plain_cable(10, 2, 7, 98), plain_cable(7, 129, 4, 1),
          plain_cable(7, 127, 4, 1)}},
        {"trigger32",
         "trigger-authoring.json",
         "{\n  \"actual_last_input_drag\": true,\n  \"actual_last_level_output_drag\": true,\n"
         "  \"actual_last_output_drag\": true,\n  \"actual_topology_undo_redo\": true,\n"
         "  \"actual_topology_widget\": true,\n  \"channels\": 32,\n  \"controls\": 194,\n  \"input_port\": 97,\n"
         "  \"inputs\": 98,\n  \"invalid_cable_shrink_atomic\": true,\n  \"level_output_port\": 95,\n"
         "  \"output_port\": 97,\n  \"outputs\": 98\n}",
         synth::NodeKind::trigger_delay(32),
         synth::ParameterId(synth::ParameterCode::TriggerLevel, 31),
         {plain_cable(10, 2, 7, 97), plain_cable(7, 97, 9, 0), plain_cable(7, 95, 9, 0)}},
    };
    for (const auto& c : cases) {
        // The baseline is the design the check left: 32 channels, the dragged
        // cables last and in drag order (two into one input), the typed level.
        const auto left = create_checked(c.fixture, c.evidence_file, c.evidence);
        ASSERT_TRUE(left) << c.fixture;
        // The bank is node 7 in both fixtures. It is looked up by id because its place in the node
        // list is not fixed here.
        const auto bank = std::ranges::find(left->nodes, synth::NodeId{7}, &synth::NodeSpec::id);
        ASSERT_NE(bank, left->nodes.end());
        EXPECT_EQ(bank->kind, c.kind) << c.fixture;
        EXPECT_EQ(bank->parameters.get(c.level), synth::MappingValue::binary32(0.5f)) << c.fixture;
        // The order is compared as well, so two cables into the same input must stay in the order
        // they were dragged.
        EXPECT_EQ(last_cables(*left, c.dragged.size()), c.dragged) << c.fixture;
    }
}

// The same create and read-back as for the banks, on three different modules. Lengths count from
// one and steps from zero, so 32 steps end at initial step 31 and 16 channels at 15.
TEST_F(GeneratorChecksConcurrent, SequenceSwitchAndSyncChecksLeaveTheirDragsAndFields) {
    using synth::ParameterCode;
    using synth::ParameterId;
    using Value = std::pair<ParameterId, float>;
    const struct {
        const char* fixture;
        const char* evidence_file;
        std::string evidence;
        std::uint32_t module;
        // Empty for sync-saw, whose evidence records no topology change, so there is no resulting
        // kind to compare.
        std::optional<synth::NodeKind> kind;
        // Fields typed during the check, expected back as binary32. An empty list means the loop
        // over them does nothing.
        std::vector<Value> values;
        std::vector<synth::Cable> dragged;
    } cases[] = {
        {"sequence32",
         "sequence-authoring.json",
         "{\n  \"actual_last_input_drag\": true,\n  \"actual_last_output_drag\": true,\n"
         "  \"actual_topology_undo_redo\": true,\n  \"actual_topology_widget\": true,\n  \"controls\": 206,\n"
         "  \"initial_step\": 31,\n  \"input_port\": 38,\n  \"invalid_cable_shrink_atomic\": true,\n"
         "  \"output_port\": 41,\n  \"steps\": 32\n}",
         7,
         synth::NodeKind::control_sequencer(32),
         // The count fields after the refused shrink, the step fields of the first pass.
         {{ParameterId(ParameterCode::Length), 32.0f},
          {ParameterId(ParameterCode::InitialStep), 31.0f},
          {ParameterId(ParameterCode::StageValue1, 31), -7.0f},
          {ParameterId(ParameterCode::StageValue2, 31), -12.0f},
          {ParameterId(ParameterCode::StageValue3, 31), 0.5f}},
         {plain_cable(10, 2, 7, 38), plain_cable(7, 41, 9, 1)}},
        {"switch16",
         "switch-authoring.json",
         "{\n  \"actual_last_input_drag\": true,\n  \"actual_topology_undo_redo\": true,\n"
         "  \"actual_topology_widget\": true,\n  \"channels\": 16,\n  \"initial_step\": 15,\n"
         "  \"input_port\": 19,\n  \"invalid_shrink_atomic\": true\n}",
         11,
         synth::NodeKind::sequential_switch(16),
         {{ParameterId(ParameterCode::Length), 16.0f}, {ParameterId(ParameterCode::InitialStep), 15.0f}},
         {plain_cable(9, 0, 11, 19)}},
        {"sync-saw",
         "sync-authoring.json",
         "{\n  \"actual_last_input_drag\": true,\n  \"actual_last_output_drag\": true,\n  \"controls\": 15,\n"
         "  \"input_port\": 11,\n  \"inputs\": 12,\n  \"output_port\": 8,\n  \"outputs\": 9\n}",
         1,
         std::nullopt,
         {},
         {plain_cable(7, 2, 1, 11), plain_cable(1, 8, 4, 1)}},
    };
    for (const auto& c : cases) {
        const auto left = create_checked(c.fixture, c.evidence_file, c.evidence);
        ASSERT_TRUE(left) << c.fixture;
        const auto node = std::ranges::find(left->nodes, synth::NodeId{c.module}, &synth::NodeSpec::id);
        // Fatal, since the lines below dereference the iterator.
        ASSERT_NE(node, left->nodes.end()) << c.fixture;
        if (c.kind) {
            EXPECT_EQ(node->kind, *c.kind) << c.fixture;
        }
        for (const auto& [parameter, value] : c.values) {
            // The failure text names the parameter, because one fixture checks up to five of them.
            EXPECT_EQ(node->parameters.get(parameter), synth::MappingValue::binary32(value))
                << c.fixture << " " << parameter.text().view();
        }
        EXPECT_EQ(last_cables(*left, c.dragged.size()), c.dragged) << c.fixture;
    }
}

// The evidence holds hashes of rendered audio, which can't be written down here as fixed text. So
// the test calls the create directly, hashes the two render files itself and looks for the single
// entries.
TEST_F(GeneratorChecksConcurrent, TheModulationCheckDrivesTheWindowAndRecordsBothRenders) {
    const fs::path d = dir_ / "parameter-modulation";
    const auto created = acceptance_create(d, "parameter-modulation", 8000, "X1");
    ASSERT_TRUE(created) << created.error().debug();
    const std::string before = generator_test_bytes(d / "modulation-scale-before.f32le");
    const std::string after = generator_test_bytes(d / "modulation-scale-after.f32le");
    // A missing file reads as empty, and an empty first render would differ from a real second
    // one, so the inequality below could pass without this check.
    EXPECT_FALSE(before.empty());
    EXPECT_NE(before, after);
    const std::string evidence = generator_test_bytes(d / "modulation-authoring.json");
    for (const std::string& part :
         {std::string("\"after_pcm_sha256\": \"") + service::sha256_hex(after) + "\"",
          std::string("\"after_scale\": 0.625"), std::string("\"before_pcm_sha256\": \"") + service::sha256_hex(before),
          std::string("\"before_scale\": 0.5"), std::string("\"controls\": 903"),
          std::string("\"eligible_targets\": 837"), std::string("\"source_node\": 7"),
          std::string("\"target\": \"partial_release_curve_64\"")}) {
        // The whole evidence is printed with the missing part, so that a changed value can be seen
        // beside the expected one.
        EXPECT_NE(evidence.find(part), std::string::npos) << part << "\n" << evidence;
    }
    EXPECT_FALSE(evidence.ends_with('\n'));
    // The baseline is the design after the removal's Undo: the route back,
    // last, at the second scale.
    const auto left = service::read_patch_file(d / "baseline.bnpatch");
    ASSERT_TRUE(left);
    // Must hold before back() is called, which is undefined on an empty list.
    ASSERT_FALSE(left->modulations.empty());
    const synth::ParameterModulation& route = left->modulations.back();
    EXPECT_EQ(route.from.node, synth::NodeId{7});
    EXPECT_EQ(route.target.node, synth::NodeId{1});
    // The name counts partials from one and the parameter code from zero, so
    // partial_release_curve_64 has index 63.
    EXPECT_EQ(route.target.parameter, synth::ParameterId(synth::ParameterCode::PartialReleaseCurve, 63));
    const bool wide = left->mapping_precision == synth::PrecisionLaw::Binary64;
    // The stored scale follows the mapping precision of the patch, so the expected value is
    // converted before comparing. 0.625 is exact in both binary32 and binary64, so only the
    // representation changes.
    EXPECT_EQ(route.scale, synth::MappingValue::binary32(0.625f).in_precision(wide));
}

// The parameter modulation window in the application, driven through its
// widgets: the parameter menu opens it once, the source drop-downs, the
// new-route row, the route list newest first, and Close.
TEST(ModulationWindowConcurrent, TheMenuOpensItAndItsWidgetsAddRoutesNewestFirst) {
    AcceptanceUi ui = AcceptanceUi::create();
    // A reference to the live application state, so the checks below see what each click has
    // changed.
    AppState& state = ui.state();
    const auto fixture = service::fixture_patch("parameter-modulation");
    ASSERT_TRUE(fixture);
    ASSERT_TRUE(commit_design_change(state.edit, "fixture", *fixture));
    // The commit changes the design only; the state that depends on it is brought up to date here,
    // before the interface settles.
    refresh_after_design_change(state);
    ui.set_screen({1000.0f, 650.0f});
    ui.settle();
    ASSERT_TRUE(ui.open_graph_node(1));
    const std::string name = "partial_release_curve_64";
    // The module has hundreds of controls. Filtering by the full name brings the wanted row into
    // view for the clicks below.
    state.panels.sound_view.graph.parameter_filter = name;
    ui.settle();
    // Shows that the window is closed beforehand, so its presence later is the result of the menu
    // click.
    EXPECT_FALSE(ui.find_element("parameter-modulation-window"));
    // Two clicks are needed: the first opens the actions of this parameter, the second picks
    // modulation from them. Both element ids carry the module number and the parameter name.
    ASSERT_TRUE(ui.click_element("parameter-actions:1:" + name));
    ASSERT_TRUE(ui.click_element("modulate:1:" + name));
    ASSERT_TRUE(ui.find_element("parameter-modulation-window"));
    // The request is taken once: the window's own flag holds it open.
    EXPECT_FALSE(state.panels.sound_view.modulation_picker.open);

    const synth::Patch& design = state.edit.current().patch()->document;
    // Copied as a number before any route is added, because the fixture may already have routes.
    // Later checks count from it and fetch the current document again after each commit.
    const std::size_t first = design.modulations.size();
    // Adds one route the way a user would: source module, port, scale, then Add. A fatal assertion
    // in here leaves only the lambda, not the test, so the caller checks the number of routes
    // after each call.
    const auto add_route = [&](std::uint32_t source, std::size_t port, const char* scale) {
        ASSERT_TRUE(ui.click_element("modulation-source-node"));
        // Only modules with a named output are offered.
        for (const synth::NodeSpec& m : state.edit.current().patch()->document.nodes) {
            // Checked in both directions: a module with a named output must be listed, and one
            // without must not.
            EXPECT_EQ(bool(ui.find_element("modulation-source-node:" + std::to_string(m.id.value))),
                      workbench::has_named_output(m))
                << m.id.value;
        }
        EXPECT_TRUE(ui.find_element("modulation-source-node-viewport"));
        ASSERT_TRUE(ui.click_element("modulation-source-node:" + std::to_string(source)));
        EXPECT_EQ(state.panels.sound_view.modulation_draft.source_module, source);
        // Choosing a module must put the port at 0. This is read before the port menu is touched,
        // so an old port number would show.
        EXPECT_EQ(state.panels.sound_view.modulation_draft.source_port, 0);
        ASSERT_TRUE(ui.click_element("modulation-source-port"));
        EXPECT_TRUE(ui.find_element("modulation-source-port-viewport"));
        ASSERT_TRUE(ui.click_element("modulation-source-port:" + std::to_string(port)));
        EXPECT_EQ(state.panels.sound_view.modulation_draft.source_port, port);
        ASSERT_TRUE(ui.submit_text("modulation-new-scale", scale));
        ASSERT_TRUE(ui.click_element("modulation-add"));
        // The edit is finished on the worker thread. Without the wait, the next read of the
        // document could still find the old route count.
        ASSERT_TRUE(ui.wait_authoring_worker());
    };
    add_route(7, 0, "0.5");
    ASSERT_EQ(state.edit.current().patch()->document.modulations.size(), first + 1);
    // Another source module resets the port to its first.
    state.panels.sound_view.modulation_draft.source_port = 1;
    // The draft was just set to port 1 by hand, so the check for port 0 inside the call proves
    // that changing from module 7 to 8 resets it.
    add_route(8, 0, "0.25");
    const synth::Patch& now = state.edit.current().patch()->document;
    ASSERT_EQ(now.modulations.size(), first + 2);
    // The document keeps routes in the order they were added: module 7 at index first, module 8
    // right after it.
    EXPECT_EQ(now.modulations[first].from.node, synth::NodeId{7});
    EXPECT_EQ(now.modulations[first + 1].from.node, synth::NodeId{8});
    ui.settle();
    // The id carries the route's index in the document, not its row on screen, so both can be
    // found whatever order the list shows.
    const auto older = ui.find_element("modulation-scale:" + std::to_string(first));
    const auto newer = ui.find_element("modulation-scale:" + std::to_string(first + 1));
    ASSERT_TRUE(older);
    ASSERT_TRUE(newer);
    // Screen y grows downwards, so a smaller y means the newer route is drawn above the older one.
    EXPECT_LT(newer->rect.min.y, older->rect.min.y);

    ASSERT_TRUE(ui.click_element("modulation-close"));
    ui.settle();
    EXPECT_FALSE(ui.find_element("parameter-modulation-window"));
    // The window goes away and its own flag is cleared too; a flag left set would open it again on
    // a later frame.
    EXPECT_FALSE(state.panels.sound_view.modulation_draft.open);
}

}  // namespace
}  // namespace orrin::vale::app
