// The PCM assets of a scene: every distinct sample record once, in the order
// the scene's entries first use it, each identified by a content digest. The
// table is gathered before the scene is written; entries then refer to an
// asset by its position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/project/document/bytes.hpp"
#include "orrin/synth/sample/data.hpp"
#include "orrin/synth/scene/document/error.hpp"

namespace orrin::synth {

// SHA-256 of "brenik-planar-pcm-v1", a zero byte, the rate (u32), the frame
// count (u64), then the left and the right samples as u32 bit patterns, all
// little-endian.
Digest scene_asset_digest(const SampleData& data) noexcept;

class SceneAssetTable {
public:
    static constexpr std::size_t kMaxAssets = 65'535;

    // Position of the record: by identity (its left-channel storage, shared
    // by every reference to one record), else by content, else appended.
    // TooLarge when a new asset would be the 65,536th. The record must hold
    // at least one frame, equal channel lengths and a rate other than 0.
    Result<std::uint32_t, SceneError> intern(SampleDataHandle data);

    // Position of a record gathered into the table, by identity only;
    // InvalidFile for any other record, even one of equal content.
    Result<std::uint32_t, SceneError> index_of(const SampleData& data) const noexcept;

    // Appends the asset section: the count (u32), then per asset its digest,
    // rate (u32), frame count (u64), left and right samples. Stops at the
    // first refused append with TooLarge; the caller discards the buffer.
    Status<SceneError> encode(DocumentWriter& writer) const noexcept;

    // Reader side: the asset at a position; InvalidFile past the end.
    Result<SampleDataHandle, SceneError> get(std::uint32_t index) const noexcept;

    std::span<const SampleDataHandle> assets() const noexcept { return assets_; }
    std::size_t size() const noexcept { return assets_.size(); }

private:
    friend Result<SceneAssetTable, SceneError> read_asset_section(DocumentCursor&, const dsp::SynthesisBudget*,
                                                                  StreamIdentity);

    std::vector<SampleDataHandle> assets_;
    std::vector<Digest> digests_;  // by position
    std::map<Digest, std::uint32_t> by_content_;
    std::unordered_map<const float*, std::uint32_t> by_identity_;
};

// Reads an asset section. With a budget every asset first reserves its two
// channels (8 bytes a frame, 2 allocations) and keeps that reservation; a
// refusal is Policy carrying the storage error. Counts and frame counts are
// checked against the bytes left before anything is allocated; each stored
// digest must match its content and no digest may repeat (AssetMismatch).
// Every asset is admitted to `stream`.
Result<SceneAssetTable, SceneError> read_asset_section(DocumentCursor& cursor, const dsp::SynthesisBudget* budget,
                                                       StreamIdentity stream = kNoStream);

// SHA-256 and byte size of a regular file, read in 64 KiB blocks. Anything
// but a regular file (a FIFO, a device, a directory) is refused as Io without
// waiting on it.
Result<std::pair<Digest, std::uint64_t>, SceneError> digest_asset_file(const std::string& path);

}  // namespace orrin::synth
