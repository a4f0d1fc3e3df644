/*
 * Tests how a stored capture of the four precise cases is made and checked again. Small builders
 * produce packets, projects, summaries or a set on disk, and the tables of rows alter details and
 * expect a named refusal. The capture tests drive the real UI and collector together through
 * Watch, note, Freeze, Close and reopen, and compare the authored design with a baseline taken at
 * the start. On disk, digests link create.json to each case.json and that to its artifact files,
 * so the builder writes them from the inside out.
 */
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"
#include "orrin/vale/acceptance/precise_evidence_readers.hpp"
#include "orrin/vale/acceptance/precise_fixture.hpp"
#include "orrin/vale/acceptance/precise_probes.hpp"

namespace orrin::vale::app {
namespace {

// A helper that returns a value cannot use ASSERT, which needs a void function, so a failed parse
// is recorded with EXPECT along with the text that caused it.
json::Document precise_test_json(std::string_view text) {
    auto document = json::Document::parse(text);
    EXPECT_TRUE(document) << text;
    return std::move(*document);
}

// Gathers the elements of the root array, in document order, into the vector that
// precise_identity_milestones takes.
std::vector<json::Value> precise_test_elements(const json::Document& document) {
    std::vector<json::Value> out;
    for (const json::Value v : document.root().elements()) out.push_back(v);
    return out;
}

// The table the set runs from agrees with the fixture's own values, bit for
// bit and text for text.
TEST(PreciseSignalsCases, TheFixedTableMatchesTheFixture) {
    // These literals repeat the table by hand and are indexed by its rows, so a new case needs a
    // name and a bit pattern here too.
    const std::vector<std::string> names{"positive", "negative", "ulp", "adapter"};
    // In order these are 1 + 2^-29, 1 - 2^-29, 1 + 2^-52 and the first again. Each of them rounds
    // to 1.0 in binary32, so a path that narrows the value shows up in all four cases.
    const std::vector<std::uint64_t> bits{0x3FF0000000800000ull, 0x3FEFFFFFFF000000ull, 0x3FF0000000000001ull,
                                          0x3FF0000000800000ull};
    for (std::uint8_t i = 0; i < kPreciseCaseTable.size(); ++i) {
        const PreciseCase& c = kPreciseCaseTable[i];
        EXPECT_EQ(c.name, names[i]);
        EXPECT_EQ(c.name, precise_case_name(i));
        EXPECT_EQ(c.parameter, precise_parameter_name(i));
        EXPECT_EQ(c.expected_bits64, bits[i]);
        // The bit pattern and the printed text are both tied to the fixture's double, so neither
        // can drift from it on its own.
        EXPECT_EQ(c.expected_bits64, std::bit_cast<std::uint64_t>(precise_expected_value(i)));
        EXPECT_EQ(c.expected_text, float_text(precise_expected_value(i)));
        EXPECT_EQ(c.adapter, i == 3);
    }
    // This is 0x3FF0000000800000 in decimal, the form the JSON summary stores: 4607182418800017408
    // for 1.0, plus 2^23.
    EXPECT_EQ(kPreciseCaseTable[0].expected_bits64, 4607182418808406016ull);
    // Both ends belong to the held window: 24064 to 24575 is 512 frames, and the notes stop on the
    // very next frame, 24576.
    EXPECT_EQ(kPreciseHeldLast - kPreciseHeldFirst + 1, 512u);
    EXPECT_EQ(kPreciseHeldLast + 1, kPreciseStopFrame);
    EXPECT_EQ(expected_precise_query(3), "track 0 \u00b7 Newest \u00b7 parameter(1, ratio)");
    // Indexed by phase: the first six belong to Note1, the seventh to Note2 and the last two to
    // Note3. A phase added to kPrecisePhases needs an entry here.
    const std::vector<std::uint64_t> notes{1, 1, 1, 1, 1, 1, 2, 3, 3};
    for (std::size_t p = 0; p < kPrecisePhases.size(); ++p) EXPECT_EQ(precise_phase_note_id(p), notes[p]);
}

TEST(PreciseSignalsCases, TheSummaryHasItsKeysInByteOrder) {
    const EvidenceJson summary = precise_case_summary(3, EvidenceJson(), EvidenceJson(), {}, 24100, 9);
    const auto& members = std::get<EvidenceJson::Object>(summary.value);
    // The count is exact, so a key added to the summary or dropped from it has to be reflected
    // here.
    EXPECT_EQ(members.size(), 29u);
    EXPECT_EQ(members.at("adapter_snapshot_present"), EvidenceJson(true));
    EXPECT_EQ(members.at("expected_current_bits64"), EvidenceJson(std::uint64_t{4607182418808406016ull}));
    EXPECT_EQ(members.at("held_source_frame"), EvidenceJson(std::uint64_t{24100}));
    const auto text = evidence_json_text(summary);
    ASSERT_TRUE(text);
    // One key starts with a and the other with w, so in byte order the first must come earlier in
    // the text.
    EXPECT_LT(text->find("\"activation_change_frame\""), text->find("\"watch_freeze_close_do_not_author\""));
    EXPECT_EQ(
        std::get<EvidenceJson::Object>(precise_case_summary(0, {}, {}, {}, 0, 0).value).at("adapter_snapshot_present"),
        EvidenceJson(false));
}

// The stored summary of a case-0 packet of `note_id` at `frame`.
std::string precise_test_packet(std::uint64_t note_id, std::uint64_t activation, std::uint64_t frame) {
    // Note3 alone carries generation 1 and quality 1, since in the script it follows the
    // replacement of the design. The other notes carry 0 for both.
    service::PrecisePacket packet;
    packet.token = 7;
    packet.frame = frame;
    packet.rate = kPreciseRate;
    packet.generation = note_id == 3 ? 1 : 0;
    packet.voice = synth::ProbeRequest::Voice::Sounding;
    packet.taps[0].kind = synth::ProbeRow::Kind::Parameter;
    packet.taps[0].parameter = {synth::NodeId{1}, *synth::ParameterId::from_canonical("gain", false, 0)};
    service::PreciseSample sample;
    sample.note_id = note_id;
    sample.pitch = kPreciseKey;
    sample.activation = activation;
    sample.quality = note_id == 3 ? 1 : 0;
    sample.values[0] =
        service::PreciseProbeValue{precise_expected_value(0), service::ValueBits::of32(1.0f),
                                   service::ValueBits::of32(1.0f), service::ValuePrecision::Binary64, std::nullopt};
    packet.content = sample;
    // Returns the summary's JSON text and not the packet, so the evidence checks read the stored
    // form.
    return *evidence_json_text(precise_packet_summary(packet));
}

std::string precise_test_packets(const std::vector<std::string>& packets) {
    std::string text = "[";
    // A size over 1 means something already follows the opening bracket, so the comma goes in from
    // the second packet on. An empty list gives [].
    for (const std::string& p : packets) text += (text.size() > 1 ? "," : "") + p;
    return text + "]";
}

TEST(PreciseSignalsEvidence, MilestonesAreThreeNotesOnAClockThatNeverRunsBack) {
    // n1 and n1_later share note and activation and differ in frame alone, so they are two
    // sightings of one note.
    const std::string n1 = precise_test_packet(1, 1, 0);
    const std::string n1_later = precise_test_packet(1, 1, 1024);
    const std::string n2 = precise_test_packet(2, 2, 5120);
    const std::string n3 = precise_test_packet(3, 3, 9216);
    struct Row {
        const char* what;
        std::vector<std::string> packets;
        std::string_view expected;  // empty: passes
    };
    // The second row puts frame 1024 ahead of frame 0. The third gives Note2 activation 2 and then
    // 4, so one note id would stand for two activations. A gap in the three notes and an empty
    // list end in the same refusal.
    const std::vector<Row> rows{
        {"the scripted three", {n1, n1_later, n2, n3}, ""},
        {"a smaller later frame", {n1_later, n1, n2, n3}, kPreciseClockBackwards},
        {"two Note2 activations", {n1, n2, precise_test_packet(2, 4, 6000), n3}, kPreciseIdentityChanged},
        {"no Note2", {n1, n1_later, n3}, kPreciseMilestonesIncomplete},
        {"nothing", {}, kPreciseMilestonesIncomplete},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const json::Document doc = precise_test_json(precise_test_packets(row.packets));
        const auto milestones = precise_identity_milestones(precise_test_elements(doc), 0);
        if (row.expected.empty()) {
            ASSERT_TRUE(milestones) << milestones.error();
            // Four packets give three milestones because the two of Note1 fall together. Note3,
            // whose packet has generation 1, is found under the key {1, 3}.
            EXPECT_EQ(milestones->size(), 3u);
            EXPECT_EQ(milestones->at({1, 3}).activation, 3u);
        } else {
            ASSERT_FALSE(milestones);
            EXPECT_EQ(milestones.error(), row.expected);
        }
    }
}

// The knobs of a precise case project; the defaults are the scripted ones.
struct PreciseProjectShape {
    std::uint32_t rate = kPreciseRate;
    std::uint8_t tracks = 3;
    bool modular_first = true;
    std::uint64_t end = kPreciseFrames;
    synth::Patch initial = precise_fixture_design(0);
    std::vector<std::pair<std::uint64_t, synth::EngineCommand>> notes;
    bool replaced = true;
    std::uint64_t replaced_at = kPreciseGenerationFrame;
    // The length of this list also sets how many tracks the replacement scene has.
    std::vector<std::uint8_t> replaced_tracks{0, 1, 2};
    synth::Patch final = precise_final_design(0);

