#include <algorithm>

#include "orrin/synth/project/document/bytes.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/recording/take/take_file.hpp"

namespace orrin::synth {
namespace {

constexpr std::size_t kDigestBytes = 32;
constexpr std::size_t kVersionEnd = kProjectMagic.size() + 4;

std::unexpected<PerformanceProjectError> invalid() {
    return std::unexpected(PerformanceProjectError(PerformanceProjectError::InvalidFile));
}

// Writing never fails for a value; only the cap or memory stops it.
Status<PerformanceProjectError> written(WriteStatus status) {
    if (status == WriteStatus::Written) return {};
    return std::unexpected(PerformanceProjectError::TooLarge);
}

// A u64 length and that many bytes, inside what is left.
Result<std::span<const std::uint8_t>, PerformanceProjectError> read_sized(DocumentCursor& cursor) {
    if (cursor.remaining() < 8) return invalid();
    const std::uint64_t length = *cursor.read_u64();
    if (length > cursor.remaining()) return invalid();
    return *cursor.read_bytes(static_cast<std::size_t>(length));
}

}  // namespace

Result<std::vector<std::uint8_t>, PerformanceProjectError> PerformanceProject::encode() const {
    // Replacement definitions need the source-program records, which a binding
    // cannot hold yet: no project with replacements is valid so far.
    if (replacements_) return invalid();
    auto take_bytes = performance_file::encode(*take_);
    if (!take_bytes) return std::unexpected(PerformanceProjectError::recording(take_bytes.error()));
    const std::vector<std::uint8_t>& scene_bytes = *scene_.bytes;

    DocumentWriter writer;
    const std::uint32_t version = 1;
    for (const WriteStatus status :
         {writer.put_bytes(kProjectMagic), writer.put_u32(version), writer.put_bytes(sha256(scene_bytes)),
          writer.put_u64(scene_bytes.size()), writer.put_bytes(scene_bytes), writer.put_u64(take_bytes->size()),
          writer.put_bytes(*take_bytes)}) {
        if (auto ok = written(status); !ok) return std::unexpected(ok.error());
    }
    const Digest seal = sha256_buffer(writer);
    if (auto ok = written(writer.put_bytes(seal)); !ok) return std::unexpected(ok.error());
    return writer.take();
}

Result<PerformanceProject, PerformanceProjectError> PerformanceProject::decode(std::span<const std::uint8_t> bytes,
                                                                               const SceneDecodeContext& context) {
    if (bytes.size() > kMaxProjectBytes) return std::unexpected(PerformanceProjectError::TooLarge);
    // The seal comes first: nothing under it is looked at until it holds.
    if (bytes.size() < kDigestBytes) return invalid();
    const auto body = bytes.first(bytes.size() - kDigestBytes);
    const auto seal = bytes.last(kDigestBytes);
    const Digest digest = sha256(body);
    if (!std::equal(digest.begin(), digest.end(), seal.begin())) return invalid();
    if (bytes.size() < kDigestBytes + kProjectMagic.size() ||
        !std::equal(kProjectMagic.begin(), kProjectMagic.end(), body.begin()) ||
        bytes.size() < kDigestBytes + kVersionEnd) {
        return invalid();
    }

    DocumentCursor cursor(body.subspan(kProjectMagic.size()));
    const std::uint32_t version = *cursor.read_u32();
    if (version < 1 || version > 7) return std::unexpected(PerformanceProjectError::UnsupportedVersion);

    if (cursor.remaining() < kDigestBytes + 8) return invalid();
    const auto scene_digest = *cursor.read_bytes(kDigestBytes);
    auto scene_bytes = read_sized(cursor);
    if (!scene_bytes) return std::unexpected(scene_bytes.error());
    const Digest scene_sha = sha256(*scene_bytes);
    if (!std::equal(scene_sha.begin(), scene_sha.end(), scene_digest.begin())) return invalid();

    auto take_bytes = read_sized(cursor);
    if (!take_bytes) return std::unexpected(take_bytes.error());
    auto take = performance_file::decode(*take_bytes);
    if (!take) return std::unexpected(PerformanceProjectError::recording(take.error()));

    // Replacement sections need the source-program records to be read; until
    // they exist every version that carries one is refused.
    if (version != 1) return std::unexpected(PerformanceProjectError::UnsupportedVersion);
    if (cursor.remaining() != 0) return invalid();
    if (auto shape = check_project_take(*take, false); !shape) return std::unexpected(shape.error());

    auto scene = SceneDocument::decode(*scene_bytes, context);
    if (!scene) return std::unexpected(PerformanceProjectError::scene(std::move(scene.error())));
    return create(std::move(*scene), std::move(*take), std::nullopt);
}

}  // namespace orrin::synth
