/*
 * Converts revisions, session status and control fences between in-memory values and versioned
 * transport records, and tells where a given revision stands. The from functions copy without
 * checking; the way back checks version, kind and nonzero identities and, for a status, the order
 * of its revisions. A status read back this way therefore has the ordering that classify_revision
 * relies on.
 */
#include "orrin/synth_host/runtime/owner/status.hpp"

#include <limits>

namespace orrin::synth_host {

// True when a equals c and b directly follows d: (7, 5, 7, 4) passes, (7, 6, 7, 4) and (8, 5, 7,
// 4) do not. The largest d is refused first, since d + 1 would wrap to 0 and make b = 0 look like
// its successor.
bool is_next_revision(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) noexcept {
    if (d == std::numeric_limits<std::uint64_t>::max() || a != c) return false;
    return b == d + 1;
}

std::string_view message(StatusRecordError error) noexcept {
    switch (error) {
        case StatusRecordError::SessionTransport: return "invalid session revision transport version or kind";
        case StatusRecordError::SessionZero: return "zero session revision identity";
        case StatusRecordError::AuthoringTransport: return "invalid authoring revision transport version or kind";
        case StatusRecordError::AuthoringZero: return "zero authoring revision identity";
        case StatusRecordError::StatusTransport: return "invalid session status transport version";
        case StatusRecordError::Incoherent: return "incoherent session status transport observation";
        case StatusRecordError::FenceTransport: return "invalid private control fence transport version or kind";
    }
    return {};
}

RevisionDto RevisionDto::from(SessionRevision revision) noexcept {
    return {1, RevisionKind::Session, revision.owner, revision.number};
}

RevisionDto RevisionDto::from(AuthoringRevision revision) noexcept {
    return {1, RevisionKind::Authoring, revision.owner, revision.number};
}

// A wrong version or kind is reported ahead of a zero identity. Either owner or number being zero
// is enough to refuse.
Result<SessionRevision, StatusRecordError> RevisionDto::session_revision() const noexcept {
    if (version != 1 || kind != RevisionKind::Session) return fail(StatusRecordError::SessionTransport);
    if (owner == 0 || number == 0) return fail(StatusRecordError::SessionZero);
    return SessionRevision{owner, number};
}

Result<AuthoringRevision, StatusRecordError> RevisionDto::authoring_revision() const noexcept {
    if (version != 1 || kind != RevisionKind::Authoring) return fail(StatusRecordError::AuthoringTransport);
    if (owner == 0 || number == 0) return fail(StatusRecordError::AuthoringZero);
    return AuthoringRevision{owner, number};
}

StatusDto StatusDto::from(const SessionStatus& status) noexcept {
    StatusDto dto{1, RevisionDto::from(status.latest_admitted), RevisionDto::from(status.installed), std::nullopt};
    // A missing rendered revision stays missing. Writing it as a zero revision would make status()
    // refuse the record.
    if (status.last_rendered) dto.last_rendered = RevisionDto::from(*status.last_rendered);
    return dto;
}

// Nested revisions are converted first, so their errors win over a wrong status version, and
// check() compares only well-formed revisions.
Result<SessionStatus, StatusRecordError> StatusDto::status() const noexcept {
    SessionStatus status;
    ORRIN_ASSIGN_OR_RETURN(status.latest_admitted, latest_admitted.session_revision());
    ORRIN_ASSIGN_OR_RETURN(status.installed, installed.session_revision());
    if (last_rendered) {
        ORRIN_ASSIGN_OR_RETURN(status.last_rendered, last_rendered->session_revision());
    }
    if (version != 1) return fail(StatusRecordError::StatusTransport);
    return check(status);
}

// All revisions must share one owner, and the numbers must satisfy admitted >= installed >=
// rendered. Numbers 5, 4, 3 and 5, 5, 5 pass, while 4, 5, 3 is incoherent. Without a rendered
// revision only the first pair is compared.
Result<SessionStatus, StatusRecordError> StatusDto::check(const SessionStatus& status) noexcept {
    const SessionRevision& admitted = status.latest_admitted;
    const SessionRevision& installed = status.installed;
    bool coherent = admitted.owner == installed.owner && admitted.number >= installed.number;
    if (const auto& rendered = status.last_rendered) {
        coherent = coherent && rendered->owner == admitted.owner && installed.number >= rendered->number;
    }
    if (!coherent) return fail(StatusRecordError::Incoherent);
    return status;
}

// Only the latest admitted number gets past the first three tests. With admitted 5 and installed
// 4, number 6 is Ahead, 5 is Admitted, and 4 is Superseded although it is installed. With both at
// 5, number 5 is Rendered if the last rendered is 5, and Installed if that is 4 or absent.
RevisionPlace StatusDto::classify_revision(const SessionStatus& status, std::uint64_t owner,
                                           std::uint64_t number) noexcept {
    const SessionRevision& admitted = status.latest_admitted;
    if (owner != admitted.owner) return RevisionPlace::Foreign;
    if (number > admitted.number) return RevisionPlace::Ahead;
    if (number < admitted.number) return RevisionPlace::Superseded;
    const SessionRevision revision{owner, number};
    if (revision != status.installed) return RevisionPlace::Admitted;
    if (!status.last_rendered) return RevisionPlace::Installed;
    return revision == *status.last_rendered ? RevisionPlace::Rendered : RevisionPlace::Installed;
}

FenceDto FenceDto::from(const ControlFence& fence) noexcept {
    return {1, RevisionDto::from(fence.session), fence.through};
}

// The session revision is checked before the fence's own version. The through value is passed on
// without a limit, zero included.
Result<ControlFence, StatusRecordError> FenceDto::fence() const noexcept {
    ControlFence fence;
    ORRIN_ASSIGN_OR_RETURN(fence.session, session.session_revision());
    if (version != 1) return fail(StatusRecordError::FenceTransport);
    fence.through = through;
    return fence;
}

}  // namespace orrin::synth_host
