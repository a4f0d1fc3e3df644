/*
 * Creates a stored set of precise signal cases and checks such a set again later. Creation
 * captures each case of kPreciseCaseTable into its own folder, then lists the summaries and the
 * digests of their case.json files in create.json. Checking goes the other way, from create.json
 * to each case file, its artifacts, the saved project and the two sample files, and ends in
 * check_precise_evidence. Both directions index the same table, so its names, order and expected
 * values are part of the stored format.
 */
#include <algorithm>
#include <cstdio>

#include "orrin/vale/app/acceptance_precise_signals.hpp"
#include "orrin/vale/app/precise_evidence_readers.hpp"

namespace orrin::vale::app {

namespace {

constexpr std::string_view kPreciseCreateDriver =
    "production headless harness with the GUI toolkit's native pointer and keyboard input";

EvidenceJson precise_scope_object() {
    EvidenceJson::Object scope;
    // These members are fixed to false for every set; nothing is measured for them.
    for (const char* key : {"mapped_x11", "physical_device", "plugin_watch", "subjective_listening"}) {
        scope[key] = EvidenceJson(false);
    }
    return scope;
}

service::BoxedError precise_boxed(std::string text) { return service::BoxedError::text(std::move(text)); }

}  // namespace

// The index is not checked and must be below the table's size. The members set to true are
// constants that nothing here tests, so the caller must have established them first.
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
    // Taken from the table and not from the measured values; check_stored_precise_case compares
    // the stored number with the same table entry.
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
    // A case carries the same schema text as the whole set, and the check expects that text in
    // both places.
    o["schema"] = EvidenceJson(std::string(kPreciseSetSchema));
    o["stop_frame"] = EvidenceJson(kPreciseStopFrame);
    o["watch_freeze_close_do_not_author"] = EvidenceJson(true);
    return o;
}

