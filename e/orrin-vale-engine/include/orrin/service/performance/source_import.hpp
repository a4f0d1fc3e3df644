// Bringing outside material into the current sound off the GUI thread: audio
// as a sample or a wavetable, a JSON source document, Scala scales and
// keyboard mappings, or a tuning document. The import turns the file(s) into
// one sound edit applied to the transaction it was given; any failure is a
// text and leaves the current design as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/codec/audio/decode.hpp"
#include "orrin/service/performance/library_jobs.hpp"
#include "orrin/sound_design/assets/asset_edit.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/tuning/model.hpp"

namespace orrin::service {

inline constexpr std::size_t kMaxSourceFileBytes = 1'048'576;
inline constexpr codec::DecodeLimits kSampleDecodeLimits = codec::DecodeLimits::long_import();
inline constexpr codec::DecodeLimits kWavetableDecodeLimits = codec::DecodeLimits::short_import();

namespace source_import {
// The audio and JSON kinds name the bank they fill; it is replaced when the
// sound has one of that id, else added.
struct AudioSample {
    std::uint32_t slot = 0;
    float root_frequency = 440.0f;
};
struct WavetableFromAudio {
    std::uint32_t slot = 0;
    std::uint64_t frame_size = 2048;
    sound_design::SourceChannel channel = sound_design::SourceChannel::Left;
};
// What the frames of a JSON source document fill: a wavetable bank (each frame
// an array of numbers) or a spectral bank (each frame an array of partials,
// `{"ratio", "level", "phase"}` objects or arrays of those three numbers).
enum class JsonFrames : std::uint8_t { Wavetable = 0, Spectrum = 1 };
// An array of frames.
struct JsonSource {
    std::uint32_t slot = 0;
    JsonFrames frames = JsonFrames::Wavetable;
};
struct ScalaScale {};
struct ScaleWithMapping {
    std::filesystem::path mapping;
};
struct KeyboardMappingFile {};
struct TuningDocument {};
}  // namespace source_import

// The alternative's index is the import kind.
using SourceImport = std::variant<source_import::AudioSample, source_import::WavetableFromAudio,
                                  source_import::JsonSource, source_import::ScalaScale, source_import::ScaleWithMapping,
                                  source_import::KeyboardMappingFile, source_import::TuningDocument>;

// A scale brought into a sound without a tuning gets this mapping: twelve
// keys linear over 0..127, key 69 at 440 Hz.
synth::tuning::KeyboardMapping default_keyboard_mapping();

// A text source of at most 1 MiB; special files are refused without blocking.
Result<std::vector<std::uint8_t>, std::string> read_source_file(const std::filesystem::path& path);

Result<sound_design::PreparedEdit, std::string> import_source(const std::filesystem::path& path,
                                                              const SourceImport& request,
                                                              sound_design::EditTransaction design);

// The import as a "source-import" job: `DesignPrepared`, or its failure text.
JobHandle<PreparationOutcome> spawn_source_import(const std::shared_ptr<JobStarter>& starter,
                                                  std::filesystem::path path, SourceImport request,
                                                  sound_design::EditTransaction design);

}  // namespace orrin::service