    // The starts go in first and the releases after them. The edits in the table of refusals rely
    // on this: notes[1] is Note2, notes[2] is Note3 and pop_back removes a stop.
    PreciseProjectShape() {
        for (const PreciseNoteStart& start : kPreciseNoteStarts) {
            notes.emplace_back(start.frame, precise_note_start(start.note_id));
        }
        for (synth::EngineCommand& stop : precise_release_commands()) notes.emplace_back(kPreciseStopFrame, stop);
    }
};

// Builds a scene whose tracks are given one compiled design. With modular_first false the front
// track is switched to a subtractive instrument and the rest stay modular, so in that case tracks
// must be at least 1.
synth::SavedScene precise_test_scene(std::uint32_t rate, const synth::Patch& design, std::size_t tracks,
                                     std::optional<synth::ReplacementPolicy> policy, bool modular_first = true) {
    auto compiled = synth::compile::compile_patch(design, nullptr, nullptr);
    EXPECT_TRUE(compiled);
    synth::SceneDescription description;
    for (std::size_t t = 0; t < tracks; ++t) {
        description.tracks.push_back(
            synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{*compiled}, 1}, std::nullopt, 1.0f});
    }
    if (!modular_first) description.tracks.front().instrument.settings = synth::SubtractiveConfig{};
    synth::SceneEngineConfig config;
    // The scene a performance starts from is given a policy here, while the replacement scene is
    // passed std::nullopt.
    config.replacement = policy;
    auto scene = synth::SavedScene::capture(rate, std::move(description), std::move(config));
    EXPECT_TRUE(scene);
    return std::move(*scene);
}

