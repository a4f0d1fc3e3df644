/*
 * Keeps a scene's stereo sample data once per distinct content and moves it to and from a
 * document, with a SHA-256 digest beside each asset. SceneAssetTable::intern hands out indices,
 * looking first at the left buffer's address and then at the digest. encode writes assets in index
 * order, and read_asset_section verifies each one and interns it in the same order, so indices
 * survive a round trip. digest_asset_file stands apart and hashes a regular file from disk.
 */
#include "orrin/synth/scene/document/assets.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::synth {
namespace {

constexpr std::string_view kDigestTag = "brenik-planar-pcm-v1";

template <class T>
void put_le(std::uint8_t* out, T value) noexcept {
    // Shifting instead of copying memory gives the same bytes on any host: 0x01020304 goes out as
    // 04 03 02 01.
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Samples as little-endian bit patterns, a block at a time.
void update_samples(Sha256& sha, std::span<const float> samples) noexcept {
    std::array<std::uint8_t, 4096> block;
    std::size_t used = 0;
    for (const float s : samples) {
        put_le(block.data() + used, orrin::bit_cast<std::uint32_t>(s));
        used += 4;
        // The block size is a multiple of 4, so used lands on it exactly. For 1500 samples, 1024
        // fill one block and the other 476 go out below as 1904 bytes.
        if (used == block.size()) {
            sha.update(block);
            used = 0;
        }
    }
    if (used != 0) sha.update(std::span(block).first(used));
}

// n little-endian binary32 samples; a sample that is not finite refuses the
// asset before anything is digested.
Result<std::vector<float>, SceneError> read_channel(DocumentCursor& cursor, std::uint64_t frames) {
    auto bytes = cursor.read_bytes(static_cast<std::size_t>(frames) * 4);
    if (!bytes) return fail(SceneError::InvalidFile);
    std::vector<float> samples(static_cast<std::size_t>(frames));
    const std::uint8_t* p = bytes->data();
    for (float& s : samples) {
        // Each byte is widened before the shift; as a plain int, a high byte shifted by 24 could
        // run into the sign bit.
        const std::uint32_t bits =
            std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
        s = orrin::bit_cast<float>(bits);
        if (!std::isfinite(s)) return fail(SceneError::InvalidFile);
        p += 4;
    }
    return samples;
}

SceneError storage_refusal(dsp::SynthesisResourceError error) {
    return SceneError::policy(OutputRenderError(SynthesisStorageError(error)));
}

Result<SampleDataHandle, SceneError> read_asset(DocumentCursor& cursor, std::uint32_t rate, std::uint64_t frames,
                                                const dsp::SynthesisBudget* budget, StreamIdentity stream) {
    std::optional<dsp::SynthesisReservation> reservation;
    if (budget != nullptr) {
        // Eight bytes per frame cover two channels of 4-byte samples. Reserving before the
        // channels are read lets a spent budget refuse the asset before its buffers are allocated.
        // The product cannot overflow because read_asset_section bounds frames first.
        ORRIN_ASSIGN_OR_RETURN_WITH(auto reserved, budget->reserve(frames * 8, 2), storage_refusal);
        reservation.emplace(std::move(reserved));
    }
    ORRIN_ASSIGN_OR_RETURN(auto left, read_channel(cursor, frames));
    ORRIN_ASSIGN_OR_RETURN(auto right, read_channel(cursor, frames));
    // The same failure is reported as a storage error when a budget was given, and as an invalid
    // description when none was.
    const auto refusal = [&](const auto& error) {
        return budget != nullptr ? storage_refusal(error) : SceneError::invalid_description(message(error));
    };
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto built, SampleData::new_shared(std::move(left), std::move(right), rate, reservation, stream), refusal);
    return built;
}

// Closes the descriptor on every path.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

SceneError os_error(int code) { return SceneError::io(std::error_code(code, std::system_category())); }

}  // namespace

Digest scene_asset_digest(const SampleData& data) noexcept {
    std::array<std::uint8_t, 33> head{};  // tag, zero byte, rate, frame count
    // The tag fills bytes 0 to 19 and byte 20 stays zero from the initialiser, which is why the
    // rate starts at 21 and the frame count at 25. A tag of another length would need new offsets,
    // and any change here makes digests in existing documents mismatch.
    for (std::size_t i = 0; i < kDigestTag.size(); ++i) head[i] = static_cast<std::uint8_t>(kDigestTag[i]);
    put_le(head.data() + 21, data.sample_rate);
    put_le(head.data() + 25, static_cast<std::uint64_t>(data.left.size()));
    Sha256 sha;
    // Rate and length are hashed ahead of the samples, so equal samples at two rates count as two
    // assets.
    sha.update(head);
    update_samples(sha, data.left);
    update_samples(sha, data.right);
    return sha.finish();
}

Result<std::uint32_t, SceneError> SceneAssetTable::intern(SampleDataHandle data) {
    // A non-empty left channel is needed because its address serves as the lookup key below.
    check(data->sample_rate != 0 && !data->left.empty() && data->right.size() == data->left.size(),
          "scene asset sample data is not a stereo record with frames and a rate");
    const float* identity = data->left.data();
    // An address already known skips hashing the samples again.
    if (const auto it = by_identity_.find(identity); it != by_identity_.end()) return it->second;
    const Digest digest = scene_asset_digest(*data);
    if (const auto it = by_content_.find(digest); it != by_content_.end()) {
        by_identity_.emplace(identity, it->second);
        return it->second;
    }
    // Tested only for new content, so content already present still gets its index when the table
    // is full.
    if (assets_.size() >= kMaxAssets) return fail(SceneError::TooLarge);
    const auto index = static_cast<std::uint32_t>(assets_.size());
    // The table keeps the record alive, so its identity cannot be reused by
    // another record while the table lives.
    assets_.push_back(std::move(data));
    digests_.push_back(digest);
    by_content_.emplace(digest, index);
    by_identity_.emplace(identity, index);
    return index;
}

