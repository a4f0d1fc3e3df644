/*
 * Turns batches of lane, quantum and tempo edits into new revisions and keeps the current one with
 * its undo and redo history. A caller takes a request from the authoring object, passes it to
 * author_performance_entry, which touches no authoring state, and hands the resulting transaction
 * to consume. Each installed revision, undo and redo raises a shared counter, so a transaction
 * built on an earlier state is refused as stale. Revisions carry their size estimate and tempo
 * digest, which trimming and the tempo checks read instead of measuring the content again.
 */
#include "orrin/sound_design/performance/entry/authoring.hpp"

#include <bit>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/tempo/authoring/bake.hpp"
#include "orrin/synth/tempo/automation_json.hpp"

namespace orrin::sound_design {

namespace {

using synth::AutomationDocument;
using synth::AutomationLane;
using synth::AutomationPoint;
using synth::TempoAutomation;
using ProjectHandle = dsp::SharedHandle<synth::PerformanceProject>;

// Last counter value, at which changes, undo and redo are refused. Wrapping to zero instead would
// let an old transaction match a reused counter.
constexpr std::uint64_t kCounterMax = std::numeric_limits<std::uint64_t>::max();
// Quantum of a document opened from a bare project, which starts without lanes.
constexpr std::uint32_t kOpeningQuantum = 64;

// Reported when a revision's stream differs from the one the authoring object holds.
PerformanceError other_pool() {
    return PerformanceError::storage(synth::SynthesisStorageError::Admission::PatchNotAdmitted);
}
PerformanceError exhausted() { return PerformanceError::edit("revision identities exhausted"); }
PerformanceError missing_lane() { return PerformanceError::edit("lane no longer exists"); }

// Precision is compared before the value, because the accessor to read depends on it. Binary32
// values compare by bit pattern: 0.0 and -0.0 count as a change, while a NaN matches a NaN with
// the same bits.
bool same_point(const AutomationPoint& a, const AutomationPoint& b) noexcept {
    if (a.frame != b.frame || a.curve != b.curve || a.value.precision() != b.value.precision()) return false;
    if (a.value.is_binary64()) return same_bits(a.value.binary64_value(), b.value.binary64_value());
    return orrin::bit_cast<std::uint32_t>(a.value.binary32_value()) ==
           orrin::bit_cast<std::uint32_t>(b.value.binary32_value());
}

bool same_target(const synth::AutomationTarget& a, const synth::AutomationTarget& b) noexcept {
    return a.track == b.track && a.generation == b.generation && a.id == b.id && a.kind == b.kind && a.index == b.index;
}

// Order counts: the same lanes in another sequence are a different document, as edits address
// lanes by index.
bool same_lanes(std::span<const AutomationLane> a, std::span<const AutomationLane> b) noexcept {
    return std::ranges::equal(a, b, [](const AutomationLane& x, const AutomationLane& y) {
        return same_target(x.target, y.target) && std::ranges::equal(x.points, y.points, same_point);
    });
}

// Two absent tempos are equal; an absent one never equals a present one, even one without points.
bool same_tempo(const std::optional<TempoAutomation>& a, const std::optional<TempoAutomation>& b) noexcept {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->schema_version == b->schema_version && a->sampling == b->sampling &&
           std::ranges::equal(a->points, b->points, [](const synth::TempoPoint& x, const synth::TempoPoint& y) {
               return same_bits(x.beat, y.beat) && same_bits(x.bpm, y.bpm) && x.curve == y.curve;
           });
}

// The composed project is not compared, because edits reach only the quantum, the lanes and the
// tempo it is composed from.
bool same_content(const PerformanceContent& a, const PerformanceContent& b) noexcept {
    return a.automation->quantum() == b.automation->quantum() &&
           same_lanes(a.automation->lanes(), b.automation->lanes()) && same_tempo(a.tempo, b.tempo);
}

// The leading byte, 0 or 1, keeps an absent tempo apart from every encoded one. The digest lets
// undo_keeps_tempo and redo_keeps_tempo compare revisions without walking their points; a tempo
// that cannot be encoded fails the whole revision.
Result<synth::Digest, PerformanceError> tempo_digest(const std::optional<TempoAutomation>& tempo) {
    synth::Sha256 hasher;
    const std::uint8_t present = tempo ? 1 : 0;
    hasher.update(std::span(&present, 1));
    if (tempo) {
        ORRIN_ASSIGN_OR_RETURN_WITH(const auto text, synth::encode_tempo_automation(*tempo),
                                    PerformanceError::musical_clock);
        hasher.update(text);
    }
    return hasher.finish();
}

// An approximate weight for the history's byte limit, not a measurement. Without a tempo, 10
// commands, 2 lanes and 5 points give 4096 + 1680 + 96 + 160 = 6032. The sums saturate, since a
// wrapped total would make huge content look small to the trimming.
std::uint64_t estimated_bytes(const PerformanceContent& content) noexcept {
    const auto times = [](std::uint64_t a, std::uint64_t b) { return saturating_mul(a, b); };
    std::uint64_t points = 0;
    for (const AutomationLane& lane : content.automation->lanes()) points = saturating_add(points, lane.points.size());
    std::uint64_t bytes = saturating_add(4096, times(168, content.project->take().commands().size()));
    bytes = saturating_add(bytes, times(32, points));
    bytes = saturating_add(bytes, times(48, content.automation->lanes().size()));
    // With a tempo, the baked take is counted besides the composed project's take.
    if (content.tempo) {
        bytes = saturating_add(bytes, times(168, content.automation->baked().take().commands().size()));
        bytes = saturating_add(bytes, times(24, content.tempo->points.size()));
    }
    return bytes;
}

bool same_stream(const std::optional<synth::StreamIdentity>& a,
                 const std::optional<synth::StreamIdentity>& b) noexcept {
    return a == b;
}

}  // namespace

PerformanceContentHandle automation_content(AutomationDocument document) {
    // The baked project has to be read before the document is moved into its handle below. Content
    // made here has no tempo, so the baked project serves directly as the playable one.
    ProjectHandle project(std::nullopt, document.baked());
    return PerformanceContentHandle(
        std::nullopt,
        PerformanceContent{std::nullopt, dsp::SharedHandle<AutomationDocument>(std::nullopt, std::move(document)),
                           std::move(project)});
}

// Completes content into a revision, for opening and for edits alike. When a stream is given, the
// automation's source project, its baked project and the composed project must all be bound to it;
// the first that is not decides the error.
Result<PerformanceRevision, PerformanceError> prepare_performance_revision(
    PerformanceContentHandle content, std::optional<synth::StreamIdentity> stream) {
    if (stream) {
        for (const synth::PerformanceProject* project :
             {&content->automation->project(), &content->automation->baked(), &content->project.get()}) {
            ORRIN_TRY_WITH(project->bound_to_stream(*stream), PerformanceError::storage);
        }
    }
    ORRIN_ASSIGN_OR_RETURN(const synth::Digest digest, tempo_digest(content->tempo));
    // Measured before the content handle is moved into the revision.
    const std::uint64_t bytes = estimated_bytes(*content);
    return PerformanceRevision{std::move(content), bytes, stream, digest};
}

// Edits run in order on copies, so an error midway leaves the base untouched. Each index refers to
// the lanes as the earlier edits left them: with lanes A, B, C, removing index 0 and then
// replacing index 1 replaces C.
Result<PerformanceTransaction, PerformanceError> author_performance_entry(PerformanceEditRequest request,
                                                                          const std::vector<PerformanceEdit>& edits) {
    const PerformanceContent& base = *request.base.content;
    std::vector<AutomationLane> lanes = base.automation->lanes();
    std::uint32_t quantum = base.automation->quantum();
    std::optional<TempoAutomation> tempo = base.tempo;
    for (const PerformanceEdit& edit : edits) {
        if (const auto* add = std::get_if<performance_edits::AddLane>(&edit)) {
            // The limit holds at every step, not just at the end: in a full document, a removal
            // followed by an addition passes, but the reverse order fails.
            if (lanes.size() >= synth::kMaxAutomationLanes) {
                return fail(PerformanceError::automation(synth::AutomationError::Kind::TooLarge));
            }
            lanes.push_back(add->lane);
        } else if (const auto* replace = std::get_if<performance_edits::ReplaceLane>(&edit)) {
            if (replace->index >= lanes.size()) return fail(missing_lane());
            lanes[replace->index] = replace->lane;
        } else if (const auto* remove = std::get_if<performance_edits::RemoveLane>(&edit)) {
            if (remove->index >= lanes.size()) return fail(missing_lane());
            lanes.erase(lanes.begin() + static_cast<std::ptrdiff_t>(remove->index));
        } else if (const auto* set_quantum = std::get_if<performance_edits::SetQuantum>(&edit)) {
            quantum = set_quantum->quantum;
        } else {
            tempo = std::get<performance_edits::SetTempo>(edit).tempo;
        }
    }
    // The end result is compared rather than the edits, so adding a lane and removing it again
    // counts as no change.
    const bool same_document = quantum == base.automation->quantum() && same_lanes(lanes, base.automation->lanes());
    // Only the label and the authoring token are moved out of the request; `base` still refers to
    // the content the request holds.
    PerformanceTransaction transaction{std::move(request.label), std::move(request.authoring), std::nullopt,
                                       request.base_counter};
    // A transaction without a revision is a valid outcome: consuming it returns false and adds no
    // history entry.
    if (same_document && same_tempo(tempo, base.tempo)) return transaction;

    // A tempo-only edit keeps sharing the base's automation document, and only the project is
    // composed anew.
    dsp::SharedHandle<AutomationDocument> document = base.automation;
    if (!same_document) {
        ORRIN_ASSIGN_OR_RETURN_WITH(AutomationDocument rebuilt,
                                    AutomationDocument::with_lanes(*base.automation, std::move(lanes), quantum),
                                    PerformanceError::automation);
        document = dsp::SharedHandle<AutomationDocument>(std::nullopt, std::move(rebuilt));
    }
    // The project depends on both tempo and lanes, so it is composed whichever of them changed.
    // This has to precede the moves of the tempo and the document into the content.
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::PerformanceProject project, synth::TempoAuthoring::compose(tempo, *document),
                                PerformanceError::musical_clock);
    PerformanceContentHandle content(std::nullopt, PerformanceContent{std::move(tempo), std::move(document),
                                                                      ProjectHandle(std::nullopt, std::move(project))});
    ORRIN_ASSIGN_OR_RETURN(PerformanceRevision revision,
                           prepare_performance_revision(std::move(content), request.stream));
    transaction.revision = std::move(revision);
    return transaction;
}