// Turns a shape into a project by validating a take, capturing the initial scene and, if asked,
// binding a second scene as the replacement. The shape has to be one the synth library accepts,
// since check_precise_project can refuse a project only once it has been built.
synth::PerformanceProject precise_test_project(const PreciseProjectShape& shape) {
    std::vector<synth::RecordedCommand> commands;
    // commands.size() is read before the push, so sequence numbers run 0, 1, 2 and so on. The
    // final size then serves as both the command count and the next sequence.
    for (const auto& [frame, command] : shape.notes) commands.push_back({command, frame, commands.size()});
    synth::TakeMetadata metadata;
    metadata.end_frame = shape.end;
    metadata.next_sequence = metadata.command_count = commands.size();
    metadata.sample_rate = shape.rate;
    // The gap flag, the stamp and the binding go together: a replaced shape gets all three and an
    // unreplaced one gets none.
    metadata.gap_flags = shape.replaced ? synth::kReplacementGapFlag : 0;
    metadata.closed = true;
    auto take = synth::Take::validate(metadata, std::move(commands));
    EXPECT_TRUE(take);
    synth::SavedScene scene = precise_test_scene(shape.rate, shape.initial, shape.tracks,
                                                 synth::ReplacementPolicy{0.0f, 3}, shape.modular_first);
    if (!shape.replaced) {
        auto project = synth::PerformanceProject::create(std::move(scene), std::move(*take), std::nullopt);
        EXPECT_TRUE(project) << project.error().debug();
        return std::move(*project);
    }
    take->set_replacement_stamp(synth::ReplacementStamp{1, 1});
    // The replacement scene holds one track for each entry of replaced_tracks, and the list itself
    // goes along to say which tracks are meant.
    auto source = synth::ReplacementSource::scene(
        precise_test_scene(shape.rate, shape.final, shape.replaced_tracks.size(), std::nullopt), shape.replaced_tracks);
    EXPECT_TRUE(source);
    synth::ReplacementBinding binding{true, 1, 1, {}};
    // Before Note3, the third command.
    binding.entries.push_back(
        {std::make_shared<const synth::ReplacementSource>(std::move(*source)), shape.replaced_at, 2});
    auto project = synth::PerformanceProject::with_binding(std::move(scene), *take, std::move(binding));
    EXPECT_TRUE(project) << project.error().debug();
    return std::move(*project);
}

TEST(PreciseSignalsEvidence, ProjectCheckRefusesEachDifferenceFromTheScript) {
    // The unedited project has to pass first; otherwise the refusals below could have some other
    // cause than their edit.
    const auto checked = check_precise_project(precise_test_project({}), 0);
    EXPECT_TRUE(checked) << checked.error();

    struct Row {
        const char* what;
        std::function<void(PreciseProjectShape&)> edit;
        std::string_view expected;
    };
    // The frame rows move an event by a single frame: Note2 from 4096 to 4097 and the replacement
    // from 8192 to 8191. Both must be refused, so positions are compared exactly and not within a
    // tolerance.
    const Row rows[]{
        {"rate 48000", [](PreciseProjectShape& s) { s.rate = 48000; }, kPreciseProjectShape},
        {"two tracks",
         [](PreciseProjectShape& s) {
             // Scene and replacement both shrink to two tracks, which keeps the project consistent
             // and leaves the track count as the thing refused.
             s.tracks = 2;
             s.replaced_tracks = {0, 1};
         },
         kPreciseProjectShape},
        {"one frame short", [](PreciseProjectShape& s) { s.end = kPreciseFrames - 1; }, kPreciseProjectShape},
        {"a subtractive first track", [](PreciseProjectShape& s) { s.modular_first = false; },
         kPreciseProjectSourceMissing},
        {"another case's design", [](PreciseProjectShape& s) { s.initial = precise_fixture_design(1); },
         kPreciseProjectInitialDiffers},
        {"Note2 a frame late", [](PreciseProjectShape& s) { s.notes[1].first = 4097; }, kPreciseProjectNotesDiffer},
        {"Note3 another id", [](PreciseProjectShape& s) { s.notes[2].second = precise_note_start(4); },
         kPreciseProjectNotesDiffer},
        {"a stop missing", [](PreciseProjectShape& s) { s.notes.pop_back(); }, kPreciseProjectNotesDiffer},
        {"no replacement", [](PreciseProjectShape& s) { s.replaced = false; }, kPreciseProjectReplacementMissing},
        {"replaced a frame early", [](PreciseProjectShape& s) { s.replaced_at = 8191; },
         kPreciseProjectBoundaryDiffers},
        {"two tracks replaced",
         [](PreciseProjectShape& s) {
             // Here the performance keeps its three tracks and only the replacement is shorter, so
             // this counts as a wrong boundary and not as a wrong shape.
             s.replaced_tracks = {0, 1};
         },
         kPreciseProjectBoundaryDiffers},
        {"replaced by the initial design", [](PreciseProjectShape& s) { s.final = precise_fixture_design(0); },
         kPreciseReplacementDesignDiffers},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh shape for each row keeps one edit from leaking into the next.
        PreciseProjectShape shape;
        row.edit(shape);
        const auto refused = check_precise_project(precise_test_project(shape), 0);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), row.expected);
    }
}

