/*
 * Creates a set of precise signal cases and later replays it against what was stored. Creation
 * captures each table case into its own folder, then writes a record holding each summary and the
 * digest of its case.json. Replay first runs check_precise_set over the whole set, which yields
 * one set of reference packets per case, and only then drives each saved performance through the
 * watch panel. The table order links the two halves: the position of an entry in the record is its
 * case index. Inner functions fail with plain strings, which the two entry points box.
 */
#include <algorithm>
#include <cstdio>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"
#include "orrin/vale/acceptance/precise_evidence_readers.hpp"
#include "orrin/vale/acceptance/precise_probes.hpp"
#include "orrin/vale/acceptance/saved_replay_observer.hpp"

namespace orrin::vale::app {

namespace {

constexpr std::string_view kPreciseCreateDriver =
    "production headless harness with the GUI toolkit's native pointer and keyboard input";

// Both records carry this object, and its values are fixed at false: it lists what a run does not
// claim to cover.
EvidenceJson precise_scope_object() {
    EvidenceJson::Object scope;
    for (const char* key : {"mapped_x11", "physical_device", "plugin_watch", "subjective_listening"}) {
        scope[key] = EvidenceJson(false);
    }
    return scope;
}

// Passed to the macros ending in _WITH, which use it to turn a string error into the error type
// the entry points return.
service::BoxedError precise_boxed(std::string text) { return service::BoxedError::text(std::move(text)); }

}  // namespace

// Runs no checks. The true flags are literals, so a caller has to finish the checks they speak of
// before asking for a summary. case_index must lie inside the table, since it is used unchecked.
EvidenceJson precise_case_summary(std::uint8_t case_index, EvidenceJson actual_first, EvidenceJson actual_changed,
                                  EvidenceJson::Object artifacts, std::uint64_t held_source_frame,
                                  std::uint64_t packets) {
    const PreciseCase& c = kPreciseCaseTable[case_index];
    EvidenceJson::Object o;
    o["activation_change_frame"] = EvidenceJson(kPreciseActivationFrame);
    o["activation_transition_keeps_query_stream_token"] = EvidenceJson(true);
    o["actual_changed"] = EvidenceJson(std::move(actual_changed));
    o["actual_first"] = EvidenceJson(std::move(actual_first));
    o["actual_widgets"] = EvidenceJson(true);
    o["adapter_snapshot_present"] = EvidenceJson(c.adapter);
    o["artifacts"] = EvidenceJson(std::move(artifacts));
    o["case"] = EvidenceJson(std::string(c.name));
    o["exact_effective_text_fully_painted"] = EvidenceJson(true);
    o["exact_persisted_replay_pcm"] = EvidenceJson(true);
    o["exact_unobserved_reference_pcm"] = EvidenceJson(true);
    o["expected_current_bits64"] = EvidenceJson(c.expected_bits64);
    o["expected_text"] = EvidenceJson(std::string(c.expected_text));
    o["frames"] = EvidenceJson(kPreciseFrames);
    o["freeze_preserves_collection"] = EvidenceJson(true);
    o["full_precision_hover_painted"] = EvidenceJson(true);
    o["generation_change_frame"] = EvidenceJson(kPreciseGenerationFrame);
    o["graph_changes"] = EvidenceJson(std::uint64_t{1});
    o["held_source_frame"] = EvidenceJson(held_source_frame);
    o["new_activation_clears_history"] = EvidenceJson(true);
    o["new_generation_clears_history_and_freeze"] = EvidenceJson(true);
    o["new_generation_held_through_stop_frame"] = EvidenceJson(true);
    o["no_claim_all_internal_processor_fields_are_binary64"] = EvidenceJson(true);
    o["packets"] = EvidenceJson(packets);
    o["parameter_semantics"] = EvidenceJson(std::string(kPreciseParameterSemantics));
    o["rate"] = EvidenceJson(std::uint64_t{kPreciseRate});
    o["schema"] = EvidenceJson(std::string(kPreciseSetSchema));
    o["stop_frame"] = EvidenceJson(kPreciseStopFrame);
    o["watch_freeze_close_do_not_author"] = EvidenceJson(true);
    return o;
}

AcceptanceStatus precise_signals_acceptance_create(const std::filesystem::path& dir) {
    ORRIN_TRY(make_acceptance_folder(dir));
    EvidenceJson::Array cases;
    // Table order becomes the order of the "cases" array, and check_precise_set later matches
    // entries by position, not by searching for a name.
    for (std::uint8_t i = 0; i < kPreciseCaseTable.size(); ++i) {
        const std::filesystem::path folder = dir / std::string(kPreciseCaseTable[i].name);
        ORRIN_TRY(make_acceptance_folder(folder));
        ORRIN_ASSIGN_OR_RETURN_WITH(EvidenceJson summary, capture_precise_case(folder, i), precise_boxed);
        // Reads case.json back from disk, so the digest covers the stored bytes rather than the
        // summary in memory. The capture before it must therefore have left that file in the
        // folder.
        ORRIN_ASSIGN_OR_RETURN_WITH(const std::string bytes, read_precise_file(folder / "case.json", kPreciseJsonCap),
                                    precise_boxed);
        EvidenceJson::Object entry;
        entry["case"] = EvidenceJson(std::string(kPreciseCaseTable[i].name));
        entry["case_sha256"] = EvidenceJson(evidence_digest(bytes));
        // The summary is stored here as well as in case.json; check_stored_precise_case later
        // requires the two to be equal.
        entry["result"] = std::move(summary);
        cases.emplace_back(std::move(entry));
    }
    EvidenceJson::Object top;
    top["cases"] = EvidenceJson(std::move(cases));
    top["driver"] = EvidenceJson(std::string(kPreciseCreateDriver));
    top["legacy_fixture_current_bits_remains_binary32"] = EvidenceJson(true);
    top["rate"] = EvidenceJson(std::uint64_t{kPreciseRate});
    top["schema"] = EvidenceJson(std::string(kPreciseSetSchema));
    top["scope"] = precise_scope_object();
    const EvidenceJson create(std::move(top));
    // Saved before anything is printed, so the line on standard output appears only when the
    // record was written.
    ORRIN_TRY_WITH(write_json_artifact(dir, out::kCreateRecord, create), precise_boxed);
    json::Writer writer(json::Layout::Compact);
    write_evidence_json(writer, create);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string line, std::move(writer).finish(),
                                [](const json::Error& e) { return precise_boxed(e.message()); });
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return {};
}

