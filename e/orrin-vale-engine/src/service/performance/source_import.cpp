/*
 * Turns a source file into a single edit of a patch: audio becomes a sample or a wavetable, JSON a
 * wavetable or a spectrum, and Scala or tuning files a new tuning. import_source picks the reader
 * from the type of the request, builds the edit against the working patch of the transaction, then
 * applies it and returns the prepared result. Asset imports replace an entry that has the same id
 * and add one otherwise. Errors reach the caller as plain text. spawn_source_import runs the same
 * function in a background job that owns its arguments.
 */
#include "orrin/service/performance/source_import.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/performance/writers.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/synth/modular/patch/assets_json.hpp"
#include "orrin/synth/modular/patch/tuning_json.hpp"
#include "orrin/synth/tuning/scala.hpp"

namespace orrin::service {
namespace {

namespace imports = source_import;
namespace asset = sound_design::asset_edits;
using sound_design::SoundEdit;
using synth::tuning::KeyboardMapping;
using synth::tuning::ScaleTuning;

std::string tuning_text(const synth::tuning::TuningError& error) { return "invalid tuning: " + error.message(); }

const synth::Patch& current_patch(const sound_design::EditTransaction& design) {
    // A transaction always holds its working document.
    return design.document()->patch()->document;
}

// One channel maps to Mono and two to Stereo. Another count, such as 6, maps to Stated, and the
// number itself is passed along in all cases.
synth::DecodedAudio decoded(const pcm::PcmBuffer& pcm) {
    const std::uint64_t channels = pcm.channels();
    const auto layout = channels == 1   ? synth::ChannelLayout::Mono
                        : channels == 2 ? synth::ChannelLayout::Stereo
                                        : synth::ChannelLayout::Stated;
    return synth::DecodedAudio{layout, static_cast<std::uint32_t>(channels), pcm.samples, pcm.sample_rate, pcm.planar};
}

// Looks the id up in the patch to choose between replacing and adding, so an import into a held
// slot overwrites that sample instead of asking for a second entry with the same id.
SoundEdit sample_edit(const synth::Patch& patch, synth::SampleSpec sample) {
    const bool held = std::ranges::any_of(patch.samples, [&](const auto& s) { return s.id == sample.id; });
    if (held) return sound_design::AssetEdit{asset::ReplaceSample{std::move(sample)}};
    return sound_design::AssetEdit{asset::AddSample{std::move(sample)}};
}

// Makes the same choice as sample_edit, but among the wavetables: a sample with this id does not
// count as held.
SoundEdit wavetable_edit(const synth::Patch& patch, synth::WavetableSpec bank) {
    const bool held = std::ranges::any_of(patch.wavetables, [&](const auto& w) { return w.id == bank.id; });
    if (held) return sound_design::AssetEdit{asset::ReplaceWavetable{std::move(bank)}};
    return sound_design::AssetEdit{asset::AddWavetable{std::move(bank)}};
}

// The id is compared with spectra only, so a wavetable with the same id still leads to an add.
SoundEdit spectrum_edit(const synth::Patch& patch, synth::SpectrumSpec bank) {
    const bool held = std::ranges::any_of(patch.spectra, [&](const auto& s) { return s.id == bank.id; });
    if (held) return sound_design::AssetEdit{asset::ReplaceSpectrum{std::move(bank)}};
    return sound_design::AssetEdit{asset::AddSpectrum{std::move(bank)}};
}

// A patch has a single tuning, so there is no id to look up and no choice between add and replace.
SoundEdit tuning_edit(synth::TuningSpec tuning) { return sound_design::edits::SetTuning{std::move(tuning)}; }

// The view borrows the memory of the vector, which must stay alive and unchanged while the view is
// in use.
std::string_view text_view(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Expects an array of arrays of numbers: [[0, 0.5], [1]] gives two lists, of lengths two and one.
// Lengths are not compared here, so uneven lists pass this step.
Result<std::vector<std::vector<float>>, json::Error> read_number_lists(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    std::vector<std::vector<float>> lists;
    ORRIN_TRY(json::read_elements(document.root(), [&](const json::Value& list) -> Status<json::Error> {
        // The reference stays valid through the inner loop because lists grows only when the next
        // outer element begins.
        std::vector<float>& numbers = lists.emplace_back();
        return json::read_elements(list, [&](const json::Value& number) -> Status<json::Error> {
            ORRIN_ASSIGN_OR_RETURN(const float value, json::read_f32(number));
            numbers.push_back(value);
            return {};
        });
    }));
    return lists;
}

Result<std::vector<std::vector<synth::SpectralPartial>>, json::Error> read_spectral_frames(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    std::vector<std::vector<synth::SpectralPartial>> frames;
    ORRIN_TRY(synth::read_spectral_frames(document.root(), frames));
    return frames;
}

// The requested frame kind decides how the text is read, not its content, so JSON of the wrong
// shape is an error rather than a switch to the other kind.
Result<SoundEdit, std::string> json_source_edit(const synth::Patch& patch, const imports::JsonSource& kind,
                                                std::string_view text) {
    if (kind.frames == imports::JsonFrames::Spectrum) {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto frames, read_spectral_frames(text), error_message);
        return spectrum_edit(patch, synth::SpectrumSpec{kind.slot, std::move(frames)});
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(auto frames, read_number_lists(text), error_message);
    return wavetable_edit(patch, synth::WavetableSpec{kind.slot, std::move(frames)});
}

// A parse failure gets the prefix from tuning_text, while a failure to read the file passes
// through with its own text.
Result<synth::tuning::Scale, std::string> read_scale(const std::filesystem::path& path) {
    ORRIN_ASSIGN_OR_RETURN(const auto bytes, read_source_file(path));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto scale, synth::tuning::parse_scala_scale(bytes), tuning_text);
    return scale;
}

Result<KeyboardMapping, std::string> read_mapping(const std::filesystem::path& path) {
    ORRIN_ASSIGN_OR_RETURN(const auto bytes, read_source_file(path));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto mapping, synth::tuning::parse_scala_keyboard_map(bytes), tuning_text);
    return mapping;
}

using EditOrText = Result<SoundEdit, std::string>;

}  // namespace