TEST(PreciseSignalsEvidence, GalleyFlagsFollowTheirCoordinatesOnTheScreen) {
    // The three parts are pasted in as JSON text, which lets a row supply a string coordinate, an
    // array of three numbers, or 1 in place of a boolean.
    const auto galley = [](std::string rect, std::string clip, std::string visible) {
        return R"([{"clip":)" + clip + R"(,"fully_visible":)" + visible + R"(,"rect":)" + rect +
               R"(,"text":"Effective 1"}])";
    };
    const std::string screen = "[0.0,0.0,1000.0,650.0]";
    struct Row {
        std::string galleys;
        std::string_view expected;
    };
    // Rectangles run left, top, right, bottom. A right edge at exactly 1000 still counts as
    // visible and one at 1000.5 does not, so for the latter the flag true is refused and false is
    // accepted. The clip matters as well as the screen: a rectangle ending at 200 is cut by a clip
    // ending at 100. A rectangle that runs from 30 back to 20 is refused even though its flag is
    // false. An empty list passes.
    const std::vector<Row> rows{
        {galley("[10.0,10.0,1000.0,20.0]", screen, "true"), ""},
        {galley("[10.0,10.0,1000.5,20.0]", screen, "true"), kPreciseGalleyClipFlag},
        {galley("[10.0,10.0,1000.5,20.0]", screen, "false"), ""},
        {galley("[10.0,10.0,200.0,20.0]", "[0.0,0.0,100.0,650.0]", "true"), kPreciseGalleyClipFlag},
        {galley("[10.0,10.0,200.0,20.0]", screen, "1"), kPreciseGalleyClipFlag},
        {galley("[30.0,10.0,20.0,20.0]", screen, "false"), kPreciseGalleyInverted},
        {galley("[10.0,10.0,20.0]", screen, "true"), kPreciseGalleyCoordinates},
        {galley("[10.0,\"10\",20.0,20.0]", screen, "true"), kPreciseGalleyCoordinates},
        {R"([{"clip":[0,0,1,1],"fully_visible":true,"rect":[0,0,1,1],"text":7}])", kPreciseGalleyTextMissing},
        {R"([{"clip":[0,0,1,1],"rect":[0,0,1,1],"text":"x"}])", kEvidenceFieldsDiffer},
        {"[]", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.galleys);
        const json::Document doc = precise_test_json(row.galleys);
        const auto checked = check_precise_galleys(doc.root());
        if (row.expected.empty()) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), row.expected);
        }
    }
    // The text has to match in full: Effective is only the start of the painted text and is not
    // found.
    const json::Document painted = precise_test_json(galley("[10.0,10.0,100.0,20.0]", screen, "true"));
    EXPECT_TRUE(phase_galley_visible(painted.root(), "Effective 1"));
    EXPECT_FALSE(phase_galley_visible(painted.root(), "Effective"));
}

