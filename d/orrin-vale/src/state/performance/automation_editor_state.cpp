/*
 * Keeps an editable text draft of one automation lane, the quantum and the tempo map, and turns it
 * into performance edits. Refreshing follows the identity and revision of the open document, and
 * it stops while unapplied changes exist so that typing is not overwritten. Points live as text in
 * the draft and are parsed only when the guard builds the edit list. Whether a lane index is
 * selected decides if that list replaces a saved lane or adds a new one. After the document
 * changes, the reload function rebuilds the state and tries to return to the same lane and point.
 */
#include "orrin/vale/state/automation_editor_state.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <variant>

#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/vale/state/automation_targets.hpp"

namespace orrin::vale::views {

namespace {

namespace edits = sound_design::performance_edits;

// Accepts digits with one optional leading plus and nothing else: "+12" gives 12, while "+-3", "12
// " and a number too large for 64 bits give nothing.
std::optional<std::uint64_t> parse_frame(std::string_view text) noexcept {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The target a new lane of a modular sound points at: its first node
// parameter, else its first macro, else the first global control.
synth::AutomationTarget first_control(const synth::Patch& patch, std::uint8_t track, std::uint64_t generation) {
    app::AutomationTargetKey key = app::first_automation_target(patch);
    if (key.kind == app::kNoTarget) key = app::automation_target_from_key(patch, {0, app::kMacroTarget, 0});
    return {track, generation, key.id, key.kind, key.index};
}

}  // namespace

// Starts the lane with a single step point at the first frame of the target's generation, holding
// the value in force there. Returns nothing if the index knows no span or no value for the target.
std::optional<LaneDraft> initial_lane(const synth::AutomationTargetIndex& index,
                                      const synth::AutomationTarget& target) {
    const auto span = synth::generation_span(index, target);
    const auto value = synth::value_at_generation_start(index, target);
    if (!span || !value) return std::nullopt;
    LaneDraft lane;
    lane.target = target;
    lane.binary64 = value->is_binary64();
    lane.points.push_back(write_point_text({span->start_frame, *value, synth::AutomationCurve::Step}));
    return lane;
}

// Checks only that the texts are readable; the order of points and their range are not examined
// here.
Result<synth::AutomationPoint, std::string> parse_point(const DraftPoint& point, bool binary64) {
    const auto frame = parse_frame(point.frame);
    if (!frame) return fail(std::string(kPointFrameText));
    auto value = synth::parse_parameter_value(point.value, binary64);
    if (!value) return fail(std::string(kPointValueText));
    return synth::AutomationPoint{*frame, *value, point.curve};
}

DraftPoint write_point_text(const synth::AutomationPoint& point) {
    // The value is formatted at its own width, because widening a binary32 value first would bring
    // out digits that are only rounding noise.
    const std::string value = point.value.is_binary64() ? app::shortest_decimal(point.value.binary64_value())
                                                        : app::shortest_decimal(point.value.binary32_value());
    return {std::to_string(point.frame), value, point.curve};
}

void AutomationEditorState::refresh_document(const service::PerformanceView& view) {
    if (unapplied_changes) return;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identity;
    if (view.authoring_open) identity.emplace(view.document_identity, view.revision);
    // An unchanged document keeps the opened lane and its selected point. Two empty identities are
    // equal as well, so a closed document that has already been handled costs nothing more.
    if (identity == document) return;
    document = identity;
    lane.reset();
    selected_lane.reset();
    error.reset();
    if (!view.head) {
        tempo = app::tempo_form_from_document(std::nullopt);
        quantum_text.clear();
        return;
    }
    const sound_design::PerformanceContent& content = **view.head;
    tempo = app::tempo_form_from_document(content.tempo);
    quantum_text = std::to_string(content.automation->quantum());
    // open_lane refuses while changes are unapplied; the return at the top of this method
    // guarantees that there are none.
    if (!content.automation->lanes().empty()) open_lane(*content.automation, 0);
}

// Throws the draft away without asking. Forgetting the document identity is what makes the next
// refresh_document load an open document again, even at the same revision.
void AutomationEditorState::reset_panel_state() {
    unapplied_changes = false;
    document.reset();
    lane.reset();
    selected_lane.reset();
    error.reset();
    tempo = app::tempo_form_from_document(std::nullopt);
}

// Returns false and leaves the present lane alone if changes are unapplied or the index is out of
// range. The draft is built aside and moved in at the end.
bool AutomationEditorState::open_lane(const synth::AutomationDocument& doc, std::uint64_t index) {
    if (unapplied_changes || index >= doc.lanes().size()) return false;
    const synth::AutomationLane& saved = doc.lanes()[index];
    LaneDraft draft;
    draft.target = saved.target;
    draft.points.reserve(saved.points.size());
    for (const synth::AutomationPoint& point : saved.points) draft.points.push_back(write_point_text(point));
    draft.keep_points_on_retarget = true;
    // The first point decides the number width for the whole lane, and parse_point later reads
    // every value at that width. A lane without points is treated as binary32.
    draft.binary64 = !saved.points.empty() && saved.points.front().value.is_binary64();
    selected_lane = index;
    lane = std::move(draft);
    error.reset();
    return true;
}

// Drafts a lane for the first track and generation that holds a modular instrument. If no initial
// lane can be made there, it returns false without trying later ones.
bool AutomationEditorState::new_lane_draft(const synth::AutomationDocument& doc) {
    if (unapplied_changes) return false;
    const synth::AutomationTargetIndex index(doc.project());
    // A target stores its track in 8 bits, so tracks above 255 cannot be addressed and the casts
    // below lose nothing.
    for (std::size_t track = 0; track < index.track_count() && track <= 0xFF; ++track) {
        const auto generations = index.generations(track);
        for (std::uint64_t generation = 0; generation < generations.size(); ++generation) {
            const auto slot = index.timeline_slot(static_cast<std::uint8_t>(track), generation);
            if (!slot) continue;
            const auto* modular = std::get_if<synth::ModularInstrumentSpec>(&(*slot)->settings);
            if (modular == nullptr) continue;
            const synth::Patch& patch = modular->program->document;
            auto draft = initial_lane(index, first_control(patch, static_cast<std::uint8_t>(track), generation));
            if (!draft) return false;
            // With no selected index, performance_draft_guard emits AddLane instead of
            // ReplaceLane.
            selected_lane.reset();
            lane = std::move(draft);
            unapplied_changes = true;
            error.reset();
            return true;
        }
    }
    return false;
}

// Builds the edits without applying them: the quantum first, then the lane, then the tempo. The
// first unreadable field ends the work, and its message goes both to the editor and to the caller,
// so a partly built list never gets out.
Result<std::vector<sound_design::PerformanceEdit>, std::string> performance_draft_guard(
    AutomationEditorState& editor, const service::PerformanceView& view) {
    const auto refuse = [&](std::string text) -> Result<std::vector<sound_design::PerformanceEdit>, std::string> {
        editor.error = text;
        return fail(std::move(text));
    };
    // The draft belongs to one exact revision. A draft taken from document 7 at revision 3 is
    // refused once the view shows revision 4, as its lane index may mean another lane by then. An
    // editor with no document is refused too.
    if (!view.authoring_open || editor.document != std::pair{view.document_identity, view.revision}) {
        return refuse(std::string(kDraftStaleText));
    }
    const auto quantum = app::parse_frame_count(editor.quantum_text);
    if (!quantum) return refuse(std::string(kQuantumText));
    std::vector<sound_design::PerformanceEdit> out;
    out.emplace_back(edits::SetQuantum{*quantum});
    if (editor.lane) {
        synth::AutomationLane lane{editor.lane->target, {}};
        lane.points.reserve(editor.lane->points.size());
        for (const DraftPoint& point : editor.lane->points) {
            auto parsed = parse_point(point, editor.lane->binary64);
            if (!parsed) return refuse(std::move(parsed.error()));
            lane.points.push_back(*parsed);
        }
        if (editor.selected_lane) {
            out.emplace_back(edits::ReplaceLane{*editor.selected_lane, std::move(lane)});
        } else {
            out.emplace_back(edits::AddLane{std::move(lane)});
        }
    }
    if (editor.tempo.changed) {
        auto tempo = app::build_tempo_map(editor.tempo);
        if (!tempo) return refuse(std::move(tempo.error()));
        if (*tempo) out.emplace_back(edits::SetTempo{std::move(*tempo)});
    }
    return out;
}

// Everything worth restoring is copied out before the reset destroys it. The view must stay alive
// throughout, since the document pointer refers into its head.
void reload_after_document_change(AutomationEditorState& editor, const service::PerformanceView& view) {
    std::optional<std::uint64_t> lane = editor.selected_lane;
    const bool had_lane = editor.lane.has_value();
    const synth::AutomationTarget target = had_lane ? editor.lane->target : synth::AutomationTarget{};
    const std::size_t point = editor.lane ? editor.lane->selected_point : 0;
    const synth::AutomationDocument* document = view.head ? &*(**view.head).automation : nullptr;
    // A lane that was drafted as new has no index yet, so the last lane of the document is taken
    // as its place.
    if (!lane && editor.lane && document && !document->lanes().empty()) lane = document->lanes().size() - 1;
    // The reset has to come first: refresh_document would return early on unapplied changes or on
    // an unchanged identity.
    editor.reset_panel_state();
    editor.refresh_document(view);
    if (!lane || !document) return;
    // If the index no longer exists this does nothing, and the first lane opened by the refresh
    // remains.
    editor.open_lane(*document, *lane);
    if (editor.lane && had_lane && editor.lane->target == target) {
        // The point is restored only if the lane still has the same target, and it is clamped to
        // the new count: point 5 of a lane that now has 3 points becomes point 2.
        editor.lane->selected_point = std::min(point, editor.lane->points.size() - 1);
    }
}

}  // namespace orrin::vale::views