// Looks up by buffer address alone. A copy with equal samples that was never interned is refused,
// so data must pass through intern first.
Result<std::uint32_t, SceneError> SceneAssetTable::index_of(const SampleData& data) const noexcept {
    const auto it = by_identity_.find(data.left.data());
    if (it == by_identity_.end()) return fail(SceneError::InvalidFile);
    return it->second;
}

Result<SampleDataHandle, SceneError> SceneAssetTable::get(std::uint32_t index) const noexcept {
    if (index >= assets_.size()) return fail(SceneError::InvalidFile);
    return assets_[index];
}

Status<SceneError> SceneAssetTable::encode(DocumentWriter& writer) const noexcept {
    const auto written = [](WriteStatus s) { return s == WriteStatus::Written; };
    if (!written(writer.put_u32(static_cast<std::uint32_t>(assets_.size())))) return fail(SceneError::TooLarge);
    std::array<std::uint8_t, 4096> block;
    for (std::size_t a = 0; a < assets_.size(); ++a) {
        const SampleData& asset = *assets_[a];
        // digests_ runs parallel to assets_, so the digest computed in intern is written without
        // hashing again.
        if (!written(writer.put_bytes(digests_[a])) || !written(writer.put_u32(asset.sample_rate)) ||
            !written(writer.put_u64(asset.left.size()))) {
            return fail(SceneError::TooLarge);
        }
        // Samples go out a block at a time; a refused block is retried
        // sample by sample so that the document stops exactly at the cap.
        for (const auto* channel : {&asset.left, &asset.right}) {
            const std::span<const float> samples(*channel);
            // A block holds 1024 samples, so a channel of 2500 goes out as 1024, 1024 and 452.
            for (std::size_t at = 0; at < samples.size(); at += block.size() / 4) {
                const auto part = samples.subspan(at, std::min(block.size() / 4, samples.size() - at));
                for (std::size_t i = 0; i < part.size(); ++i)
                    put_le(block.data() + 4 * i, orrin::bit_cast<std::uint32_t>(part[i]));
                if (written(writer.put_bytes(std::span(block).first(4 * part.size())))) continue;
                for (const float s : part) {
                    if (!written(writer.put_f32(s))) return fail(SceneError::TooLarge);
                }
            }
        }
    }
    return {};
}

Result<SceneAssetTable, SceneError> read_asset_section(DocumentCursor& cursor, const dsp::SynthesisBudget* budget,
                                                       StreamIdentity stream) {
    auto count = cursor.read_u32();
    if (!count) return fail(SceneError::InvalidFile);
    if (*count > SceneAssetTable::kMaxAssets) return fail(SceneError::TooLarge);
    // On any refusal the table goes, and with it every asset and reservation.
    SceneAssetTable table;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto stored = cursor.read_bytes(32);
        auto rate = cursor.read_u32();
        auto frames = cursor.read_u64();
        if (!stored || !rate || !frames) return fail(SceneError::InvalidFile);
        // The largest count let through, 2^61 - 1, times 8 bytes is 2^64 - 8 and still fits in 64
        // bits; one more would wrap to 0.
        if (*frames > (std::uint64_t{1} << 61) - 1) return fail(SceneError::TooLarge);
        // Checked before any sample buffer is allocated, so a large count in a short file costs no
        // memory. With 79 bytes left, 9 frames pass and 10 are refused. Zero rates and frame
        // counts must stop here because intern treats them as a failed check.
        if (cursor.remaining() / 8 < *frames || *rate == 0 || *frames == 0) return fail(SceneError::InvalidFile);
        ORRIN_ASSIGN_OR_RETURN(auto asset, read_asset(cursor, *rate, *frames, budget, stream));
        Digest expected;
        std::memcpy(expected.data(), stored->data(), expected.size());
        const Digest actual = scene_asset_digest(*asset);
        // A repeated digest is refused too: intern would fold it into the earlier asset, and the
        // indices after it would no longer match their positions in the file.
        if (actual != expected || table.by_content_.contains(actual)) return fail(SceneError::AssetMismatch);
        ORRIN_TRY(table.intern(std::move(asset)));
    }
    return table;
}

Result<std::pair<Digest, std::uint64_t>, SceneError> digest_asset_file(const std::string& path) {
    FileDescriptor file;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; such a file is then
    // refused by the type test.
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) return fail(os_error(errno));
    struct stat info {};
    // Asks about the open descriptor rather than the path, so the type tested belongs to the very
    // file that is read.
    if (::fstat(file.fd, &info) != 0) return fail(os_error(errno));
    if (!S_ISREG(info.st_mode)) return fail(os_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    Sha256 sha;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> block(65'536);
    while (true) {
        // A read may return fewer bytes than asked, so only 0 ends the loop, and a call
        // interrupted by a signal is repeated.
        const ssize_t got = ::read(file.fd, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(os_error(errno));
        }
        if (got == 0) break;
        const auto n = static_cast<std::uint64_t>(got);
        if (size > UINT64_MAX - n) return fail(SceneError::TooLarge);
        // The size is counted from the bytes read, not taken from fstat, so it matches what was
        // hashed even if the file's length changes meanwhile.
        size += n;
        sha.update(std::span(block).first(static_cast<std::size_t>(n)));
    }
    return std::pair{sha.finish(), size};
}

}  // namespace orrin::synth