TEST(PreciseSignalsEvidence, HeldWindowAuthoringAndArtifactNames) {
    // The frames on either side of both edges are tried, since that is where an off-by-one would
    // show.
    for (const auto& [frame, held] : std::vector<std::pair<std::uint64_t, bool>>{
             {24063, false}, {24064, true}, {24575, true}, {24576, false}, {0, false}}) {
        EXPECT_EQ(precise_held_in_window(frame), held) << frame;
    }
    // One edit moves the revision by exactly one, from 7 to 8. Two edits, no edit, and the right
    // count with the wrong text are refused alike.
    EXPECT_TRUE(check_authored_once("x2", "x2", 8, 7));
    EXPECT_EQ(check_authored_once("x2", "x2", 9, 7).error(), kPreciseAuthoredMore);
    EXPECT_EQ(check_authored_once("x2", "x2", 7, 7).error(), kPreciseAuthoredMore);
    EXPECT_EQ(check_authored_once("x1", "x2", 8, 7).error(), kPreciseAuthoredMore);
    // A plain name is a single path component that stays in its folder. The names . and .. are
    // refused because they mean a folder to the file system, while ... is an ordinary name.
    for (const auto& [name, plain] : std::vector<std::pair<std::string_view, bool>>{{"galleys.json", true},
                                                                                    {"..", false},
                                                                                    {".", false},
                                                                                    {"", false},
                                                                                    {"../create.json", false},
                                                                                    {"sub/file", false},
                                                                                    {"/etc/passwd", false},
                                                                                    {"...", true}}) {
        EXPECT_EQ(precise_plain_file_name(name), plain) << name;
    }
    // The limit depends on the file: 268435456 bytes is 256 MiB for the project, the replayed
    // performance gets 257 MiB and case.json gets 16 MiB.
    EXPECT_EQ(precise_artifact_cap("performance.bnproj"), 268'435'456u);
    EXPECT_EQ(precise_artifact_cap("replayed-performance.f32le"), std::size_t{257} << 20);
    EXPECT_EQ(precise_artifact_cap("case.json"), std::size_t{16} << 20);
}

TEST(PreciseSignalsEvidence, SourceWindowAndInventoryReadExactNumbersAndNames) {
    // The digests are just the letter a, yet both checks pass below, so they look at numbers and
    // names and leave file contents alone.
    const EvidenceJson::Object artifacts{
        {"performance.bnproj", "a"}, {"performance.f32le", "a"},    {"reference.f32le", "a"}, {"initial.bnpatch", "a"},
        {"final.bnpatch", "a"},      {"packets-precise.json", "a"}, {"galleys.json", "a"}};
    const std::string good = *evidence_json_text(precise_case_summary(1, {}, {}, artifacts, 24100, 9));
    const json::Document doc = precise_test_json(good);
    EXPECT_TRUE(check_precise_source_window(doc.root(), 1));
    EXPECT_TRUE(check_precise_inventory(doc.root()));
    // The same document fails as case 0, which ties a summary to the case it was written for.
    EXPECT_EQ(check_precise_source_window(doc.root(), 0).error(), kPreciseSourceWindowDiffers);
    // The text given as from must occur in the summary, because otherwise find returns npos and
    // replace throws std::out_of_range. The returned document is a temporary that lasts to the end
    // of the full expression, long enough for its root to be checked.
    const auto edited = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return precise_test_json(text);
    };
    // 32768.0 equals 32768 as a number and is still refused, so the way the number is written
    // counts.
    EXPECT_EQ(check_precise_source_window(edited("\"rate\": 32768", "\"rate\": 32768.0").root(), 1).error(),
              kPreciseSourceWindowDiffers);
    EXPECT_EQ(check_precise_source_window(edited("\"graph_changes\": 1", "\"graph_changes\": 2").root(), 1).error(),
              kPreciseSourceWindowDiffers);
    // An eighth name is refused just as a changed one is, so the inventory is an exact set and not
    // a minimum.
    EXPECT_EQ(check_precise_inventory(edited("\"galleys.json\": \"a\"", "\"galleys.json\": \"a\", \"x\": \"a\"").root())
                  .error(),
              kPreciseInventoryDiffers);
    EXPECT_EQ(check_precise_inventory(edited("\"galleys.json\"", "\"../galleys.json\"").root()).error(),
              kPreciseInventoryDiffers);
    // An array in place of the object counts as having no inventory.
    EXPECT_EQ(check_precise_inventory(precise_test_json("{\"artifacts\": []}").root()).error(),
              kPreciseInventoryMissing);
}

// Steps 1-9 of a capture through the real application: Watch, Freeze, Close
// and the reopened Watch following Note2, none of which authors anything.
struct PreciseCaptureStart {
    AcceptanceUi ui;
    ObservationCollector collector;
    // The authored text and revision from before the Watch opens, which later checks compare
    // against.
    PreciseAuthoring baseline;
    // The checks append their records here, so its length tells how many phases have been
    // recorded.
    std::vector<EvidenceJson> phases;
};

PreciseCaptureStart precise_capture_start(std::uint8_t case_index) {
    auto made = ObservationCollector::create(precise_fixture_design(case_index), kPreciseRate);
    EXPECT_TRUE(made) << made.error();
    // ui and collector are moved out of the pair into the result, so made must not be used after
    // this line.
    PreciseCaptureStart run{std::move(made->first), std::move(made->second), {}, {}};
    run.ui.set_screen({kPreciseScreenWidth, kPreciseScreenHeight});
    run.ui.settle();
    // Taken before the Watch is opened, so a change made by Watch or Freeze would show against it.
    run.baseline.initial_text = *synth::validated_patch_to_json(run.ui.state().edit.current().patch()->document);
    run.baseline.revision = run.ui.state().edit.revision();
    EXPECT_TRUE(open_precise_watch(case_index, run.ui));
    // Note1 is submitted with the Watch already open, and a single frame is rendered and settled
    // before Freeze is clicked.
    EXPECT_TRUE(run.collector.submit_commands(std::vector{precise_note_start(1)}));
    EXPECT_TRUE(run.collector.render(1));
    run.ui.settle();
    EXPECT_TRUE(run.ui.click_element("signals-freeze"));
    EXPECT_TRUE(run.ui.state().panels.live_signals.frozen.has_value());
    // Rendering goes on while the view is frozen, so the engine is ahead of the frozen view when
    // the capture is handed over.
    EXPECT_TRUE(run.collector.render(1024));
    run.ui.settle();
    return run;
}

