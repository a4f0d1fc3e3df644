// Editing a saved performance: its automation lanes, quantum and authored
// tempo. A job thread applies edits to an immutable snapshot and returns a
// transaction; the owner's thread consumes it only if nothing moved since the
// snapshot, recording one undo step. Undo and redo swap shared revisions.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/sound_design/performance/entry/error.hpp"
#include "orrin/sound_design/session/editing/history.hpp"
#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/automation/document/targets.hpp"
#include "orrin/synth/project/document/sha256.hpp"
#include "orrin/synth/tempo/automation.hpp"

namespace orrin::sound_design {

// One revision's content, never changed once built.
struct PerformanceContent {
    // An empty optional means no tempo was authored, which is how automation_content leaves it; it
    // is a valid state, so readers must test it before use.
    std::optional<synth::TempoAutomation> tempo;
    dsp::SharedHandle<synth::AutomationDocument> automation;
    dsp::SharedHandle<synth::PerformanceProject> project;
};
using PerformanceContentHandle = dsp::SharedHandle<PerformanceContent>;

// The content of `document` without an authored tempo.
PerformanceContentHandle automation_content(synth::AutomationDocument document);

// Holds its content through a shared handle, so one revision can sit in a request, a transaction,
// history entries and the current state at once without the performance being copied. That sharing
// is sound only because the content is never changed after it is built.
struct PerformanceRevision {
    PerformanceContentHandle content;
    std::uint64_t estimated_bytes = 0;
    std::optional<synth::StreamIdentity> stream;
    synth::Digest tempo_digest{};
};

namespace performance_edits {
struct AddLane {
    synth::AutomationLane lane;
    friend bool operator==(const AddLane&, const AddLane&) = default;
};
// Edits run in order, so an index has to fit the lane list as the earlier edits of the same batch
// left it: after a removal at 0, the lane that was at 2 is addressed as 1.
struct ReplaceLane {
    std::uint64_t index = 0;
    synth::AutomationLane lane;
    friend bool operator==(const ReplaceLane&, const ReplaceLane&) = default;
};
struct RemoveLane {
    std::uint64_t index = 0;
    friend bool operator==(const RemoveLane&, const RemoveLane&) = default;
};
// A default-built value carries 0, not the 64 that open_project starts with, so callers have to
// fill the quantum in.
struct SetQuantum {
    std::uint32_t quantum = 0;
    friend bool operator==(const SetQuantum&, const SetQuantum&) = default;
};
// Passing an empty optional is a meaningful edit too: it carries the "no authored tempo" state of
// the content.
struct SetTempo {
    std::optional<synth::TempoAutomation> tempo;
    friend bool operator==(const SetTempo&, const SetTempo&) = default;
};
}  // namespace performance_edits

// The alternative's index is the edit's tag.
using PerformanceEdit =
    std::variant<performance_edits::AddLane, performance_edits::ReplaceLane, performance_edits::RemoveLane,
                 performance_edits::SetQuantum, performance_edits::SetTempo>;

// Everything a job needs travels by value here, so the job thread never reaches into the live
// PerformanceAuthoring. The identity and counter go along so that the resulting transaction can be
// matched with the state it was made from.
struct PerformanceEditRequest {
    std::string label;
    PerformanceRevision base;
    IdentityToken authoring;
    std::uint64_t base_counter = 0;
    std::optional<synth::StreamIdentity> stream;
};

struct PerformanceTransaction {
    std::string label;
    IdentityToken authoring;
    std::optional<PerformanceRevision> revision;  // absent when the edits changed nothing
    std::uint64_t base_counter = 0;
};

struct PerformanceHistoryEntry {
    std::string label;
    PerformanceRevision before;
    PerformanceRevision after;
    // With 400 bytes before and 600 after, the cost is 1000. A sum past the 64-bit maximum stays
    // at that maximum; wrapping round would give a small number and let a huge entry pass as
    // cheap.
    std::uint64_t cost = 0;  // saturating before_bytes + after_bytes
    std::uint64_t before_bytes = 0;
    std::uint64_t after_bytes = 0;
    IdentityToken entry;
};

enum class HistoryDirection : std::uint8_t { Undo, Redo };

// Runs on a job thread: the edits applied to the request's snapshot in order,
// all or nothing.
Result<PerformanceTransaction, PerformanceError> author_performance_entry(PerformanceEditRequest request,
                                                                          const std::vector<PerformanceEdit>& edits);
Result<PerformanceRevision, PerformanceError> prepare_performance_revision(PerformanceContentHandle content,
                                                                           std::optional<synth::StreamIdentity> stream);

// A refused transaction handed back with its refusal.
struct RefusedTransaction {
    // try_consume takes its transaction by value, so without this pair a refusal would destroy the
    // caller's prepared work.
    PerformanceError error;
    PerformanceTransaction transaction;
};

// The state is plain members with no lock, so calls that change it must not overlap with other
// calls; jobs work on what request() returned instead. Instances come from the open functions,
// which can refuse, because the constructor is private.
class PerformanceAuthoring {
public:
    static Result<PerformanceAuthoring, PerformanceError> open(PerformanceContentHandle content,
                                                               std::uint64_t max_entries, std::uint64_t max_bytes,
                                                               std::optional<synth::StreamIdentity> stream);
    static Result<PerformanceAuthoring, PerformanceError> open_automation(synth::AutomationDocument document,
                                                                          std::uint64_t max_entries,
                                                                          std::uint64_t max_bytes,
                                                                          std::optional<synth::StreamIdentity> stream);
    // No lanes, quantum 64.
    static Result<PerformanceAuthoring, PerformanceError> open_project(synth::PerformanceProject project,
                                                                       std::uint64_t max_entries,
                                                                       std::uint64_t max_bytes,
                                                                       std::optional<synth::StreamIdentity> stream);

