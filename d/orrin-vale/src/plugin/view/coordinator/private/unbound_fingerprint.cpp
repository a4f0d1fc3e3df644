/*
 * Boils the coordinator's state and its inputs down to one 64-bit value by writing them, field
 * after field, into a single SipHash-1-3 stream. Feed turns each kind of value into bytes, and
 * coordinator_fingerprint fixes the sequence in which they go in. The hash depends on that
 * sequence, so moving, adding or dropping a field changes the result even for the same state.
 * Nothing is cached or modified: each call builds its own Feed and returns its finish().
 */
#include "orrin/plugin/view/coordinator/private/unbound_fingerprint.hpp"

#include "orrin/base/siphash.hpp"

namespace orrin::plugin::view {
namespace {

class Feed {
public:
    void integer(std::uint64_t value) noexcept { hash_.write_u64(value); }
    void flag(bool value) noexcept {
        const std::uint8_t byte = value ? 1 : 0;
        hash_.write(std::span(&byte, 1));
    }
    // The closing 255 byte cannot occur in valid UTF-8, so it marks where a text ends. Without it
    // "ab" then "c" would write the same bytes as "a" then "bc".
    void text(std::string_view value) noexcept {
        hash_.write(std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
        static constexpr std::uint8_t kEnd = 255;
        hash_.write(std::span(&kEnd, 1));
    }
    void revision(std::uint64_t owner, std::uint64_t number) noexcept {
        integer(owner);
        integer(number);
    }
    template <class T, class F>
    void optional(const std::optional<T>& value, F&& feed) noexcept {
        // The flag goes in before the value, so an absent number (one 0 byte) stays distinct from
        // a present zero (a 1 byte, then the zero integer).
        flag(value.has_value());
        if (value) feed(*value);
    }
    std::uint64_t finish() const noexcept { return hash_.finish(); }

private:
    SipHasher13 hash_;
};

}  // namespace

std::uint64_t coordinator_fingerprint(const UnboundState& state, const CoordinatorFingerprintInput& input) noexcept {
    Feed feed;
    feed.integer(input.connection);
    feed.integer(input.refresh_counter);
    feed.integer(input.authoring_counter);
    feed.integer(input.document_generation);
    feed.integer(input.pending_values);
    for (bool busy : {input.request_pending, input.admission_pending, input.not_idle, input.refresh_pending,
                      input.blocked, input.import_open}) {
        feed.flag(busy);
    }
    feed.flag(state.batch.has_value());
    feed.flag(state.gesture.has_value());
    // With no gesture this and the next flag are written as false rather than skipped, which keeps
    // the later fields at the same place in the stream.
    feed.flag(state.gesture && state.gesture->stale);
    feed.flag(state.gesture && state.gesture->last_value);
    feed.flag(state.needs_observation);
    feed.optional(input.session_revision, [&](const SessionRevision& r) { feed.revision(r.owner, r.number); });
    feed.optional(input.observation, [&](const UnboundObservation& o) {
        feed.revision(o.session.owner, o.session.number);
        feed.revision(o.authoring.owner, o.authoring.number);
        // Of bound only the number of entries is written; the two revisions above stand beside it.
        feed.integer(o.bound.size());
        feed.flag(o.private_fence);
    });
    feed.optional(input.status_time, [&](std::uint64_t t) { feed.integer(t); });
    feed.optional(input.owner, [&](std::uint64_t owner) { feed.integer(owner); });
    feed.integer(input.owner_counter);
    feed.flag(input.owner_focused);
    feed.flag(input.owner_detached);
    feed.text(input.status_text);
    // Null is written as a flag of its own, and the session is dereferenced only behind the check.
    feed.flag(input.session != nullptr);
    if (input.session != nullptr) {
        const service::editor::HostDocument& document = input.session->document();
        feed.revision(document.session.owner, document.session.number);
        feed.revision(document.authoring.owner, document.authoring.number);
        feed.optional(input.session->awaiting_installation(),
                      [&](const SessionRevision& r) { feed.revision(r.owner, r.number); });
        feed.flag(input.session->has_prepared_edit());
        feed.flag(input.session->awaits_admission());
        feed.integer(input.session->edits().undo_history().size());
        feed.integer(input.session->edits().redo_history().size());
        feed.integer(input.session->edits().revision());
    }
    feed.text(input.diagnostics_summary);
    // The length comes first because the list varies in size: one flag and two flags then differ
    // from the start, and list bytes cannot pass for those of the next field.
    feed.integer(input.view_flags.size());
    for (bool flag : input.view_flags) feed.flag(flag);
    feed.integer(input.view_texts.size());
    for (const auto& text : input.view_texts) feed.optional(text, [&](std::string_view t) { feed.text(t); });
    feed.flag(state.latest.has_value());
    feed.flag(state.gesture && state.gesture->finished);
    feed.flag(input.edit_pending);
    feed.flag(input.reload_requested);
    feed.flag(input.needs_snapshot);
    feed.optional(input.request, [&](const FingerprintRequest& r) {
        feed.integer(r.ticket.client_owner);
        feed.integer(r.ticket.client_connection);
        feed.integer(r.ticket.number);
        feed.integer(r.kind);
    });
    feed.optional(input.progress, [&](const FingerprintProgress& p) {
        feed.revision(p.latest_admitted.owner, p.latest_admitted.number);
        feed.integer(p.installed);
        feed.optional(p.last_rendered, [&](std::uint64_t n) { feed.integer(n); });
    });
    feed.integer(input.client);
    // Last and only when present, so that an input without them hashes as before.
    if (const auto& v = input.live_view) {
        feed.integer(v->status);
        feed.flag(v->registered);
        feed.integer(v->registry_revision);
        feed.optional(v->token, [&](std::uint64_t t) { feed.integer(t); });
        feed.text(v->text);
    }
    // An absent count writes nothing at all, not even the 0 flag that optional() would add.
    if (input.records) feed.integer(*input.records);
    return feed.finish();
}

}  // namespace orrin::plugin::view