// Current and saved start from the same revision, which refresh_dirty recognises as unchanged. The
// fresh identity token ties requests to this object, so a transaction from another one is refused
// even when the counters agree.
PerformanceAuthoring::PerformanceAuthoring(PerformanceRevision revision, std::uint64_t max_entries,
                                           std::uint64_t max_bytes, std::optional<synth::StreamIdentity> stream)
    : max_entries_(max_entries),
      max_bytes_(max_bytes),
      current_(revision),
      saved_(revision),
      targets_(std::nullopt, synth::AutomationTargetIndex(revision.content->automation->project())),
      identity_(new_identity_token()),
      stream_(stream) {}

// Everything that can fail happens in the preparation, before the constructor runs.
Result<PerformanceAuthoring, PerformanceError> PerformanceAuthoring::open(PerformanceContentHandle content,
                                                                          std::uint64_t max_entries,
                                                                          std::uint64_t max_bytes,
                                                                          std::optional<synth::StreamIdentity> stream) {
    ORRIN_ASSIGN_OR_RETURN(PerformanceRevision revision, prepare_performance_revision(std::move(content), stream));
    return PerformanceAuthoring(std::move(revision), max_entries, max_bytes, stream);
}

Result<PerformanceAuthoring, PerformanceError> PerformanceAuthoring::open_automation(
    AutomationDocument document, std::uint64_t max_entries, std::uint64_t max_bytes,
    std::optional<synth::StreamIdentity> stream) {
    return open(automation_content(std::move(document)), max_entries, max_bytes, stream);
}