namespace {

std::string precise_set_text(std::string_view text) { return std::string(text); }

// A missing member, one that is not a string and a different text all give false, so callers need
// no separate test for each.
bool precise_set_string(const json::Value& object, std::string_view key, std::string_view expected) {
    const std::optional<json::Value> member = evidence_member(object, key);
    return member && member->is_string() && member->string() == expected;
}

// Every artifact under a plain name, no larger than its kind's cap, equal to its digest.
Status<std::string> check_precise_artifacts(const std::filesystem::path& folder, const json::Value& summary) {
    // The summary passed in has already been matched to the create record, so the digests read
    // here are the ones fixed at creation.
    const std::optional<json::Value> artifacts = evidence_member(summary, "artifacts");
    if (!artifacts || !artifacts->is_object()) return fail(precise_set_text(kPreciseArtifactsMissing));
    for (const json::Member member : artifacts->members()) {
        // Refused before the name is joined to any path.
        if (!precise_plain_file_name(member.name)) return fail(precise_set_text(kPreciseArtifactDiffers));
        ORRIN_ASSIGN_OR_RETURN(const std::string bytes,
                               read_precise_file(folder / std::string(member.name), precise_artifact_cap(member.name)));
        // The type is tested first, because string() is meant for a string value; the digest is
        // worked out afresh from the file's present bytes.
        if (!member.value.is_string() || member.value.string() != evidence_digest(bytes)) {
            return fail(precise_set_text(kPreciseArtifactDiffers));
        }
    }
    return {};
}

// Works inwards from the create record: the record vouches for case.json by digest, case.json for
// the artifacts by theirs, and only then are the project and sound read and compared. The order
// matters, since each step relies on values the step before has matched. The result holds the
// reference packets for the replay.
Result<PreciseReferences, std::string> check_stored_precise_case(const std::filesystem::path& dir,
                                                                 const json::Value& entry, std::uint8_t case_index) {
    const PreciseCase& c = kPreciseCaseTable[case_index];
    const std::filesystem::path folder = dir / std::string(c.name);
    ORRIN_ASSIGN_OR_RETURN(const std::string case_bytes, read_precise_file(folder / "case.json", kPreciseJsonCap));
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document summary_doc, json::Document::parse(case_bytes), error_message);
    const json::Value summary = summary_doc.root();
    const std::optional<json::Value> result = evidence_member(entry, "result");
    // The digest pins the bytes of case.json, while evidence_equal pins the copy embedded in the
    // record. The test of result has to stand before the dereference, and short-circuiting keeps
    // it there.
    if (!precise_set_string(entry, "case", c.name) ||
        !precise_set_string(entry, "case_sha256", evidence_digest(case_bytes)) || !result ||
        !evidence_equal(*result, summary)) {
        return fail(precise_set_text(kPreciseCaseHashDiffers));
    }
    // Read as an unsigned integer and compared exactly, so no rounding or tolerance enters. A
    // missing, negative or oversized value leaves bits empty and fails below.
    const auto bits = evidence_unsigned(summary, "expected_current_bits64");
    if (!precise_set_string(summary, "schema", kPreciseSetSchema) || !precise_set_string(summary, "case", c.name) ||
        !bits || *bits != c.expected_bits64) {
        return fail(precise_set_text(kPreciseCaseExpectedDiffers));
    }
    ORRIN_TRY(check_precise_artifacts(folder, summary));
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_precise_file(folder / out::kPerformanceProject, kPreciseProjectCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string performance,
                           read_precise_file(folder / out::kPerformancePcm, kPrecisePcmCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string reference, read_precise_file(folder / out::kReferencePcm, kPrecisePcmCap));
    const std::span<const std::uint8_t> project_span(reinterpret_cast<const std::uint8_t*>(project_bytes.data()),
                                                     project_bytes.size());
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::PerformanceProject project,
                                synth::PerformanceProject::decode(project_span),
                                error_message<synth::PerformanceProjectError>);
    // Encodes the decoded project again. Equal bytes show that decoding lost nothing and that the
    // file is in the form the encoder writes; a project that merely decodes is not enough.
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> again, project.encode(),
                                error_message<synth::PerformanceProjectError>);
    if (!std::ranges::equal(again, project_span) || performance != reference) {
        return fail(precise_set_text(kPrecisePersistedChanged));
    }
    return check_precise_evidence(folder, case_index, summary, project);
}

}  // namespace

