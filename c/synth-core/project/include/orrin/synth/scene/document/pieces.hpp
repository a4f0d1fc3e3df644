// The instrument-side pieces of the scene document: MPE member counts, timed
// notes, piano layers, the error conversions of the builders the reader calls
// and the compile cache through which modular entries that share sources
// reuse one another's prepared assets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/engine/scene.hpp"
#include "orrin/synth/instruments/piano/bank.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/project/document/bytes.hpp"
#include "orrin/synth/scene/document/assets.hpp"
#include "orrin/synth/scene/document/error.hpp"

namespace orrin::synth {

// The last two bytes of an MPE input record. Each count is at most 15 and,
// with both zones, the two together at most 14.
struct MpeMemberCounts {
    std::uint8_t lower = 0;
    std::uint8_t upper = 0;

    bool valid() const noexcept;
    // Written as stored, unchecked.
    [[nodiscard]] WriteStatus encode(DocumentWriter& writer) const noexcept;
    // Refuses short input and an invalid pair.
    static Result<MpeMemberCounts, ReadCode> decode(DocumentCursor& cursor) noexcept;
    friend bool operator==(const MpeMemberCounts&, const MpeMemberCounts&) = default;
};

// Start, length, key, detune, velocity: 25 bytes, values as stored.
Status<SceneError> encode_scene_note(const ScheduledNote& note, DocumentWriter& writer);
Result<ScheduledNote, SceneError> decode_scene_note(DocumentCursor& cursor);

// Asset index, the five key and velocity bytes, cents and gain; the layer
// shares the asset's sample. Nothing is checked or clamped: the bank does that.
Status<SceneError> encode_scene_piano_layer(const PianoBankLayer& layer, const SceneAssetTable& table,
                                            DocumentWriter& writer);
Result<PianoBankLayer, SceneError> decode_scene_piano_layer(DocumentCursor& cursor, const SceneAssetTable& table);

// A bank refusal: InvalidDescription with its text.
SceneError scene_error_from_bank(const PianoBankError& error);
// A storage refusal becomes Policy carrying it; any other patch error
// InvalidDescription with the patch error's text.
SceneError scene_error_from_patch(const PatchError& error);

// What lets modular entries of one scene read share prepared sources: with
// reuse on, an entry whose sources match an earlier one's (by asset key) is
// compiled against that earlier program. Entries are only ever added.
struct ModularCompileCache {
    bool reuse_prepared_sources = false;
    std::vector<std::pair<std::string, compile::CompiledPatchHandle>> entries;
};

// The part of a patch text that decides its prepared sources, as canonical
// JSON: the wavetables, spectra and samples, the four precision fields and
// the sorted, distinct (bank, phase source law) pairs of its wavetable nodes.
// A text that is not JSON is InvalidDescription.
Result<std::string, SceneError> patch_asset_key(std::string_view text);

// Compiles one modular entry's patch text for `stream`, with storage from the
// budget when one is given; through the cache when it reuses prepared sources.
Result<compile::CompiledPatchHandle, SceneError> decode_modular_entry(std::string_view text, ModularCompileCache& cache,
                                                                      const dsp::SynthesisBudget* budget,
                                                                      StreamIdentity stream = kNoStream);

}  // namespace orrin::synth
