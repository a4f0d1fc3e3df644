#include "orrin/synth/scene/document/assets.hpp"

#include <array>
#include <bit>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::synth {
namespace {

constexpr std::string_view kDigestTag = "brenik-planar-pcm-v1";

template <class T>
void put_le(std::uint8_t* out, T value) noexcept {
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Samples as little-endian bit patterns, a block at a time.
void update_samples(Sha256& sha, std::span<const float> samples) noexcept {
    std::array<std::uint8_t, 4096> block;
    std::size_t used = 0;
    for (const float s : samples) {
        put_le(block.data() + used, std::bit_cast<std::uint32_t>(s));
        used += 4;
        if (used == block.size()) {
            sha.update(block);
            used = 0;
        }
    }
    if (used != 0) sha.update(std::span(block).first(used));
}

}  // namespace

Digest scene_asset_digest(const SampleData& data) noexcept {
    std::array<std::uint8_t, 33> head{};  // tag, zero byte, rate, frame count
    for (std::size_t i = 0; i < kDigestTag.size(); ++i) head[i] = static_cast<std::uint8_t>(kDigestTag[i]);
    put_le(head.data() + 21, data.sample_rate);
    put_le(head.data() + 25, static_cast<std::uint64_t>(data.left.size()));
    Sha256 sha;
    sha.update(head);
    update_samples(sha, data.left);
    update_samples(sha, data.right);
    return sha.finish();
}

Result<std::uint32_t, SceneError> SceneAssetTable::intern(SampleDataHandle data) {
    check(data->sample_rate != 0 && !data->left.empty() && data->right.size() == data->left.size(),
          "scene asset sample data is not a stereo record with frames and a rate");
    const float* identity = data->left.data();
    if (const auto it = by_identity_.find(identity); it != by_identity_.end()) return it->second;
    const Digest digest = scene_asset_digest(*data);
    if (const auto it = by_content_.find(digest); it != by_content_.end()) {
        by_identity_.emplace(identity, it->second);
        return it->second;
    }
    if (assets_.size() >= kMaxAssets) return fail(SceneError::TooLarge);
    const auto index = static_cast<std::uint32_t>(assets_.size());
    // The table keeps the record alive, so its identity cannot be reused by
    // another record while the table lives.
    assets_.push_back(std::move(data));
    by_content_.emplace(digest, index);
    by_identity_.emplace(identity, index);
    return index;
}

Result<std::uint32_t, SceneError> SceneAssetTable::index_of(const SampleData& data) const noexcept {
    const auto it = by_identity_.find(data.left.data());
    if (it == by_identity_.end()) return fail(SceneError::InvalidFile);
    return it->second;
}

Status<SceneError> SceneAssetTable::encode(DocumentWriter& writer) const noexcept {
    const auto written = [](WriteStatus s) { return s == WriteStatus::Written; };
    if (!written(writer.put_u32(static_cast<std::uint32_t>(assets_.size())))) return fail(SceneError::TooLarge);
    for (const auto& asset : assets_) {
        const Digest digest = scene_asset_digest(*asset);
        if (!written(writer.put_bytes(digest)) || !written(writer.put_u32(asset->sample_rate)) ||
            !written(writer.put_u64(asset->left.size()))) {
            return fail(SceneError::TooLarge);
        }
        for (const auto* channel : {&asset->left, &asset->right}) {
            for (const float s : *channel) {
                if (!written(writer.put_f32(s))) return fail(SceneError::TooLarge);
            }
        }
    }
    return {};
}

}  // namespace orrin::synth