// Checks a stored set without replaying it, stopping at the first case that fails. On success the
// vector has one element per table case, in table order, which lets the replay index it by case
// number.
Result<std::vector<PreciseReferences>, std::string> check_precise_set(const std::filesystem::path& dir) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document create, read_json_file(dir / out::kCreateRecord));
    const json::Value root = create.root();
    const auto rate = evidence_unsigned(root, "rate");
    if (!precise_set_string(root, "schema", kPreciseSetSchema) || !rate || *rate != kPreciseRate) {
        return fail(precise_set_text(kPreciseSetSchemaRate));
    }
    const std::optional<json::Value> listed = evidence_member(root, "cases");
    if (!listed || !listed->is_array()) return fail(precise_set_text(kPreciseCasesMissing));
    const json::Value cases = *listed;
    // Needed before the loop: with equal counts, index cannot run past the end of the table.
    if (cases.size() != kPreciseCaseTable.size()) return fail(precise_set_text(kPreciseCaseSetIncomplete));
    std::vector<PreciseReferences> references;
    std::uint8_t index = 0;
    for (const json::Value entry : cases.elements()) {
        ORRIN_ASSIGN_OR_RETURN(PreciseReferences checked, check_stored_precise_case(dir, entry, index));
        references.push_back(std::move(checked));
        ++index;
    }
    return references;
}