// Stands in when a scale is imported and the patch has no mapping to keep. It covers the MIDI keys
// 0 to 127, with middle C at key 60 and the A above it, key 69, tuned to 440 Hz.
KeyboardMapping default_keyboard_mapping() {
    KeyboardMapping mapping;
    mapping.first_key = 0;
    mapping.last_key = 127;
    mapping.middle_key = 60;
    mapping.reference_key = 69;
    mapping.reference_hz = 440.0;
    mapping.formal_octave = 12;
    // In Scala keyboard maps an empty degree list means a linear mapping, where neighbouring keys
    // take neighbouring scale degrees.
    mapping.degrees.clear();
    return mapping;
}

Result<std::vector<std::uint8_t>, std::string> read_source_file(const std::filesystem::path& path) {
    ORRIN_ASSIGN_OR_RETURN_WITH(
        std::string bytes, read_limited(path, kMaxSourceFileBytes), [](LimitedReadError error) -> std::string {
            switch (error.kind) {
                case LimitedReadError::Kind::NotRegular: return "Source must be a regular file";
                case LimitedReadError::Kind::TooLarge:
                    return "Source exceeds " + std::to_string(kMaxSourceFileBytes) + " encoded bytes";
                case LimitedReadError::Kind::Os: break;
            }
            return os_error_text(error.os_error);
        });
    // Copies the string into a byte vector, so for a moment the source takes up twice its size in
    // memory.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

Result<sound_design::PreparedEdit, std::string> import_source(const std::filesystem::path& path,
                                                              const SourceImport& request,
                                                              sound_design::EditTransaction design) {
    // Refers to the working document of design, so the reads of patch have to be finished before
    // design is moved into apply_sound_edit below.
    const synth::Patch& patch = current_patch(design);
    // Null when the patch has another kind of tuning. The Scala branches take from it the half
    // that their own file does not supply.
    const auto* scale_tuning = std::get_if<ScaleTuning>(&patch.tuning);
    // The branch is chosen at compile time from the request type. The last else takes whatever
    // type is left and reads it as a tuning document, so a new request type would land there
    // unless it gets a branch of its own.
    auto edit = std::visit(
        [&](const auto& kind) -> EditOrText {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, imports::AudioSample>) {
                ORRIN_ASSIGN_OR_RETURN_WITH(const auto pcm, codec::decode_audio_file(path, kSampleDecodeLimits),
                                            error_message);
                ORRIN_ASSIGN_OR_RETURN_WITH(auto sample,
                                            synth::import_sample_asset(kind.slot, decoded(pcm), kind.root_frequency),
                                            error_message);
                return sample_edit(patch, std::move(sample));
            } else if constexpr (std::is_same_v<K, imports::WavetableFromAudio>) {
                ORRIN_ASSIGN_OR_RETURN_WITH(const auto pcm, codec::decode_audio_file(path, kWavetableDecodeLimits),
                                            error_message);
                ORRIN_ASSIGN_OR_RETURN_WITH(
                    auto bank,
                    sound_design::build_wavetable_frames(kind.slot, decoded(pcm), kind.frame_size, kind.channel),
                    error_message);
                return wavetable_edit(patch, std::move(bank));
            } else if constexpr (std::is_same_v<K, imports::JsonSource>) {
                ORRIN_ASSIGN_OR_RETURN(const auto bytes, read_source_file(path));
                return json_source_edit(patch, kind, text_view(bytes));
            } else if constexpr (std::is_same_v<K, imports::ScalaScale>) {
                ORRIN_ASSIGN_OR_RETURN(auto scale, read_scale(path));
                // Keeps the mapping the patch already has, so changing the scale does not undo an
                // earlier mapping import.
                KeyboardMapping mapping = scale_tuning ? scale_tuning->mapping : default_keyboard_mapping();
                return tuning_edit(ScaleTuning{std::move(scale), std::move(mapping)});
            } else if constexpr (std::is_same_v<K, imports::ScaleWithMapping>) {
                ORRIN_ASSIGN_OR_RETURN(auto scale, read_scale(path));
                // The scale comes from path and the mapping from a second file. Both must parse
                // before an edit exists, so a bad mapping does not bring in the new scale alone.
                ORRIN_ASSIGN_OR_RETURN(auto mapping, read_mapping(kind.mapping));
                return tuning_edit(ScaleTuning{std::move(scale), std::move(mapping)});
            } else if constexpr (std::is_same_v<K, imports::KeyboardMappingFile>) {
                // Checked before the file is read.
                if (!scale_tuning) return std::unexpected(std::string("Import a scale before its keyboard mapping"));
                ORRIN_ASSIGN_OR_RETURN(auto mapping, read_mapping(path));
                // The scale is copied, because it still belongs to the working document that the
                // edit is applied to.
                return tuning_edit(ScaleTuning{scale_tuning->scale, std::move(mapping)});
            } else {
                ORRIN_ASSIGN_OR_RETURN(const auto bytes, read_source_file(path));
                ORRIN_ASSIGN_OR_RETURN_WITH(auto tuning, synth::parse_tuning_document(text_view(bytes)), error_message);
                return tuning_edit(std::move(tuning));
            }
        },
        request);
    // An error from the chosen branch leaves here, before the transaction has been touched.
    ORRIN_ASSIGN_OR_RETURN(SoundEdit chosen, std::move(edit));
    // apply_sound_edit takes a sequence of edits, so the single one is wrapped in an array.
    const SoundEdit edits[] = {std::move(chosen)};
    ORRIN_ASSIGN_OR_RETURN_WITH(auto prepared, sound_design::apply_sound_edit(std::move(design), edits), error_message);
    return prepared;
}

JobHandle<PreparationOutcome> spawn_source_import(const std::shared_ptr<JobStarter>& starter,
                                                  std::filesystem::path path, SourceImport request,
                                                  sound_design::EditTransaction design) {
    // The closure is mutable because running it moves design into import_source, so the job body
    // can do its work just once.
    return spawn_background_job(starter, "source-import",
                                [path = std::move(path), request = std::move(request),
                                 design = std::move(design)]() mutable -> JobResult<PreparationOutcome> {
                                    ORRIN_ASSIGN_OR_RETURN(auto edit, import_source(path, request, std::move(design)));
                                    return outcome::DesignPrepared{std::move(edit)};
                                });
}

}  // namespace orrin::service