AcceptanceStatus precise_signals_acceptance_create(const std::filesystem::path& dir) {
    ORRIN_TRY(make_acceptance_folder(dir));
    EvidenceJson::Array cases;
    // The 8-bit counter matches the index type of the case functions. It limits the table to 255
    // entries; with 256 it would wrap to 0 and the loop would not end.
    for (std::uint8_t i = 0; i < kPreciseCaseTable.size(); ++i) {
        const std::filesystem::path folder = dir / std::string(kPreciseCaseTable[i].name);
        ORRIN_TRY(make_acceptance_folder(folder));
        ORRIN_ASSIGN_OR_RETURN_WITH(EvidenceJson summary, capture_precise_case(folder, i), precise_boxed);
        // Read back from disk so that the digest covers the stored bytes, the same ones the later
        // check will hash. The capture must have written case.json by this point.
        ORRIN_ASSIGN_OR_RETURN_WITH(const std::string bytes,
                                    read_precise_file(folder / "case.json", kPreciseJsonCap, kPreciseCaseHashDiffers),
                                    precise_boxed);
        EvidenceJson::Object entry;
        entry["case"] = EvidenceJson(std::string(kPreciseCaseTable[i].name));
        entry["case_sha256"] = EvidenceJson(evidence_digest(bytes));
        // The summary is stored here as well as in case.json, which lets the check compare the two
        // copies.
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
    // Written after the last case, so a capture that fails leaves its folders behind but writes no
    // create.json.
    ORRIN_TRY_WITH(write_json_artifact(dir, "create.json", create), precise_boxed);
    // The same value again, in compact form for a single line on standard output. It is printed
    // only after the file has been written.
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

// An absent member, one that is not a string and one with another text all give false, so callers
// report them alike.
bool precise_set_string(const json::Value& object, std::string_view key, std::string_view expected) {
    const std::optional<json::Value> member = evidence_member(object, key);
    return member && member->is_string() && member->string() == expected;
}

// Every artifact under a plain name, no larger than its kind's cap, equal to its digest.
Status<std::string> check_precise_artifacts(const std::filesystem::path& folder, const json::Value& summary) {
    // The object must be present but may be empty, in which case there is nothing to compare and
    // the check passes.
    const std::optional<json::Value> artifacts = evidence_member(summary, "artifacts");
    if (!artifacts || !artifacts->is_object()) return fail(precise_set_text(kPreciseArtifactsMissing));
    for (const json::Member member : artifacts->members()) {
        // Refused before the name is joined to any path.
        if (!precise_plain_file_name(member.name)) return fail(precise_set_text(kPreciseArtifactDiffers));
        // The cap depends on the file's name, which is why the name has to pass the test above
        // first.
        ORRIN_ASSIGN_OR_RETURN(const std::string bytes,
                               read_precise_file(folder / std::string(member.name), precise_artifact_cap(member.name),
                                                 kPreciseArtifactDiffers));
        // The type is tested before the text is read, so a number or null in place of a digest
        // counts as a difference.
        if (!member.value.is_string() || member.value.string() != evidence_digest(bytes)) {
            return fail(precise_set_text(kPreciseArtifactDiffers));
        }
    }
    return {};
}

Result<PreciseReferences, std::string> check_stored_precise_case(const std::filesystem::path& dir,
                                                                 const json::Value& entry, std::uint8_t case_index) {
    // In range because check_precise_set compares the number of entries with the table before it
    // calls this.
    const PreciseCase& c = kPreciseCaseTable[case_index];
    const std::filesystem::path folder = dir / std::string(c.name);
    ORRIN_ASSIGN_OR_RETURN(const std::string case_bytes,
                           read_precise_file(folder / "case.json", kPreciseJsonCap, kPreciseCaseHashDiffers));
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document summary_doc, json::Document::parse(case_bytes), error_message);
    const json::Value summary = summary_doc.root();
    const std::optional<json::Value> result = evidence_member(entry, "result");
    // Ties the two files together: a change to case.json alone breaks the digest, and a change to
    // the result in create.json alone breaks the comparison with the parsed summary.
    if (!precise_set_string(entry, "case", c.name) ||
        !precise_set_string(entry, "case_sha256", evidence_digest(case_bytes)) || !result ||
        !evidence_equal(*result, summary)) {
        return fail(precise_set_text(kPreciseCaseHashDiffers));
    }
    // Catches a set that agrees with itself but was made for other expected values. A missing
    // number fails in the same way as a wrong one.
    const auto bits = evidence_unsigned(summary, "expected_current_bits64");
    if (!precise_set_string(summary, "schema", kPreciseSetSchema) || !precise_set_string(summary, "case", c.name) ||
        !bits || *bits != c.expected_bits64) {
        return fail(precise_set_text(kPreciseCaseExpectedDiffers));
    }
    ORRIN_TRY(check_precise_artifacts(folder, summary));
    // These three files are read by fixed names, so they are required even if the artifacts object
    // does not list them.
    ORRIN_ASSIGN_OR_RETURN(
        const std::string project_bytes,
        read_precise_file(folder / "performance.bnproj", kPreciseProjectCap, kPreciseArtifactDiffers));
    ORRIN_ASSIGN_OR_RETURN(const std::string performance,
                           read_precise_file(folder / "performance.f32le", kPrecisePcmCap, kPreciseArtifactDiffers));
    ORRIN_ASSIGN_OR_RETURN(const std::string reference,
                           read_precise_file(folder / "reference.f32le", kPrecisePcmCap, kPreciseArtifactDiffers));
    // Views the string's storage as bytes without a copy, so project_bytes has to outlive the
    // span, which is used again in the comparison below.
    const std::span<const std::uint8_t> project_span(reinterpret_cast<const std::uint8_t*>(project_bytes.data()),
                                                     project_bytes.size());
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::PerformanceProject project,
                                synth::PerformanceProject::decode(project_span),
                                error_message<synth::PerformanceProjectError>);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> again, project.encode(),
                                error_message<synth::PerformanceProjectError>);
    // Decoding and encoding must give back the identical file, and the two sample files are
    // compared as bytes, not as numbers. Samples of 0.0 and -0.0 are equal as floats but differ in
    // the sign bit, so they would fail here.
    if (!std::ranges::equal(again, project_span) || performance != reference) {
        return fail(precise_set_text(kPrecisePersistedChanged));
    }
    return check_precise_evidence(folder, case_index, summary);
}

}  // namespace

Result<std::vector<PreciseReferences>, std::string> check_precise_set(const std::filesystem::path& dir) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document create, read_json_file(dir / "create.json"));
    const json::Value root = create.root();
    const auto rate = evidence_unsigned(root, "rate");
    // Checked before any case is opened, so a set of another schema or rate is refused with its
    // own message.
    if (!precise_set_string(root, "schema", kPreciseSetSchema) || !rate || *rate != kPreciseRate) {
        return fail(precise_set_text(kPreciseSetSchemaRate));
    }
    const std::optional<json::Value> listed = evidence_member(root, "cases");
    if (!listed || !listed->is_array()) return fail(precise_set_text(kPreciseCasesMissing));
    const json::Value cases = *listed;
    // Equal sizes keep the index below within the table; a set with too few or too many entries is
    // refused here.
    if (cases.size() != kPreciseCaseTable.size()) return fail(precise_set_text(kPreciseCaseSetIncomplete));
    std::vector<PreciseReferences> references;
    std::uint8_t index = 0;
    // Entries pair with the table by position. If the first two cases were swapped, entry 0 would
    // be checked against the name of table row 0 and fail.
    for (const json::Value entry : cases.elements()) {
        // The first case that fails ends the whole check, so a returned list has one element per
        // table row, in table order.
        ORRIN_ASSIGN_OR_RETURN(PreciseReferences checked, check_stored_precise_case(dir, entry, index));
        references.push_back(std::move(checked));
        ++index;
    }
    return references;
}

}  // namespace orrin::vale::app
