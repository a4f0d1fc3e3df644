// The engine service's performance files: reading a project, automation or
// tempo file by its first 8 bytes, saving automation, checking that a
// performance belongs to the running engine's stream, and exporting a
// performance as a stereo float WAV. Nothing here keeps state; failures are
// texts for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/codec/audio/wav.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/tempo/authoring/document.hpp"

namespace orrin::service {

inline constexpr std::uint64_t kMaxPerformanceFileBytes = 269'484'032;
inline constexpr std::uint32_t kPlainProjectQuantum = 64;
inline constexpr std::string_view kPerformanceFileTooLargeText = "Performance file exceeds its 257 MiB limit";
inline constexpr std::string_view kNotRegularFileText = "Performance file is not a regular file";

// The running engine a performance must belong to; without an identity no
// stream is compared. Reads with a budget reserve their storage from it.
struct EngineStream {
    synth::StreamIdentity identity = synth::kNoStream;
    std::optional<dsp::SynthesisBudget> budget;
};

// An automation document and a playback copy of its baked project.
struct ComposedPerformance {
    dsp::SharedHandle<synth::AutomationDocument> automation;
    dsp::SharedHandle<synth::PerformanceProject> playback;

    static ComposedPerformance compose(synth::AutomationDocument document);
};

enum class PerformanceFileKind : std::uint8_t { Project = 0, Automation = 1, Tempo = 2 };

struct PerformanceFile {
    PerformanceFileKind kind = PerformanceFileKind::Project;
    // A composed performance for a project or automation file, the tempo
    // document for a tempo file.
    std::variant<ComposedPerformance, synth::MusicalClockDocument> content;

    // The project that plays this file.
    const synth::PerformanceProject& playback() const noexcept;
};

Status<std::string> save_automation_file(const std::filesystem::path& target,
                                         const synth::AutomationDocument& document);
Status<std::string> check_stream_binding(const synth::PerformanceProject& project, const EngineStream& stream = {});
// The automation's source and baked projects, then the playback copy; the first refusal.
Status<std::string> check_performance_bindings(const ComposedPerformance& performance, const EngineStream& stream = {});
// Streams the take block by block into the target through a private
// temporary file; the target is untouched on every failure. A symbolic link
// at the target is handled as `links` says.
Status<std::string> export_performance_wav(const std::filesystem::path& target,
                                           const synth::PerformanceProject& project, const EngineStream& stream = {},
                                           codec::LinkAtPath links = codec::LinkAtPath::Follow);

// The file's bytes: only a regular file (opened without waiting, so a FIFO is
// refused at once) of at most kMaxPerformanceFileBytes.
Result<std::vector<std::uint8_t>, std::string> read_performance_bytes(const std::filesystem::path& path);
// Chooses the reader by the first 8 bytes: "BNTEMPO\n" tempo, "BNAUTO\r\n"
// automation, anything else (shorter files too) the project reader.
Result<PerformanceFile, std::string> decode_performance_file(std::span<const std::uint8_t> bytes,
                                                             const EngineStream& stream = {});
Result<PerformanceFile, std::string> read_performance_file(const std::filesystem::path& path,
                                                           const EngineStream& stream = {});

}  // namespace orrin::service