namespace {

constexpr std::string_view kPreciseReplayDriver =
    "production saved-replay owner with the GUI toolkit's native pointer and keyboard input";

EvidenceJson precise_clock(const HeldSource& held) {
    EvidenceJson::Object clock;
    clock["source_frame"] = EvidenceJson(held.source_frame);
    clock["submitted_frame"] = EvidenceJson(held.submitted_frame);
    return clock;
}

// Used for error texts: frame 480 reads "Some(480)" and an absent frame reads "None".
std::string precise_optional_frame(const std::optional<std::uint64_t>& frame) {
    return frame ? "Some(" + std::to_string(*frame) + ")" : std::string("None");
}

// A writer failure gives an empty string instead of an error, so the function can be used in the
// middle of building a message.
std::string precise_compact(const EvidenceJson& value) {
    json::Writer writer(json::Layout::Compact);
    write_evidence_json(writer, value);
    auto text = std::move(writer).finish();
    return text ? *text : std::string();
}

Status<std::string> precise_add_phase(std::vector<EvidenceJson>& phases, std::string_view name,
                                      const service::SessionObservation& observation,
                                      std::span<const PaintedGalley> galleys) {
    // A record that cannot be built returns here, before the push, so phases never holds a partial
    // entry. The order of calls is the order in which phases are saved.
    ORRIN_ASSIGN_OR_RETURN(EvidenceJson record, precise_phase_record(name, observation, galleys));
    phases.push_back(std::move(record));
    return {};
}

// Steps 9-24 of one stored case: its saved performance replayed under the Watch.
Result<EvidenceJson, std::string> replay_precise_case(const std::filesystem::path& folder, std::uint8_t case_index,
                                                      const PreciseReferences& references) {
    const PreciseCase& c = kPreciseCaseTable[case_index];
    // Both files are loaded before the observer opens the project, so the final comparison is made
    // against the state on disk before the replay.
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_precise_file(folder / out::kPerformanceProject, kPreciseProjectCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string performance_bytes,
                           read_precise_file(folder / out::kPerformancePcm, kPrecisePcmCap));
    // 9
    ORRIN_ASSIGN_OR_RETURN(auto opened, SavedReplayObserver::open((folder / out::kPerformanceProject).string()));
    // These names are references into opened, which has to live as long as they do. The observer
    // is moved away only in the last step, so nothing may use it after that.
    auto& [ui, observer] = opened;
    // Taken before the first click. The patch text and revision are compared near the end, to show
    // that watching, freezing and closing edited nothing.
    PreciseAuthoring baseline;
    ORRIN_ASSIGN_OR_RETURN_WITH(baseline.initial_text,
                                synth::validated_patch_to_json(ui.state().edit.current().patch()->document),
                                error_message);
    baseline.revision = ui.state().edit.revision();
    std::vector<EvidenceJson> phases;
    // 10-11
    ORRIN_TRY(signals_watch_parameter_step(ui, static_cast<PreciseCaseKind>(case_index)));
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket first, observer.await_selection_packet());
    ui.settle();
    ORRIN_TRY(describe_precise_sample_gap(case_index, first));
    ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample first_sample, precise_packet_sample(first));
    // The first packet must come from generation 0 while note 1 sounds; the later half of the run
    // looks for generation 1 and note 3 instead.
    if (first.generation != 0 || first_sample.note_id != std::optional<std::uint64_t>{1}) {
        return fail(std::string("Replay first Watch skipped the held original Note1 source"));
    }
    // Compares the live packet with the one stored for this milestone when the set was created.
    ORRIN_TRY(compare_saved_milestone(references.first.root(), first));
    // 12-13
    const service::SessionObservation first_observation = observer.observation();
    const std::optional<HeldSource> first_held = held_source(first_observation);
    if (!first_held) return fail(std::string("No saved first-source clock"));
    // The source must still be inside the first note's window. The activation frame itself is
    // already too late, because the test is greater or equal.
    if (first_held->finished || first_held->source_frame >= kPreciseActivationFrame) {
        return fail(std::string("Saved first-source producer already passed its held Note1 window"));
    }
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> first_galleys,
                           describe_precise_observation(case_index, ui));
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> hover_galleys,
                           check_full_precision_hover(case_index, ui, first_galleys));
    // Both phases carry the one observation taken before the hover; they differ only in name and
    // in the text found painted.
    ORRIN_TRY(precise_add_phase(phases, "first", first_observation, first_galleys));
    ORRIN_TRY(precise_add_phase(phases, "hover", first_observation, hover_galleys));
    // 14-18
    ORRIN_TRY(ui.click_element("signals-freeze"));
    // A reference to live panel state, so later reads of signals.frozen show what the panel holds
    // at that moment. frozen_copy below is a real copy, kept as the fixed side of the comparison.
    const auto& signals = ui.state().panels.live_signals;
    if (!signals.frozen) return fail(std::string("Replay precise Freeze missed display"));
    const views::SignalsObservation frozen_copy = *signals.frozen;
    const service::SessionObservation frozen_observation = observer.observation();
    const std::optional<service::PrecisePacket> frozen = precise_latest_packet(frozen_observation);
    if (!frozen_copy.frame || !frozen) return fail(std::string("Replay precise Freeze has no source packet"));
    // Lets the replay go on while the panel stays frozen and returns a packet collected meanwhile.
    // The activation frame is passed as the bound, since past it the source would no longer be the
    // one that was frozen.
    ORRIN_ASSIGN_OR_RETURN(
        const service::PrecisePacket collected,
        freeze_collection_error(check_saved_observation_progress(observer, *frozen, kPreciseActivationFrame),
                                case_index));
    ui.settle();
    const service::SessionObservation collecting = observer.observation();
    // The display must still show the frame it froze on, although collection has moved on. An
    // unfrozen panel fails too, and the message then gives its displayed packet as "None".
    if (!signals.frozen || signals.frozen->frame != frozen_copy.frame) {
        const std::optional<std::uint64_t> displayed =
            signals.frozen && signals.frozen->frame ? std::optional(signals.frozen->frame->position) : std::nullopt;
        return fail("Replay precise Freeze changed display for " + std::string(c.name) + ": frozen_packet=" +
                    std::to_string(frozen->frame) + " displayed_packet=" + precise_optional_frame(displayed) +
                    " collected_packet=" + std::to_string(collected.frame));
    }
    ORRIN_TRY(describe_precise_sample_gap(case_index, collected));
    ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample collected_sample, precise_packet_sample(collected));
    ORRIN_ASSIGN_OR_RETURN(const NoteIdentity frozen_identity, observed_note_identity(*frozen));
    ORRIN_ASSIGN_OR_RETURN(const NoteIdentity collected_identity, observed_note_identity(collected));
    const std::optional<service::PrecisePacket> shown = precise_latest_packet(collecting);
    // Tells real progress from a changed source. The observation, request, selection and note
    // identity must be unchanged, while the frame must be strictly later: frozen at 4096, a packet
    // at 4096 fails and one at 4608 passes that part. Comparing shown with collected also fails
    // when no latest packet exists.
    const bool same_source = collecting.observation_id == frozen_observation.observation_id &&
                             collecting.request_id == frozen_observation.request_id &&
                             collecting.selection == frozen_observation.selection && shown == collected &&
                             collected.frame > frozen->frame && collected_identity == frozen_identity &&
                             collected_sample.note_id == std::optional<std::uint64_t>{1} && !collected_sample.releasing;
    if (!same_source) {
        const std::optional<HeldSource> held = held_source(collecting);
        return fail(
            "Replay precise Freeze collection changed its held Note1 source for " + std::string(c.name) +
            ": frozen=" + precise_compact(precise_packet_summary(*frozen)) +
            " collected=" + precise_compact(precise_packet_summary(collected)) +
            " source_frame=" + precise_optional_frame(held ? std::optional(held->source_frame) : std::nullopt) +
            " submitted_frame=" + precise_optional_frame(held ? std::optional(held->submitted_frame) : std::nullopt));
    }
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> frozen_galleys,
                           describe_precise_observation(case_index, ui));
    ORRIN_TRY(precise_add_phase(phases, "frozen", frozen_observation, frozen_galleys));
    // No painted text is passed, because the panel was still showing the frozen frame and not this
    // packet.
    ORRIN_TRY(precise_add_phase(phases, "collected_while_frozen", collecting, {}));
    // 19-21
    ORRIN_TRY(ui.click_element("signals-freeze"));
    // Freeze was on, so the two clicks release it and set it again. The coming generation change
    // then has a freeze to clear, which the last term of fresh tests.
    ORRIN_TRY(ui.click_element("signals-freeze"));
    const std::optional<HeldSource> identity_held = held_source(observer.observation());
    if (!identity_held) return fail(std::string("No saved source identity"));
    constexpr std::uint64_t kBoundaryTarget = 10240;
    // Moves on by the remaining distance only: from submitted frame 8192 it advances 2048, to
    // reach 10240. At or past the target it advances 0; without that branch the unsigned
    // subtraction would wrap to a huge count.
    ORRIN_TRY(observer.advance(
        identity_held->submitted_frame < kBoundaryTarget ? kBoundaryTarget - identity_held->submitted_frame : 0));
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket boundary, observer.await_selection_packet());
    // Only the arrival of a packet matters here. The one that is checked is read from the
    // observation after the interface has settled.
    static_cast<void>(boundary);
    ui.settle();
    const service::SessionObservation generation = observer.observation();
    const std::optional<HeldSource> changed_held = held_source(generation);
    if (!changed_held) return fail(std::string("No saved changed-source clock"));
    // The two limits differ in kind: a source at kPreciseHeldLast still passes, whereas a
    // submitted frame equal to kPreciseStopFrame fails.
    if (changed_held->finished || changed_held->source_frame > kPreciseHeldLast ||
        changed_held->submitted_frame >= kPreciseStopFrame) {
        return fail(std::string("Saved changed-source producer already passed the held Note3 window"));
    }
    const std::optional<service::PrecisePacket> changed = precise_latest_packet(generation);
    if (!changed) return fail(std::string("No saved precise replacement sample"));
    ORRIN_TRY(describe_precise_sample_gap(case_index, *changed));
    ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample changed_sample, precise_packet_sample(*changed));
    const std::vector<service::PrecisePacket> history = precise_history_packets(generation);
    // The new generation must have replaced the old one everywhere it is kept: in the latest
    // packet, in each history packet and in the panel's freeze. A single history packet from
    // generation 0 is enough to fail. An empty history passes, as all_of is true for an empty
    // range.
    const bool fresh = changed->generation == 1 && changed_sample.quality == 1 &&
                       changed_sample.note_id == std::optional<std::uint64_t>{3} &&
                       changed->frame < kPreciseStopFrame && !changed_sample.releasing &&
                       std::all_of(history.begin(), history.end(),
                                   [](const service::PrecisePacket& p) { return p.generation == 1; }) &&
                       !signals.frozen;
    if (!fresh) return fail(std::string("Saved precise generation retained stale history/frozen identity"));
    // The same milestone check as for the first packet, now against the stored reference for the
    // changed source.
    ORRIN_TRY(compare_saved_milestone(references.changed.root(), *changed));
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> generation_galleys,
                           describe_precise_observation(case_index, ui));
    ORRIN_TRY(precise_add_phase(phases, "new_generation", generation, generation_galleys));
    // 22-23
    ORRIN_TRY(ui.click_element("signals-close"));
    ORRIN_TRY(observer.pump());
    // Pump and settle both run before the state is read, so that the observation shows the panel
    // after the click has been dealt with.
    ui.settle();
    const service::SessionObservation closed = observer.observation();
    // Closed means that nothing lingers: the state is Off, there is no packet, and the panel holds
    // no freeze. A history that is absent and one that is present but empty are both accepted.
    const bool closed_empty = closed.state == service::ObservationState(service::ObservationState::Kind::Off) &&
                              !closed.packet && (!closed.history || closed.history->empty()) && !signals.frozen;
    if (!closed_empty) return fail(std::string("Saved precise Close retained a sample, Freeze or observation request"));
    ORRIN_TRY(precise_add_phase(phases, "closed", closed, {}));
    // Two outcomes stay apart: an error means the comparison could not be made, while false means
    // it was made and found an edit.
    ORRIN_ASSIGN_OR_RETURN(const bool unchanged, precise_authoring_unchanged(ui.state(), baseline));
    if (!unchanged) return fail(std::string("Saved precise observation changed editor/history"));
    // 24
    return check_precise_saved_replay(folder, std::move(observer), case_index, project_bytes, performance_bytes, first,
                                      *changed, precise_clock(*first_held), precise_clock(*changed_held),
                                      std::move(phases));
}

}  // namespace

