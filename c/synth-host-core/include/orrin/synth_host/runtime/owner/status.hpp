// The identities both halves of the plug-in name the live sound by: a session
// revision per installed sound, an authoring revision per version of the host
// document, the status the owner publishes from them, and the fence of the
// private control stream. The editor receives them inside results as the
// transport records below (their JSON beside, in status_json.hpp); reading a
// record checks it and never repairs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/base/error.hpp"

namespace orrin::synth_host {

struct SessionRevision {
    std::uint64_t owner = 0;
    std::uint64_t number = 0;
    friend constexpr bool operator==(const SessionRevision&, const SessionRevision&) = default;
};

struct AuthoringRevision {
    std::uint64_t owner = 0;
    std::uint64_t number = 0;
    friend constexpr bool operator==(const AuthoringRevision&, const AuthoringRevision&) = default;
};

struct SessionStatus {
    SessionRevision latest_admitted;
    SessionRevision installed;
    std::optional<SessionRevision> last_rendered;
    friend constexpr bool operator==(const SessionStatus&, const SessionStatus&) = default;
};

// Where a session revision stands against a status; the values are the
// transport's.
enum class RevisionPlace : std::uint8_t {
    Admitted = 0,    // latest admitted, the audio side runs another
    Installed = 1,   // latest admitted and installed, not the last rendered
    Rendered = 2,    // latest admitted, installed and last rendered
    Superseded = 3,  // an older one of the same owner
    Ahead = 4,       // a newer one of the same owner
    Foreign = 5,     // another owner's
};

// Reached once the audio side of `session` consumed `through` queued updates.
struct ControlFence {
    SessionRevision session;
    std::uint64_t through = 0;
    friend constexpr bool operator==(const ControlFence&, const ControlFence&) = default;
};

// True when (a, b) directly follows (c, d); d at the largest u64 has no
// follower (no wrap-around).
bool is_next_revision(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) noexcept;

enum class StatusRecordError : std::uint8_t {
    SessionTransport,    // version or kind of a session revision
    SessionZero,         // owner or number 0
    AuthoringTransport,  // version or kind of an authoring revision
    AuthoringZero,
    StatusTransport,  // status version
    Incoherent,
    FenceTransport,
};
std::string_view message(StatusRecordError error) noexcept;

enum class RevisionKind : std::uint8_t { Session, Authoring };

struct RevisionDto {
    std::uint32_t version = 1;
    RevisionKind kind = RevisionKind::Session;
    std::uint64_t owner = 0;
    std::uint64_t number = 0;

    static RevisionDto from(SessionRevision revision) noexcept;
    static RevisionDto from(AuthoringRevision revision) noexcept;
    Result<SessionRevision, StatusRecordError> session_revision() const noexcept;
    Result<AuthoringRevision, StatusRecordError> authoring_revision() const noexcept;
    friend constexpr bool operator==(const RevisionDto&, const RevisionDto&) = default;
};

struct StatusDto {
    std::uint32_t version = 1;
    RevisionDto latest_admitted;
    RevisionDto installed;
    std::optional<RevisionDto> last_rendered;

    static StatusDto from(const SessionStatus& status) noexcept;
    // The revisions first (their errors), then the version, then check.
    Result<SessionStatus, StatusRecordError> status() const noexcept;
    // The coherence rule: one owner, rendered <= installed <= admitted.
    static Result<SessionStatus, StatusRecordError> check(const SessionStatus& status) noexcept;
    static RevisionPlace classify_revision(const SessionStatus& status, std::uint64_t owner,
                                           std::uint64_t number) noexcept;
    friend constexpr bool operator==(const StatusDto&, const StatusDto&) = default;
};

struct FenceDto {
    std::uint32_t version = 1;
    RevisionDto session;
    std::uint64_t through = 0;

    static FenceDto from(const ControlFence& fence) noexcept;
    Result<ControlFence, StatusRecordError> fence() const noexcept;
    friend constexpr bool operator==(const FenceDto&, const FenceDto&) = default;
};

}  // namespace orrin::synth_host