Result<PerformanceAuthoring, PerformanceError> PerformanceAuthoring::open_project(
    synth::PerformanceProject project, std::uint64_t max_entries, std::uint64_t max_bytes,
    std::optional<synth::StreamIdentity> stream) {
    // Checked before the bake, so an unbound project is reported as a storage error without that
    // work; the preparation later checks the derived projects as well.
    if (stream) ORRIN_TRY_WITH(project.bound_to_stream(*stream), PerformanceError::storage);
    ORRIN_ASSIGN_OR_RETURN_WITH(AutomationDocument document,
                                AutomationDocument::bake(std::move(project), {}, kOpeningQuantum),
                                PerformanceError::automation);
    return open_automation(std::move(document), max_entries, max_bytes, stream);
}

// A snapshot that can be worked on while this object goes on changing; its transaction is accepted
// only as long as the counter has not moved.
PerformanceEditRequest PerformanceAuthoring::request(std::string label) const {
    return PerformanceEditRequest{std::move(label), current_, identity_, counter_, stream_};
}

// True means a revision to install, false a transaction that changes nothing, and an error a
// refusal. Staleness is tested first, so even an empty transaction is refused when it is out of
// date.
Result<bool, PerformanceError> PerformanceAuthoring::validate(const PerformanceTransaction& transaction) const {
    // Tokens are compared by address: what counts is being the same token, not an equal one.
    if (&transaction.authoring.get() != &identity_.get() || transaction.base_counter != counter_) {
        return fail(PerformanceError::stale());
    }
    // Returns before the counter test, since a transaction without a revision does not raise the
    // counter.
    if (!transaction.revision) return false;
    if (!same_stream(transaction.revision->stream, stream_)) return fail(other_pool());
    if (counter_ == kCounterMax) return fail(exhausted());
    return true;
}

