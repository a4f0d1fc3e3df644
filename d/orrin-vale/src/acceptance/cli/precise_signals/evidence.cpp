/*
 * Checks the recorded evidence of one signal case against the fixture designs and a fixed schedule
 * of frames, notes and phases. check_precise_evidence drives the work: project, summary and design
 * files first, then the packets, then the painted phases. The packets yield a map of note
 * identities, which is handed to the check of each phase, and check_precise_transitions then
 * compares the phases with one another. The first rule that fails ends the run with its text, and
 * later steps lean on what earlier ones proved, so their order matters. On success the caller
 * receives owned copies of two reference packets. The small functions in between supply the note
 * commands, size limits and expected texts that belong to the same schedule.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "orrin/base/files/read.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"
#include "orrin/vale/acceptance/precise_evidence_readers.hpp"
#include "orrin/vale/acceptance/precise_fixture.hpp"

namespace orrin::vale::app {

namespace {

// Makes an owned string of a constant, as the failure type here is std::string.
std::string precise_text(std::string_view text) { return std::string(text); }

// A missing key or a value that evidence_unsigned refuses gives false, just like a different
// number, so callers cannot tell these apart.
bool precise_unsigned_is(const json::Value& object, std::string_view key, std::uint64_t expected) {
    const auto value = evidence_unsigned(object, key);
    return value && *value == expected;
}

bool precise_string_is(const json::Value& object, std::string_view key, std::string_view expected) {
    const std::optional<json::Value> member = evidence_member(object, key);
    return member && member->is_string() && member->string() == expected;
}

// Four finite numbers: min x, min y, max x, max y.
Result<std::array<double, 4>, std::string> precise_galley_box(const json::Value& value) {
    // Whatever reason evidence_array gives is replaced by the coordinates text, so a wrong length
    // and a bad number report alike.
    auto elements = evidence_array(value, 4);
    if (!elements) return fail(precise_text(kPreciseGalleyCoordinates));
    std::array<double, 4> box{};
    for (std::size_t i = 0; i < 4; ++i) {
        const json::Value& element = (*elements)[i];
        if (!element.is_number() || !std::isfinite(element.number())) {
            return fail(precise_text(kPreciseGalleyCoordinates));
        }
        box[i] = element.number();
    }
    return box;
}

// The comparison is strict, so a box of zero width or height is accepted: 10, 10, 10, 20 is not
// inverted, while 11, 10, 10, 20 is.
bool precise_box_inverted(const std::array<double, 4>& box) { return box[0] > box[2] || box[1] > box[3]; }

// Parses a copy of the raw text, so the result does not depend on the lifetime of the document
// that value came from. The references returned to the caller need this, since the galley document
// is local to check_precise_evidence.
Result<json::Document, std::string> precise_owned_copy(const json::Value& value) {
    auto document = json::Document::parse(std::string(value.raw()));
    if (!document) return fail(document.error().message());
    return std::move(*document);
}

// The frame of a phase's `latest`.
Result<std::uint64_t, std::string> precise_phase_frame(const json::Value& phase) {
    const std::optional<json::Value> latest = evidence_member(phase, "latest");
    if (!latest) return fail(precise_text(kEvidenceUnsignedMissing));
    return evidence_unsigned(*latest, "frame");
}

Result<PreciseLiveSource, std::string> precise_phase_source(const json::Value& phase, std::uint8_t case_index) {
    const std::optional<json::Value> latest = evidence_member(phase, "latest");
    if (!latest) return fail(precise_text(kNoLiveSource));
    return precise_milestone_live_source(*latest, case_index);
}

// Turns a condition into a Status so that ORRIN_TRY can leave check_precise_transitions at the
// first rule that does not hold. These rules share one text.
Status<std::string> precise_transition(bool holds) {
    if (!holds) return fail(precise_text(kPreciseTransitionDiffers));
    return {};
}

// Compares whole packets, frame and token included, by a linear search; being the same note is not
// enough to match.
bool precise_in_packets(const json::Value& packet, std::span<const json::Value> packets) {
    for (const json::Value& stored : packets) {
        if (evidence_equal(stored, packet)) return true;
    }
    return false;
}

}  // namespace

// Note expected in each phase: index 6 gives 2, indexes 7 and 8 give 3, and the rest give 1. For
// the closed phase the number is not used, as check_precise_phase returns before it compares
// notes.
std::uint64_t precise_phase_note_id(std::size_t phase_index) noexcept {
    if (phase_index == 6) return 2;
    if (phase_index == 7 || phase_index == 8) return 3;
    return 1;
}

// Key and velocity are fixed, so only the id tells one start from another. The note goes to track
// 0, the track from which precise_take_notes collects starts.
synth::EngineCommand precise_note_start(std::uint64_t note_id) {
    const synth::NoteStart start{note_id, kPreciseKey, 0.0f, kPreciseVelocity, {}};
    return synth::command::Note{0, synth::NoteCommand{synth::IdentifiedEvent{synth::identified::On{start}}}};
}

// One command per track in ascending order, the order in which check_precise_project expects the
// stops in the take.
std::vector<synth::EngineCommand> precise_release_commands() {
    std::vector<synth::EngineCommand> commands;
    for (std::uint8_t track = 0; track < kPreciseTracks; ++track) {
        commands.emplace_back(synth::command::Note{track, synth::NoteCommand{synth::note_command::AllSoundOff{}}});
    }
    return commands;
}

// The suffix picks the size limit. Names with any other ending, .bnpatch among them, get the JSON
// limit, which is also the one check_precise_evidence passes for the design files.
std::size_t precise_artifact_cap(std::string_view name) noexcept {
    if (name.ends_with(".bnproj")) return kPreciseProjectCap;
    if (name.ends_with(".f32le")) return kPrecisePcmCap;
    return kPreciseJsonCap;
}

Result<std::string, std::string> read_precise_file(const std::filesystem::path& path, std::size_t cap) {
    auto bytes = files::read_limited(path, cap);
    if (bytes) return std::move(*bytes);
    return fail(service::artifact_read_text(path, bytes.error(), cap));
}

// Accepts a single path component. A slash or ".." could lead out of the folder the name is joined
// to, and a NUL would end the path early in calls that take C strings.
bool precise_plain_file_name(std::string_view name) noexcept {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Apart from the expected text, which follows the case, the values are the same for all cases.
// That text is compared as a string, so 0.50 does not match 0.5.
Status<std::string> check_precise_source_window(const json::Value& summary, std::uint8_t case_index) {
    const bool holds = precise_unsigned_is(summary, "rate", kPreciseRate) &&
                       precise_unsigned_is(summary, "frames", kPreciseFrames) &&
                       precise_unsigned_is(summary, "activation_change_frame", kPreciseActivationFrame) &&
                       precise_unsigned_is(summary, "generation_change_frame", kPreciseGenerationFrame) &&
                       precise_unsigned_is(summary, "stop_frame", kPreciseStopFrame) &&
                       precise_string_is(summary, "expected_text", float_text(precise_expected_value(case_index))) &&
                       precise_unsigned_is(summary, "graph_changes", 1);
    if (!holds) return fail(precise_text(kPreciseSourceWindowDiffers));
    return {};
}

// Tells two failures apart: "artifacts" absent or not an object, and an object whose names
// evidence_object does not accept.
Status<std::string> check_precise_inventory(const json::Value& summary) {
    const std::optional<json::Value> artifacts = evidence_member(summary, "artifacts");
    if (!artifacts || !artifacts->is_object()) return fail(precise_text(kPreciseInventoryMissing));
    static constexpr std::array<std::string_view, 7> kNames{
        kPreciseCaseFiles[0], kPreciseCaseFiles[1], kPreciseCaseFiles[2], kPreciseCaseFiles[3],
        kPreciseCaseFiles[4], kPreciseCaseFiles[5], kPreciseCaseFiles[6]};
    if (!evidence_object(*artifacts, kNames)) return fail(precise_text(kPreciseInventoryDiffers));
    return {};
}

// Maps each pair of generation and note id to the first live source seen with it. Packets must be
// in recorded order, as the clock check compares neighbours.
Result<PreciseMilestones, std::string> precise_identity_milestones(std::span<const json::Value> packets,
                                                                   std::uint8_t case_index) {
    PreciseMilestones milestones;
    std::optional<std::uint64_t> previous_frame;
    for (const json::Value& packet : packets) {
        ORRIN_ASSIGN_OR_RETURN(const PrecisePacketEvidence evidence, precise_packet_milestone(packet, case_index));
        // The frame is read from whichever alternative is held, so packets without a live source
        // take part in the clock check too.
        const std::uint64_t frame = std::visit([](const auto& e) { return e.frame; }, evidence);
        // Equal frames are allowed: 100, 100, 200 passes, while 100, 200, 150 fails at the third
        // packet.
        if (previous_frame && frame < *previous_frame) return fail(precise_text(kPreciseClockBackwards));
        previous_frame = frame;
        const auto* source = std::get_if<PreciseLiveSource>(&evidence);
        if (source == nullptr) continue;
        // try_emplace leaves an existing entry alone, so later packets are held against the first
        // one. The same pair with another identity means the note changed under its id.
        const auto [at, inserted] = milestones.try_emplace({source->generation, source->note_id}, *source);
        if (!inserted && !at->second.same_note(*source)) return fail(precise_text(kPreciseIdentityChanged));
    }
    const auto first = milestones.find({0, 1});
    const auto second = milestones.find({0, 2});
    // Exactly three pairs are required, two of them notes 1 and 2 of generation 0, which leaves
    // room for one more. The tests against end() come before the comparison because it
    // dereferences both iterators.
    if (milestones.size() != 3 || first == milestones.end() || second == milestones.end() ||
        first->second.same_note(second->second)) {
        return fail(precise_text(kPreciseMilestonesIncomplete));
    }
    return milestones;
}

Status<std::string> check_precise_galleys(const json::Value& galleys) {
    if (!galleys.is_array()) return fail(precise_text(kEvidenceArrayMissing));
    for (const json::Value galley : galleys.elements()) {
        // Has to come before the find() calls below, which dereference their result without a test
        // and so need all four keys to be present.
        ORRIN_TRY(evidence_object(galley, {"text", "rect", "clip", "fully_visible"}));
        if (!galley.find("text")->is_string()) return fail(precise_text(kPreciseGalleyTextMissing));
        ORRIN_ASSIGN_OR_RETURN(const auto rect, precise_galley_box(*galley.find("rect")));
        ORRIN_ASSIGN_OR_RETURN(const auto clip, precise_galley_box(*galley.find("clip")));
        if (precise_box_inverted(rect) || precise_box_inverted(clip)) {
            return fail(precise_text(kPreciseGalleyInverted));
        }
        // Fully visible means inside both the screen and the clip, with touching edges allowed.
        // For a rect 10, 10, 50, 20 and a clip 0, 0, 40, 100 the right edge 50 passes 40, so the
        // result is false.
        const bool visible = rect[0] >= 0.0 && rect[1] >= 0.0 && rect[2] <= kPreciseScreenWidth &&
                             rect[3] <= kPreciseScreenHeight && rect[0] >= clip[0] && rect[1] >= clip[1] &&
                             rect[2] <= clip[2] && rect[3] <= clip[3];
        // The stored flag must agree in both directions: a clipped text marked visible fails, and
        // so does a visible text marked clipped.
        const json::Value flag = *galley.find("fully_visible");
        if (!flag.is_boolean() || flag.boolean() != visible) return fail(precise_text(kPreciseGalleyClipFlag));
    }
    return {};
}

// Needs the whole text to match in one galley. It goes by the stored flag alone, which
// check_precise_galleys has already held against the boxes by the time check_precise_phase gets
// here.
bool phase_galley_visible(const json::Value& galleys, std::string_view text) {
    if (!galleys.is_array()) return false;
    for (const json::Value galley : galleys.elements()) {
        const std::optional<json::Value> visible = evidence_member(galley, "fully_visible");
        if (visible && visible->is_boolean() && visible->boolean() && precise_string_is(galley, "text", text)) {
            return true;
        }
    }
    return false;
}

// Compared as a whole string with the stored query, so spacing and the middle dots (U+00B7) count
// as much as the parameter name.
std::string expected_precise_query(std::uint8_t case_index) {
    return "track 0 \u00b7 Newest \u00b7 parameter(1, " + std::string(precise_parameter_name(case_index)) + ")";
}

// Checks one phase on its own; relations between phases belong to check_precise_transitions.
// phase_index must be a valid index into kPrecisePhases and case_index one into kPreciseCaseTable,
// as neither is tested here. The milestones must come from the same packets, since a phase has to
// agree with both.
Status<std::string> check_precise_phase(const json::Value& phase, std::size_t phase_index, std::uint8_t case_index,
                                        std::span<const json::Value> packets, const PreciseMilestones& milestones,
                                        std::string_view initial_sha256, std::string_view final_sha256) {
    ORRIN_TRY(evidence_object(
        phase, {"phase", "stream", "token", "query", "status", "design_sha256", "latest", "history", "galleys"}));
    // Both numbers are read here but their failures are raised only after the name test, so a
    // phase in the wrong position is reported as that first.
    const auto stream = evidence_unsigned(phase, "stream");
    const auto token = evidence_unsigned(phase, "token");
    if (!precise_string_is(phase, "phase", kPrecisePhases[phase_index])) {
        return fail(precise_text(kPrecisePhaseIdentityDiffers));
    }
    ORRIN_TRY(stream);
    ORRIN_TRY(token);
    if (*stream != 1 || *token == 0) return fail(precise_text(kPrecisePhaseIdentityDiffers));
    const json::Value history = *phase.find("history");
    const json::Value galleys = *phase.find("galleys");
    if (!history.is_array()) return fail(precise_text(kPrecisePhaseHistoryMissing));
    if (!galleys.is_array()) return fail(precise_text(kPrecisePhaseGalleysMissing));
    ORRIN_TRY(check_precise_galleys(galleys));
    const json::Value latest = *phase.find("latest");
    // A closed phase must have dropped everything: no query, design, latest packet, history or
    // galleys. It returns here because the rules below need a live source. Its stream and token
    // were still checked above.
    if (kPrecisePhases[phase_index] == "closed") {
        const bool closed = precise_string_is(phase, "query", "None") && precise_string_is(phase, "status", "Off") &&
                            phase.find("design_sha256")->is_null() && latest.is_null() && history.size() == 0 &&
                            galleys.size() == 0;
        if (!closed) return fail(precise_text(kPreciseClosedRetained));
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(const PreciseLiveSource source, precise_milestone_live_source(latest, case_index));
    const auto milestone = milestones.find({source.generation, source.note_id});
    // Generation 0 ran the initial design, and any other generation is held to the final one.
    const std::string_view design = source.generation == 0 ? initial_sha256 : final_sha256;
    std::optional<json::Value> last;
    // Walks to the last element. An empty history leaves this empty, which fails the match below.
    for (const json::Value entry : history.elements()) last = entry;
    // The order of the terms matters: last and milestone are tested before they are dereferenced.
    // The latest packet must close the history and also occur among the saved packets, which ties
    // the painted phase to the packet file.
    const bool matches = precise_string_is(phase, "status", "Live") &&
                         precise_string_is(phase, "query", expected_precise_query(case_index)) &&
                         *token == source.token && last && precise_string_is(phase, "design_sha256", design) &&
                         milestone != milestones.end() && milestone->second.same_note(source) &&
                         evidence_equal(*last, latest) && precise_in_packets(latest, packets);
    if (!matches) return fail(precise_text(kPrecisePhaseMismatch));
    // Starting from 0 lets any first frame pass. With a latest frame of 200, a history of 100,
    // 200, 200 is accepted, while 150, 100, 200 fails at its second entry.
    std::uint64_t previous_frame = 0;
    for (const json::Value entry : history.elements()) {
        ORRIN_ASSIGN_OR_RETURN(const PreciseLiveSource held, precise_milestone_live_source(entry, case_index));
        // Each held entry must belong to the same note and token as the latest packet, so a
        // history that kept entries from an earlier note or request is refused.
        if (!held.same_note(source) || held.token != source.token || !precise_in_packets(entry, packets) ||
            held.frame < previous_frame || held.frame > source.frame) {
            return fail(precise_text(kPrecisePhaseHistoryMixed));
        }
        previous_frame = held.frame;
    }
    if (source.note_id != precise_phase_note_id(phase_index)) return fail(precise_text(kPrecisePhaseOtherNote));
    // In this phase packets were collected while nothing was painted, so any galley is a failure
    // and the text checks below do not apply.
    if (kPrecisePhases[phase_index] == "collected_while_frozen") {
        if (galleys.size() != 0) return fail(precise_text(kPreciseCollectionPainted));
        return {};
    }
    // The effective value and the source label must be visible in all painted phases; the
    // processor input text is demanded only of cases whose table entry has an adapter. The label
    // is matched as a prefix, so more text may follow it.
    const bool painted =
        phase_galley_visible(galleys, precise_effective_text(case_index)) &&
        (!kPreciseCaseTable[case_index].adapter || phase_galley_visible(galleys, "Processor input 1")) &&
        visible_galley_with_prefix(
            galleys, precise_source_label(static_cast<std::uint8_t>(source.slot), source.note_id, source.activation));
    if (!painted) return fail(precise_text(kPreciseGalleyNotVisible));
    // Hover is the one phase that must also show the bits of the value.
    if (kPrecisePhases[phase_index] == "hover" && !visible_galley_with_bits(galleys, case_index)) {
        return fail(precise_text(kPreciseHoverMissing));
    }
    return {};
}

// Compares the phases with one another by index, so they must be in the order of kPrecisePhases.
// It takes for granted that check_precise_phase has accepted each of them.
Result<PreciseReferences, std::string> check_precise_transitions(const json::Value& summary,
                                                                 std::span<const json::Value> phases,
                                                                 std::uint8_t case_index) {
    // Comes first because the code below indexes phases up to 8 without further tests.
    if (phases.size() != kPrecisePhases.size()) return fail(precise_text(kEvidenceArrayLength));
    const auto latest_of = [&](std::size_t i) { return evidence_member(phases[i], "latest"); };
    const auto equal_latest = [&](const json::Value& stored, std::string_view key, std::size_t i) {
        const std::optional<json::Value> a = evidence_member(stored, key);
        const std::optional<json::Value> b = latest_of(i);
        return a && b && evidence_equal(*a, *b);
    };
    // Ties the two packets named in the summary to phases 0 and 7. It also proves that both phases
    // have a "latest", on which the unchecked dereferences at the end rely.
    ORRIN_TRY(
        precise_transition(equal_latest(summary, "actual_first", 0) && equal_latest(summary, "actual_changed", 7)));
    // Only entries 0, 3, 5 and 8 are filled and read; the others stay zero.
    std::array<std::uint64_t, 9> frames{};
    for (const std::size_t i : {0u, 3u, 5u, 8u}) {
        ORRIN_ASSIGN_OR_RETURN(frames[i], precise_phase_frame(phases[i]));
    }
    ORRIN_TRY(precise_transition(frames[0] == 0));
    // Phases 1 and 2 must repeat the latest packet and history of phase 0 exactly, so no new
    // packet may appear in either.
    for (const std::size_t i : {1u, 2u}) {
        ORRIN_TRY(precise_transition(evidence_members_equal(phases[i], phases[0], "latest") &&
                                     evidence_members_equal(phases[i], phases[0], "history")));
    }
    // The arguments of subspan are offset and count, so this takes phases 1 to 4 and holds them
    // against phase 0.
    ORRIN_TRY(precise_transition(!galley_token_differs(phases.subspan(1, 4), phases[0])));
    // Equal frames are not enough here: the source has to move on from phase 0 to 3 and again from
    // 3 to 5.
    ORRIN_TRY(precise_transition(frames[3] > frames[0] && frames[5] > frames[3]));
    // From phase 5 to 6 the observation itself stays as it was, with query and stream unchanged,
    // while the note must differ. Together with the same_note test below, this shows that the
    // change came from a new note and not from a new request.
    ORRIN_TRY(precise_transition(!galley_token_differs(phases.subspan(6, 1), phases[5]) &&
                                 evidence_members_equal(phases[5], phases[6], "query") &&
                                 evidence_members_equal(phases[5], phases[6], "stream")));
    ORRIN_ASSIGN_OR_RETURN(const PreciseLiveSource reopened, precise_phase_source(phases[5], case_index));
    ORRIN_ASSIGN_OR_RETURN(const PreciseLiveSource activated, precise_phase_source(phases[6], case_index));
    ORRIN_TRY(precise_transition(!reopened.same_note(activated)));
    // The reverse case: the token has to change between phases 0 and 5, and again between 6 and 7.
    ORRIN_TRY(precise_transition(galley_token_differs(phases.subspan(5, 1), phases[0]) &&
                                 galley_token_differs(phases.subspan(7, 1), phases[6])));
    // The summary's held frame must be the frame of phase 8 exactly, and that frame must also fall
    // in the allowed window.
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t held_frame, evidence_unsigned(summary, "held_source_frame"));
    ORRIN_TRY(precise_transition(precise_held_in_window(frames[8]) && held_frame == frames[8]));
    ORRIN_ASSIGN_OR_RETURN(const PreciseLiveSource held, precise_phase_source(phases[8], case_index));
    ORRIN_ASSIGN_OR_RETURN(const PreciseLiveSource changed, precise_phase_source(phases[7], case_index));
    // Phase 8 may show a different frame from phase 7 but must still show the same note.
    ORRIN_TRY(precise_transition(held.same_note(changed)));
    ORRIN_ASSIGN_OR_RETURN(json::Document first, precise_owned_copy(*latest_of(0)));
    ORRIN_ASSIGN_OR_RETURN(json::Document changed_copy, precise_owned_copy(*latest_of(7)));
    return PreciseReferences{std::move(first), std::move(changed_copy)};
}

// Both ends belong to the window.
bool precise_held_in_window(std::uint64_t frame) noexcept {
    return frame >= kPreciseHeldFirst && frame <= kPreciseHeldLast;
}

// The final design must have the expected text and the revision must have risen by exactly one: a
// recorded revision of 4 requires 5. A higher number means further edits, even if they ended in
// the same text.
Status<std::string> check_authored_once(std::string_view final_text, std::string_view expected_text,
                                        std::uint64_t revision, std::uint64_t recorded_revision) {
    if (final_text != expected_text || revision != recorded_revision + 1)
        return fail(precise_text(kPreciseAuthoredMore));
    return {};
}

}  // namespace orrin::vale::app

namespace orrin::vale::app {

namespace {

// The text from this function serves as reference for design files, project designs and digests
// alike, so they are all compared in one form.
Result<std::string, std::string> evidence_patch_text(const synth::Patch& patch) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, synth::validated_patch_to_json(patch), error_message);
    return text;
}

// Gathers the elements in array order so that they can be passed on as a span and walked more than
// once.
std::vector<json::Value> evidence_elements(const json::Value& array) {
    std::vector<json::Value> out;
    for (const json::Value element : array.elements()) out.push_back(element);
    return out;
}

// The patch JSON of a modular scene track's design; none for another instrument.
std::optional<Result<std::string, std::string>> modular_track_text(const synth::SceneTrack& track) {
    // The outer optional says whether the track is modular, the inner Result whether its design
    // could be written. check_precise_designs reports the first as missing and passes the second
    // on.
    const auto* modular = std::get_if<synth::ModularInstrumentSpec>(&track.instrument.settings);
    if (!modular) return std::nullopt;
    return evidence_patch_text(modular->program->document);
}

// Every track of `scene` modular with the design `text`; `missing` / `differs` otherwise.
Status<std::string> check_precise_designs(const synth::SavedScene& scene, std::string_view text,
                                          std::string_view missing, std::string_view differs) {
    // A scene without tracks would pass this loop, so check_precise_project compares the number of
    // tracks with kPreciseTracks before both calls.
    for (const synth::SceneTrack& track : scene.description.tracks) {
        auto design = modular_track_text(track);
        if (!design) return fail(precise_text(missing));
        ORRIN_ASSIGN_OR_RETURN(const std::string stored, std::move(*design));
        if (stored != text) return fail(precise_text(differs));
    }
    return {};
}

// The identified note starts on track 0 as (frame, note id, pitch), and the
// sound-off stops as (frame, track), in take order.
struct PreciseTakeNotes {
    std::vector<std::array<std::uint64_t, 3>> starts;
    std::vector<std::array<std::uint64_t, 2>> stops;
};

// Starts on other tracks and other kinds of note command are skipped, while stops are kept from
// any track, with the track number recorded for the comparison.
PreciseTakeNotes precise_take_notes(const synth::Take& take) {
    PreciseTakeNotes notes;
    for (const synth::RecordedCommand& recorded : take.commands()) {
        const auto* note = std::get_if<synth::command::Note>(&recorded.command);
        if (!note) continue;
        if (std::holds_alternative<synth::note_command::AllSoundOff>(note->command)) {
            notes.stops.push_back({recorded.frame, note->track});
            continue;
        }
        const auto* event = std::get_if<synth::IdentifiedEvent>(&note->command);
        const auto* on = event ? std::get_if<synth::identified::On>(event) : nullptr;
        if (on && note->track == 0) notes.starts.push_back({recorded.frame, on->start.id, on->start.pitch});
    }
    return notes;
}

}  // namespace

// Rebuilds the expected take from the fixture and the schedule constants and compares the project
// with it. The scene must hold the initial design on each track, and the single replacement must
// bring in the final one.
Status<std::string> check_precise_project(const synth::PerformanceProject& project, std::uint8_t case_index) {
    ORRIN_ASSIGN_OR_RETURN(const std::string initial_text, evidence_patch_text(precise_fixture_design(case_index)));
    const synth::TakeMetadata& take = project.take().metadata();
    // An end before the start is refused before the subtraction, as an unsigned difference would
    // wrap to a huge length.
    if (project.scene().sample_rate != kPreciseRate || project.scene().description.tracks.size() != kPreciseTracks ||
        take.end_frame < take.start_frame || take.end_frame - take.start_frame != kPreciseFrames) {
        return fail(precise_text(kPreciseProjectShape));
    }
    ORRIN_TRY(check_precise_designs(project.scene(), initial_text, kPreciseProjectSourceMissing,
                                    kPreciseProjectInitialDiffers));

    const PreciseTakeNotes notes = precise_take_notes(project.take());
    std::vector<std::array<std::uint64_t, 3>> starts;
    for (const PreciseNoteStart& start : kPreciseNoteStarts)
        starts.push_back({start.frame, start.note_id, kPreciseKey});
    std::vector<std::array<std::uint64_t, 2>> stops;
    for (std::uint64_t track = 0; track < kPreciseTracks; ++track) stops.push_back({kPreciseStopFrame, track});
    // The lists are compared whole, so a missing, extra, moved or reordered event fails as surely
    // as a wrong pitch.
    if (notes.starts != starts || notes.stops != stops) return fail(precise_text(kPreciseProjectNotesDiffer));

    const synth::ReplacementBinding* binding = project.replacements();
    if (binding == nullptr) return fail(precise_text(kPreciseProjectReplacementMissing));
    // The replacement must name exactly these tracks, in this order.
    const std::vector<std::uint8_t> replaced_tracks{0, 1, 2};
    // Stays null unless there is exactly one entry, so none and several both end in the boundary
    // failure below.
    const synth::ReplacementEntry* entry = binding->entries.size() == 1 ? &binding->entries.front() : nullptr;
    // The source that holds the designs, through a wrapper: a scene source (a
    // new compiled design, as the recorder stores a quality change) or a
    // modular one; an effects source holds none.
    const synth::ReplacementSource* source = entry && entry->program ? &entry->program->track_source() : nullptr;
    // The order of these tests keeps the pointers valid: source is non-null whenever the entry and
    // its program are, and its scene is tested before the tracks are counted.
    if (!entry || entry->frame != kPreciseGenerationFrame || !entry->program ||
        !std::ranges::equal(entry->program->tracks(), replaced_tracks) || source->scene() == nullptr ||
        source->scene()->description.tracks.size() != kPreciseTracks) {
        return fail(precise_text(kPreciseProjectBoundaryDiffers));
    }
    ORRIN_ASSIGN_OR_RETURN(const std::string final_text, evidence_patch_text(precise_final_design(case_index)));
    return check_precise_designs(*source->scene(), final_text, kPreciseReplacementSourceMissing,
                                 kPreciseReplacementDesignDiffers);
}

// Runs the checks from the recorded project outwards to the painted text. The JSON documents stay
// in scope until the end because the packets and phases taken from them are used throughout.
Result<PreciseReferences, std::string> check_precise_evidence(const std::filesystem::path& case_folder,
                                                              std::uint8_t case_index, const json::Value& summary,
                                                              const synth::PerformanceProject& project) {
    ORRIN_TRY(check_precise_project(project, case_index));
    ORRIN_TRY(check_precise_source_window(summary, case_index));
    ORRIN_TRY(check_precise_inventory(summary));
    ORRIN_ASSIGN_OR_RETURN(const std::string initial_text, evidence_patch_text(precise_fixture_design(case_index)));
    ORRIN_ASSIGN_OR_RETURN(const std::string final_text, evidence_patch_text(precise_final_design(case_index)));
    ORRIN_ASSIGN_OR_RETURN(const std::string initial_file,
                           read_precise_file(case_folder / "initial.bnpatch", kPreciseJsonCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string final_file,
                           read_precise_file(case_folder / "final.bnpatch", kPreciseJsonCap));
    // The files must equal the generated text byte for byte, so even a change of whitespace fails.
    // From here on the generated text can stand for the files, and the digests below are taken
    // from it.
    if (initial_file != initial_text || final_file != final_text) {
        return fail(precise_text(kPreciseDesignArtifactsDiffer));
    }

    ORRIN_ASSIGN_OR_RETURN(const json::Document packet_doc, read_json_file(case_folder / "packets-precise.json"));
    // Proves the keys are there before find("packets") is dereferenced further down.
    ORRIN_TRY(evidence_object(
        packet_doc.root(), {"schema", "current_representation", "authored_and_processor_representation", "packets"}));
    const json::Value packet_root = packet_doc.root();
    if (!precise_string_is(packet_root, "schema", kPrecisePacketSchema) ||
        !precise_string_is(packet_root, "current_representation", kPreciseCurrentRepresentation) ||
        !precise_string_is(packet_root, "authored_and_processor_representation", kPreciseAuthoredRepresentation)) {
        return fail(precise_text(kPrecisePacketProtocolDiffers));
    }
    const json::Value packet_array = *packet_root.find("packets");
    if (!packet_array.is_array()) return fail(precise_text(kPrecisePacketsMissing));
    const std::vector<json::Value> packets = evidence_elements(packet_array);
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t counted, evidence_unsigned(summary, "packets"));
    // The summary's count and the array must agree, and an empty recording is refused even when
    // the count says 0.
    if (packets.empty() || counted != packets.size()) return fail(precise_text(kPrecisePacketCountDiffers));
    ORRIN_ASSIGN_OR_RETURN(const PreciseMilestones milestones, precise_identity_milestones(packets, case_index));

    ORRIN_ASSIGN_OR_RETURN(const json::Document galley_doc, read_json_file(case_folder / "galleys.json"));
    ORRIN_TRY(evidence_object(galley_doc.root(), {"schema", "phases"}));
    if (!precise_string_is(galley_doc.root(), "schema", kPreciseGalleySchema)) {
        return fail(precise_text(kPreciseGalleyProtocolDiffers));
    }
    // Demanding the exact length keeps the loop index below within kPrecisePhases, which
    // check_precise_phase reads without a test.
    ORRIN_ASSIGN_OR_RETURN(const std::vector<json::Value> phases,
                           evidence_array(*galley_doc.root().find("phases"), kPrecisePhases.size()));
    const std::string initial_sha = evidence_digest(initial_text);
    const std::string final_sha = evidence_digest(final_text);
    for (std::size_t i = 0; i < phases.size(); ++i) {
        ORRIN_TRY(check_precise_phase(phases[i], i, case_index, packets, milestones, initial_sha, final_sha));
    }
    // Runs last, since comparing phases makes sense only once each has passed by itself. Its
    // result carries the latest packets of phases 0 and 7.
    return check_precise_transitions(summary, phases, case_index);
}

}  // namespace orrin::vale::app