TEST(PreciseSignalsCapture, CloseThenReopenFollowsNote2WithoutAuthoring) {
    // One case without the processor snapshot and one with it.
    for (const std::uint8_t c : {std::uint8_t{0}, std::uint8_t{3}}) {
        SCOPED_TRACE(kPreciseCaseTable[c].name);
        PreciseCaptureStart run = precise_capture_start(c);
        const auto closed = check_watch_freeze_close(run.ui, run.collector, run.baseline, run.phases);
        ASSERT_TRUE(closed) << closed.error();
        ASSERT_EQ(run.phases.size(), 1u);
        const auto& record = std::get<EvidenceJson::Object>(run.phases[0].value);
        EXPECT_EQ(record.at("phase"), EvidenceJson("closed"));
        // Closing leaves nothing observed: the record has an empty latest and the status Off.
        EXPECT_EQ(record.at("latest"), EvidenceJson());
        EXPECT_EQ(record.at("status"), EvidenceJson("Off"));
        EXPECT_FALSE(run.ui.state().panels.live_signals.open);

        // The menu is opened first because the entry clicked next belongs to it.
        ASSERT_TRUE(run.ui.click_element("menu-view"));
        ASSERT_TRUE(run.ui.click_element("signals-open"));
        ASSERT_TRUE(run.collector.render(1024));
        run.ui.settle();
        const service::SessionObservation reopened = run.collector.observation();
        const auto packet = precise_latest_packet(reopened);
        ASSERT_TRUE(packet);
        // Note2 has not started yet, so the reopened Watch must show Note1. This packet goes to
        // the next check as the state it has to move on from.
        EXPECT_EQ(observed_note_identity(*packet)->note_id, 1u);
        const auto activated =
            check_open_watch_activation(run.ui, run.collector, c, run.baseline, run.phases, reopened, *packet);
        ASSERT_TRUE(activated) << activated.error();
        ASSERT_EQ(run.phases.size(), 2u);
        EXPECT_EQ(std::get<EvidenceJson::Object>(run.phases[1].value).at("phase"), EvidenceJson("new_activation"));
        // Past 4096 already: the check renders nothing before Note2.
        EXPECT_EQ(run.collector.frames(), kPreciseActivationFrame + 1024);
        // The full history is examined and not just its latest packet, so one left over from Note1
        // would fail here.
        for (const service::PrecisePacket& held : precise_history_packets(run.collector.observation())) {
            EXPECT_EQ(observed_note_identity(held)->note_id, 2u);
        }
    }
}

// Authoring unchanged: the patch bytes, the revision counter, the save point
// and the undo history each break it on their own.
TEST(PreciseSignalsCapture, AuthoringUnchangedReadsTextRevisionSavePointAndUndo) {
    PreciseCaptureStart run = precise_capture_start(0);
    // The two variants below each change one field of this baseline, so the baseline itself must
    // pass first.
    EXPECT_TRUE(*precise_authoring_unchanged(run.ui.state(), run.baseline));
    PreciseAuthoring other_text = run.baseline;
    // A trailing space leaves the JSON equal in meaning, so this shows that the comparison is on
    // the text itself.
    other_text.initial_text += " ";
    EXPECT_FALSE(*precise_authoring_unchanged(run.ui.state(), other_text));
    PreciseAuthoring other_revision = run.baseline;
    ++other_revision.revision;
    EXPECT_FALSE(*precise_authoring_unchanged(run.ui.state(), other_revision));

    // An undo entry pushed before the Close fails the check, whatever the text.
    ASSERT_TRUE(
        apply_design_transaction(run.ui.state(), "Observation generation boundary",
                                 {sound_design::SoundEdit{sound_design::edits::SetQuality{synth::RenderQuality::X2}}}));
    // Text and revision are read again after the edit and so agree with the state, which leaves
    // the save point and the undo entry to fail the check.
    PreciseAuthoring after_edit{*synth::validated_patch_to_json(run.ui.state().edit.current().patch()->document),
                                run.ui.state().edit.revision()};
    EXPECT_FALSE(*precise_authoring_unchanged(run.ui.state(), after_edit));  // not at the save point, undo entry
    run.ui.state().edit.mark_saved();
    EXPECT_FALSE(*precise_authoring_unchanged(run.ui.state(), after_edit));  // saved, the undo entry stays
    const auto closed = check_watch_freeze_close(run.ui, run.collector, after_edit, run.phases);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), "Watch/Freeze/Close changed the authored design or undo history");
    EXPECT_EQ(run.phases.size(), 1u);  // "closed" is appended before the authoring test
}