    // A snapshot of the current state for a job.
    PerformanceEditRequest request(std::string label) const;

    // Whether the transaction carries a change it may apply.
    Result<bool, PerformanceError> validate(const PerformanceTransaction& transaction) const;
    // Three outcomes need telling apart: a refusal, which returns the transaction, an accepted
    // transaction that carried no change, and an applied change. A false result is therefore not
    // an error.
    Result<bool, RefusedTransaction> try_consume(PerformanceTransaction transaction);
    Result<bool, PerformanceError> consume(PerformanceTransaction transaction);

    bool undo();
    bool redo();
    // The method is const, so looking at a step does not take it. An error means the step is
    // refused, while an empty optional is a success without a project to hand out; check both
    // layers before using the handle.
    Result<std::optional<dsp::SharedHandle<synth::PerformanceProject>>, PerformanceError> peek_history(
        HistoryDirection direction) const;
    Result<std::optional<dsp::SharedHandle<synth::PerformanceProject>>, PerformanceError> check_undo() const;
    Result<std::optional<dsp::SharedHandle<synth::PerformanceProject>>, PerformanceError> check_redo() const;
    bool undo_keeps_tempo() const noexcept;
    bool redo_keeps_tempo() const noexcept;
    void mark_saved();

    // This refers to the live history, not a copy, so a later consume, undo or redo can change it
    // or invalidate references to its entries.
    const std::deque<PerformanceHistoryEntry>& undo_entries() const noexcept { return undo_; }
    const std::vector<PerformanceHistoryEntry>& redo_entries() const noexcept { return redo_; }
    const PerformanceRevision& current() const noexcept { return current_; }
    std::uint64_t counter() const noexcept { return counter_; }
    const IdentityToken& identity() const noexcept { return identity_; }
    bool dirty() const noexcept { return dirty_; }
    // Dereferences the handle without a check, so targets_ must be set for as long as the object
    // is in use.
    const synth::AutomationTargetIndex& targets() const noexcept { return *targets_; }

private:
    PerformanceAuthoring(PerformanceRevision revision, std::uint64_t max_entries, std::uint64_t max_bytes,
                         std::optional<synth::StreamIdentity> stream);
    void record(PerformanceHistoryEntry entry);
    void refresh_dirty();
    Result<std::optional<dsp::SharedHandle<synth::PerformanceProject>>, PerformanceError> checked_step(
        HistoryDirection direction, bool keeps_tempo, bool empty) const;

    // Newest and oldest entries are both cheap to remove from a deque, so undo can work at one end
    // while the entry and byte limits trim the other.
    std::deque<PerformanceHistoryEntry> undo_;
    std::vector<PerformanceHistoryEntry> redo_;
    std::uint64_t max_entries_;
    std::uint64_t max_bytes_;
    PerformanceRevision current_;
    // The reference point for the dirty flag, kept apart from current_ so that moving through the
    // history does not lose track of what was saved.
    PerformanceRevision saved_;
    dsp::SharedHandle<synth::AutomationTargetIndex> targets_;
    IdentityToken identity_;
    std::uint64_t counter_ = 0;
    std::optional<synth::StreamIdentity> stream_;
    // A cached answer, which lets dirty() be a plain read. Code that changes current_ or saved_
    // has to call refresh_dirty, or the flag goes on describing the previous state.
    bool dirty_ = false;
};

}  // namespace orrin::sound_design