// A refusal hands the transaction back intact, because validate only reads it and nothing is moved
// out until it has passed.
Result<bool, RefusedTransaction> PerformanceAuthoring::try_consume(PerformanceTransaction transaction) {
    const Result<bool, PerformanceError> verdict = validate(transaction);
    if (!verdict) return fail(RefusedTransaction{verdict.error(), std::move(transaction)});
    if (!*verdict) return false;
    PerformanceRevision after = std::move(*transaction.revision);
    const std::uint64_t before_bytes = current_.estimated_bytes;
    const std::uint64_t after_bytes = after.estimated_bytes;
    // The entry copies the current revision as its `before`, so it must be recorded before
    // current_ is replaced. Its cost covers both sides, saturating.
    record(PerformanceHistoryEntry{std::move(transaction.label), current_, after,
                                   saturating_add(before_bytes, after_bytes), before_bytes, after_bytes,
                                   new_identity_token()});
    current_ = std::move(after);
    refresh_dirty();
    check(counter_ != kCounterMax, "revision was validated before consuming transaction");
    ++counter_;
    return true;
}

// Like try_consume, but a refused transaction is dropped and only the error returned.
Result<bool, PerformanceError> PerformanceAuthoring::consume(PerformanceTransaction transaction) {
    auto consumed = try_consume(std::move(transaction));
    if (!consumed) return fail(std::move(consumed.error().error));
    return *consumed;
}