// A stored set whose artifacts are stand-in bytes: every check before the
// project decode runs on it. `edit` changes a case's summary and files
// before the digests are taken.
struct PreciseStoredSet {
    std::filesystem::path dir;
    // Leftovers of an earlier run are cleared first, so an old file cannot be taken for part of
    // this set. Two sets with the same name would share a folder and must not be alive together.
    explicit PreciseStoredSet(const std::string& name) : dir(std::filesystem::path(::testing::TempDir()) / name) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~PreciseStoredSet() { std::filesystem::remove_all(dir); }

    using Edit = std::function<void(std::uint8_t, const std::filesystem::path&, EvidenceJson::Object&)>;
    // Writes the artifact files, then case.json with their digests, then create.json with the
    // digest of each case.json. A set of fewer than 4 cases is well formed but incomplete, and
    // swap needs at least two cases.
    void write(const Edit& edit, std::size_t cases = 4, bool swap = false) const {
        EvidenceJson::Array entries;
        for (std::uint8_t i = 0; i < cases; ++i) {
            const std::filesystem::path folder = dir / std::string(kPreciseCaseTable[i].name);
            std::filesystem::create_directory(folder);
            EvidenceJson::Object artifacts;
            for (std::size_t f = 0; f < 7; ++f) {
                // The bytes include the file's name, so artifacts with different names get
                // different digests.
                const std::string bytes = "stand-in " + std::string(kPreciseCaseFiles[f]);
                artifacts[std::string(kPreciseCaseFiles[f])] =
                    *write_byte_artifact(folder, kPreciseCaseFiles[f], precise_test_span(bytes));
            }
            EvidenceJson summary = precise_case_summary(i, {}, {}, artifacts, 24100, 9);
            auto& members = std::get<EvidenceJson::Object>(summary.value);
            // The edit runs after the artifacts are hashed and before case.json is. A file it
            // alters therefore no longer fits its digest, while a summary it alters still fits its
            // own.
            if (edit) edit(i, folder, members);
            const std::string digest = *write_json_artifact(folder, "case.json", summary);
            EvidenceJson::Object entry;
            entry["case"] = EvidenceJson(std::string(kPreciseCaseTable[i].name));
            entry["case_sha256"] = EvidenceJson(digest);
            // The digest has been taken by now, so the summary can be moved into the entry, and
            // create.json repeats what case.json holds.
            entry["result"] = std::move(summary);
            entries.emplace_back(std::move(entry));
        }
        // Only the order in create.json changes; folders and digests still belong to their cases.
        if (swap) std::swap(entries[0], entries[1]);
        EvidenceJson::Object top;
        top["cases"] = EvidenceJson(std::move(entries));
        top["rate"] = EvidenceJson(std::uint64_t{kPreciseRate});
        top["schema"] = EvidenceJson(std::string(kPreciseSetSchema));
        ASSERT_TRUE(write_json_artifact(dir, "create.json", EvidenceJson(std::move(top))));
    }
    // The span borrows the string's bytes, so the string must outlive it, and callers pass a named
    // one. Being static, it can also be used without a set, as the decode row does.
    static std::span<const std::uint8_t> precise_test_span(std::string_view s) {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }
};

// A name in `artifacts` whose file exists and whose digest is right.
void precise_add_artifact(EvidenceJson::Object& summary, const std::filesystem::path& file, const std::string& key) {
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the byte is written
    // out before a check reads the file.
    std::ofstream(file, std::ios::binary) << "x";
    // The digest fits the file, so a refusal has to come from the name.
    std::get<EvidenceJson::Object>(summary["artifacts"].value)[key] = EvidenceJson(evidence_digest(std::string("x")));
}

