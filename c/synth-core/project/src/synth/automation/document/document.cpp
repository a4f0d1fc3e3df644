/*
 * Turns a project and its automation lanes into one sealed byte document and back, and bakes lanes
 * into a project. Decoding runs read and then bake, while from_project and with_lanes enter at
 * bake directly. The bytes are magic, version, quantum, project length, project, lanes and last a
 * SHA-256 digest of everything before it.
 */
#include "orrin/synth/automation/document/document.hpp"

#include <algorithm>

#include "orrin/synth/automation/curves/bake.hpp"
#include "orrin/synth/automation/document/checks.hpp"
#include "orrin/synth/automation/document/lanes_bytes.hpp"
#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {
namespace {

constexpr std::size_t kDigestBytes = 32;
// Magic, version, quantum, project length.
constexpr std::size_t kHeaderBytes = 24;

std::unexpected<AutomationError> error(AutomationError::Kind kind) { return fail(AutomationError(kind)); }

// Limit becomes TooLarge, and content the writer cannot express becomes InvalidFile.
Status<AutomationError> written(WriteStatus status) {
    switch (status) {
        case WriteStatus::Written: return {};
        case WriteStatus::Limit: return error(AutomationError::TooLarge);
        case WriteStatus::Invalid: break;
    }
    return error(AutomationError::InvalidFile);
}

// Dereferences without a test, so the caller must know that four bytes exist at the offset; read
// ensures it with its size checks.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    DocumentCursor cursor(b.subspan(at, 4));
    return *cursor.read_u32();
}

}  // namespace

// Runs no lane checks of its own. Lanes should already satisfy check_global_lanes and
// check_structure, since read applies both to the result.
Result<std::vector<std::uint8_t>, AutomationError> AutomationDocument::encode(const PerformanceProject& project,
                                                                              std::span<const AutomationLane> lanes,
                                                                              std::uint32_t quantum) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto project_bytes, project.encode(), AutomationError::project);
    const std::uint32_t version = automation_document_version(lanes);
    DocumentWriter writer;
    // A braced list is evaluated left to right, which fixes the byte order of the header. All five
    // writes are attempted before the first status is looked at.
    for (const WriteStatus status :
         {writer.put_bytes(kAutomationMagic), writer.put_u32(version), writer.put_u32(quantum),
          writer.put_u64(project_bytes.size()), writer.put_bytes(project_bytes)}) {
        ORRIN_TRY(written(status));
    }
    ORRIN_TRY(written(encode_automation_lanes(writer, lanes, version)));
    // Taken before the digest itself is appended, so it covers the same bytes that read hashes as
    // body.
    const Digest seal = sha256_buffer(writer);
    ORRIN_TRY(written(writer.put_bytes(seal)));
    return writer.take();
}

Result<AutomationContent, AutomationError> AutomationDocument::read(std::span<const std::uint8_t> bytes,
                                                                    const SceneDecodeContext& context) {
    const std::size_t n = bytes.size();
    if (n > kMaxAutomationBytes) return error(AutomationError::TooLarge);
    // The seal first: nothing under it is looked at until it holds.
    if (n < kDigestBytes) return error(AutomationError::InvalidFile);
    const auto body = bytes.first(n - kDigestBytes);
    const Digest digest = sha256(body);
    if (!std::equal(digest.begin(), digest.end(), bytes.last(kDigestBytes).begin())) {
        return error(AutomationError::InvalidFile);
    }
    if (n < kDigestBytes + kAutomationMagic.size() ||
        !std::equal(kAutomationMagic.begin(), kAutomationMagic.end(), body.begin()) || n < kDigestBytes + 12) {
        return error(AutomationError::InvalidFile);
    }
    const std::uint32_t version = u32_at(body, 8);
    // Judged before the full header is required, so a sealed but short document of an unknown
    // version reports UnsupportedVersion rather than InvalidFile.
    if (version < 1 || version > 4) return error(AutomationError::UnsupportedVersion);
    if (n < kDigestBytes + kHeaderBytes) return error(AutomationError::InvalidFile);

    // Skips 8 bytes of magic and 4 of version. The quantum and the length take the other 4 + 8 of
    // the 24 header bytes, so both reads are known to succeed.
    DocumentCursor cursor(body.subspan(12));
    const std::uint32_t quantum = *cursor.read_u32();
    const std::uint64_t length = *cursor.read_u64();
    // The project and at least the lane count fit before the digest.
    if (length > cursor.remaining() || cursor.remaining() - length < 4) return error(AutomationError::InvalidFile);
    const auto project_bytes = *cursor.read_bytes(static_cast<std::size_t>(length));

    ORRIN_ASSIGN_OR_RETURN(auto lanes, decode_automation_lanes(cursor, version));
    // Lanes are judged before the project is decoded, so a document with faults in both reports
    // the lane error.
    ORRIN_TRY(check_global_lanes(lanes));
    ORRIN_TRY(check_structure(lanes, quantum));

    ORRIN_ASSIGN_OR_RETURN_WITH(auto project, PerformanceProject::decode(project_bytes, context),
                                AutomationError::project);
    return AutomationContent{std::move(project), std::move(lanes), quantum};
}

Result<AutomationDocument, AutomationError> AutomationDocument::decode(std::span<const std::uint8_t> bytes) {
    return decode_with(bytes, {});
}

Result<AutomationDocument, AutomationError> AutomationDocument::decode_with(std::span<const std::uint8_t> bytes,
                                                                            const SceneDecodeContext& context) {
    ORRIN_ASSIGN_OR_RETURN(auto content, read(bytes, context));
    return bake(std::move(content.project), std::move(content.lanes), content.quantum);
}

Result<AutomationDocument, AutomationError> AutomationDocument::bake(PerformanceProject project,
                                                                     std::vector<AutomationLane> lanes,
                                                                     std::uint32_t quantum) {
    // Repeats the checks of read for decoded lanes, because lanes from from_project and with_lanes
    // arrive here without them.
    ORRIN_TRY(check_global_lanes(lanes));
    ORRIN_TRY(check_structure(lanes, quantum));
    // The bake reads the project and the lanes, so both may be moved from only after it returns.
    ORRIN_ASSIGN_OR_RETURN(auto baked, bake_lanes(project, lanes, quantum));
    return AutomationDocument(std::move(project), std::move(baked), std::move(lanes), quantum);
}

Result<AutomationDocument, AutomationError> AutomationDocument::from_project(const PerformanceProject& project,
                                                                             std::vector<AutomationLane> lanes,
                                                                             std::uint32_t quantum) {
    return bake(project, std::move(lanes), quantum);
}

Result<AutomationDocument, AutomationError> AutomationDocument::with_lanes(const AutomationDocument& base,
                                                                           std::vector<AutomationLane> lanes,
                                                                           std::uint32_t quantum) {
    // Starts from the project kept beside the baked one, so commands of the base document's lanes
    // do not pile up under the new ones.
    return from_project(base.project_, std::move(lanes), quantum);
}

}  // namespace orrin::synth