// A new change clears redo, whose entries lead on from a state that is no longer current. The
// newest entry is at the back, so trimming pops from the front.
void PerformanceAuthoring::record(PerformanceHistoryEntry entry) {
    redo_.clear();
    undo_.push_back(std::move(entry));
    trim_oldest(undo_, redo_, max_entries_, max_bytes_, &PerformanceHistoryEntry::cost,
                [](std::deque<PerformanceHistoryEntry>& ring) { ring.pop_front(); });
}

// Returns false and changes nothing when there is no entry or the counter is at its end. The
// counter rises here too: a transaction requested at 5 is stale once an undo has made it 6, even
// if the content is the same as before.
bool PerformanceAuthoring::undo() {
    if (counter_ == kCounterMax || undo_.empty()) return false;
    PerformanceHistoryEntry entry = std::move(undo_.back());
    undo_.pop_back();
    // Copied, not moved, because the entry goes to the redo list with both of its revisions for
    // redo to use.
    current_ = entry.before;
    refresh_dirty();
    redo_.push_back(std::move(entry));
    ++counter_;
    return true;
}

// Mirror of undo: installs the entry's `after` and returns the entry to the undo list without
// trimming.
bool PerformanceAuthoring::redo() {
    if (counter_ == kCounterMax || redo_.empty()) return false;
    PerformanceHistoryEntry entry = std::move(redo_.back());
    redo_.pop_back();
    current_ = entry.after;
    refresh_dirty();
    undo_.push_back(std::move(entry));
    ++counter_;
    return true;
}

// Must run after current_ changes. Shared content settles it by address; otherwise the contents
// are compared, so editing back to the saved state by hand also clears the flag.
void PerformanceAuthoring::refresh_dirty() {
    if (&current_.content.get() == &saved_.content.get()) {
        dirty_ = false;
        return;
    }
    dirty_ = !same_content(*current_.content, *saved_.content);
}

// Leaves the counter and the history alone, so pending transactions stay valid and undo can step
// back past the save.
void PerformanceAuthoring::mark_saved() {
    saved_ = current_;
    dirty_ = false;
}

// Gives the project that the next undo or redo would install, without taking the step. An empty
// optional means there is no such step, while an error means the step is refused.
Result<std::optional<ProjectHandle>, PerformanceError> PerformanceAuthoring::peek_history(
    HistoryDirection direction) const {
    if (counter_ == kCounterMax) return fail(exhausted());
    const bool redo = direction == HistoryDirection::Redo;
    if (redo ? redo_.empty() : undo_.empty()) return std::optional<ProjectHandle>();
    const PerformanceRevision& target = redo ? redo_.back().after : undo_.back().before;
    if (!same_stream(target.stream, stream_)) return fail(other_pool());
    return std::optional<ProjectHandle>(target.content->project);
}

// False for an empty history as well, which is why checked_step is also told whether the list is
// empty.
bool PerformanceAuthoring::undo_keeps_tempo() const noexcept {
    return !undo_.empty() && undo_.back().before.tempo_digest == current_.tempo_digest;
}

bool PerformanceAuthoring::redo_keeps_tempo() const noexcept {
    return !redo_.empty() && redo_.back().after.tempo_digest == current_.tempo_digest;
}

Result<std::optional<ProjectHandle>, PerformanceError> PerformanceAuthoring::checked_step(HistoryDirection direction,
                                                                                          bool keeps_tempo,
                                                                                          bool empty) const {
    // An empty history passes on to peek_history and comes back as an empty optional; without the
    // second test it would be reported as a tempo change.
    if (!keeps_tempo && !empty) return fail(PerformanceError::edit("Stop audio before changing tempo history"));
    return peek_history(direction);
}

Result<std::optional<ProjectHandle>, PerformanceError> PerformanceAuthoring::check_undo() const {
    return checked_step(HistoryDirection::Undo, undo_keeps_tempo(), undo_.empty());
}

Result<std::optional<ProjectHandle>, PerformanceError> PerformanceAuthoring::check_redo() const {
    return checked_step(HistoryDirection::Redo, redo_keeps_tempo(), redo_.empty());
}

}  // namespace orrin::sound_design