TEST(PreciseSignalsReplay, StoredSetChecksRefuseEveryEditBeforeTheProjectIsDecoded) {
    struct Row {
        const char* what;
        PreciseStoredSet::Edit edit;
        std::size_t cases = 4;
        bool swap = false;
        std::string expected;
    };
    // Limits an edit to case 0, so the other cases stay as written. f is captured by value because
    // the returned function is stored in a row and outlives this call.
    const auto on_first = [](auto f) {
        return [f](std::uint8_t i, const std::filesystem::path& folder, EvidenceJson::Object& summary) {
            if (i == 0) f(folder, summary);
        };
    };
    // Where each row's set lies (PreciseStoredSet's folder).
    const std::filesystem::path stored_dir = std::filesystem::path(::testing::TempDir()) / "precise-set";
    // The word decode in the first row marks an outcome and is not an error text. Rows that alter
    // the summary leave case.json with a matching digest, so the refusal comes from the rule
    // itself and not from a stale hash. The row with one artifact byte does the reverse: the file
    // changes, its recorded digest does not, and that mismatch is the refusal.
    const std::vector<Row> rows{
        {"untouched: reaches the project decode", nullptr, 4, false, "decode"},
        {"three cases", nullptr, 3, false, std::string(kPreciseCaseSetIncomplete)},
        {"cases out of order", nullptr, 4, true, std::string(kPreciseCaseHashDiffers)},
        {"expected bits",
         on_first([](const auto&, auto& s) { s["expected_current_bits64"] = EvidenceJson(std::uint64_t{1}); }), 4,
         false, std::string(kPreciseCaseExpectedDiffers)},
        {"one artifact byte",
         on_first([](const auto& folder, auto&) { std::ofstream(folder / "galleys.json", std::ios::binary) << "x"; }),
         4, false, std::string(kPreciseArtifactDiffers)},
        {"a key with a parent part", on_first([](const auto& folder, auto& s) {
             // The parent of the case folder is the set's own folder, so the file is real and lies
             // beside the case folders, just where ../x.json leads.
             precise_add_artifact(s, folder.parent_path() / "x.json", "../x.json");
         }),
         4, false, std::string(kPreciseArtifactDiffers)},
        {"a key with a folder part",
         on_first([](const auto& folder, auto& s) { precise_add_artifact(s, folder / "sub" / "file", "sub/file"); }), 4,
         false, std::string(kPreciseArtifactDiffers)},
        {"a deleted artifact",
         on_first([](const auto& folder, auto&) { std::filesystem::remove(folder / "final.bnpatch"); }), 4, false,
         "No such file or directory at path \"" + (stored_dir / "positive" / "final.bnpatch").string() + "\""},
        {"no artifacts", on_first([](const auto&, auto& s) { s.erase("artifacts"); }), 4, false,
         std::string(kPreciseArtifactsMissing)},
        {"a JSON artifact past 16 MiB", on_first([](const auto& folder, auto& s) {
             // 16 MiB plus one byte is 16777217, one over the limit in the message. The digest is
             // brought up to date, so size is the reason for the refusal.
             const std::string big((std::size_t{16} << 20) + 1, ' ');
             std::ofstream(folder / "galleys.json", std::ios::binary | std::ios::trunc) << big;
             std::get<EvidenceJson::Object>(s["artifacts"].value)["galleys.json"] = EvidenceJson(evidence_digest(big));
         }),
         4, false,
         "Larger than its 16777216-byte limit at path \"" + (stored_dir / "positive" / "galleys.json").string() + "\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The destructor removes the folder at the end of each pass, so no row sees another's
        // files.
        PreciseStoredSet set("precise-set");
        set.write(row.edit, row.cases, row.swap);
        const auto checked = check_precise_set(set.dir);
        ASSERT_FALSE(checked);
        if (row.expected == "decode") {
            // Past every check of this table: the stand-in project is refused by its codec.
            const std::string stand_in = "stand-in performance.bnproj";
            // The expected text comes from the codec itself, given the same bytes, so it follows
            // the codec if its messages change.
            const auto decoded = synth::PerformanceProject::decode(PreciseStoredSet::precise_test_span(stand_in));
            ASSERT_FALSE(decoded);
            EXPECT_EQ(checked.error(), error_message(decoded.error()));
        } else {
            EXPECT_EQ(checked.error(), row.expected);
        }
    }
}

TEST(PreciseSignalsReplay, CreateRecordSchemaRateAndCases) {
    // No case folders are written here, just create.json, which the loop overwrites for each row.
    PreciseStoredSet set("precise-create-record");
    // The errors show the order of the checks. Schema and rate come first and share one message,
    // which an array at the top also gets, and 32768.0 is refused although it equals 32768. Then
    // cases must be present and number exactly four. Entries that are plain numbers get past the
    // count, and the first failure is the absent positive/case.json.
    const std::vector<std::pair<std::string, std::string>> rows{
        {R"({"cases":[],"rate":48000,"schema":"orrin-vale.precise-signals-acceptance.v1"})",
         std::string(kPreciseSetSchemaRate)},
        {R"({"cases":[],"rate":32768.0,"schema":"orrin-vale.precise-signals-acceptance.v1"})",
         std::string(kPreciseSetSchemaRate)},
        {R"([1])", std::string(kPreciseSetSchemaRate)},
        {R"({"rate":32768,"schema":"orrin-vale.precise-signals-acceptance.v1"})", std::string(kPreciseCasesMissing)},
        {R"({"cases":[1,2,3,4,5],"rate":32768,"schema":"orrin-vale.precise-signals-acceptance.v1"})",
         std::string(kPreciseCaseSetIncomplete)},
        {R"({"cases":[1,2,3,4],"rate":32768,"schema":"orrin-vale.precise-signals-acceptance.v1"})",
         "No such file or directory at path \"" + (set.dir / "positive" / "case.json").string() + "\""},
    };
    for (const auto& [text, expected] : rows) {
        std::ofstream(set.dir / "create.json", std::ios::binary | std::ios::trunc) << text;
        const auto checked = check_precise_set(set.dir);
        ASSERT_FALSE(checked) << text;
        EXPECT_EQ(checked.error(), expected) << text;
    }
}

}  // namespace
}  // namespace orrin::vale::app