// The whole stored set is checked before the first case is replayed, so a fault in the last case
// stops the run before any replay artifact is written. Artifacts are created as new files, so a
// second replay over an already replayed folder is refused rather than overwriting the first.
AcceptanceStatus precise_signals_acceptance_replay(const std::filesystem::path& dir) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<PreciseReferences> references, check_precise_set(dir), precise_boxed);
    EvidenceJson::Array records;
    for (std::uint8_t i = 0; i < kPreciseCaseTable.size(); ++i) {
        // references[i] exists and belongs to this case, because check_precise_set returns one
        // element per table entry in the same order.
        ORRIN_ASSIGN_OR_RETURN_WITH(EvidenceJson record,
                                    replay_precise_case(dir / std::string(kPreciseCaseTable[i].name), i, references[i]),
                                    precise_boxed);
        records.push_back(std::move(record));
    }
    EvidenceJson::Object top;
    top["cases"] = EvidenceJson(std::move(records));
    top["driver"] = EvidenceJson(std::string(kPreciseReplayDriver));
    top["rate"] = EvidenceJson(std::uint64_t{kPreciseRate});
    top["schema"] = EvidenceJson(std::string(kPreciseSetSchema));
    top["scope"] = precise_scope_object();
    const EvidenceJson replay(std::move(top));
    // As in creation, the record goes to disk first and the compact line is printed only after
    // that has succeeded.
    ORRIN_TRY_WITH(write_json_artifact(dir, out::kReplayRecord, replay), precise_boxed);
    std::fputs((precise_compact(replay) + "\n").c_str(), stdout);
    std::fflush(stdout);
    return {};
}

}  // namespace orrin::vale::app
