/*
 * Loads, saves and exports performance files, and checks that a performance fits the engine
 * stream. Loading reads the bytes under a size limit, picks a decoder by the leading magic and
 * returns either a tempo document or a composed performance. A composed performance pairs the
 * editable automation document with its baked project, and plain projects are wrapped into the
 * same form. Errors leave as plain text.
 */
#include "orrin/service/performance/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "orrin/service/performance/services.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/performance/writers.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/synth/project/export/performance_wav.hpp"

namespace orrin::service {
namespace {

template <class E>
std::string to_text(const E& error) {
    return error_message(error);
}

// Closes the descriptor on every path out of the reader.
struct OpenFile {
    int fd;
    ~OpenFile() { ::close(fd); }
};

// The length is checked first, so input shorter than the magic is a mismatch and is never read
// past its end. The cast keeps magic bytes above 0x7f comparable where `char` is signed.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

synth::SceneDecodeContext decode_context(const EngineStream& stream) {
    synth::SceneDecodeContext context;
    context.budget = stream.budget;
    // The context holds a pointer to the library, not a copy of it.
    context.effects = &effect_library();
    context.stream = stream.identity;
    return context;
}

}  // namespace

ComposedPerformance ComposedPerformance::compose(synth::AutomationDocument document) {
    // Baking has to come before the return, which moves the document away.
    synth::PerformanceProject playback = document.baked();
    return ComposedPerformance{dsp::SharedHandle<synth::AutomationDocument>(std::nullopt, std::move(document)),
                               dsp::SharedHandle<synth::PerformanceProject>(std::nullopt, std::move(playback))};
}

// The content must hold one of these two alternatives: a failing `std::get` would throw out of a
// noexcept function and end the process. The reference points into data the content holds, so it
// must not outlive that.
const synth::PerformanceProject& PerformanceFile::playback() const noexcept {
    if (const auto* composed = std::get_if<ComposedPerformance>(&content)) return *composed->playback;
    return std::get<synth::MusicalClockDocument>(content).project();
}

Status<std::string> save_automation_file(const std::filesystem::path& target,
                                         const synth::AutomationDocument& document) {
    // Stores the project, lanes and quantum, not the playback copy; `decode_performance_file`
    // makes that copy anew through `compose`.
    ORRIN_ASSIGN_OR_RETURN(auto bytes, error_text(synth::AutomationDocument::encode(
                                           document.project(), document.lanes(), document.quantum())));
    return write_file_through_temp(target, bytes);
}

Status<std::string> check_stream_binding(const synth::PerformanceProject& project, const EngineStream& stream) {
    // Without a stream there is nothing to compare with, so each project passes.
    if (stream.identity == synth::kNoStream) return {};
    return error_text(project.bound_to_stream(stream.identity));
}

// Three projects are checked in turn: the document's own, its baked form and the playback handle.
// The first failure is the one returned.
Status<std::string> check_performance_bindings(const ComposedPerformance& performance, const EngineStream& stream) {
    ORRIN_TRY(check_stream_binding(performance.automation->project(), stream));
    ORRIN_TRY(check_stream_binding(performance.automation->baked(), stream));
    return check_stream_binding(*performance.playback, stream);
}

Status<std::string> export_performance_wav(const std::filesystem::path& target,
                                           const synth::PerformanceProject& project, const EngineStream& stream,
                                           codec::LinkAtPath links) {
    // Only the identity of the stream is used here, not its budget.
    return error_text(synth::export_performance_wav(target, project, replay_services(), stream.identity, links));
}

Result<std::vector<std::uint8_t>, std::string> read_performance_bytes(const std::filesystem::path& path) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto bytes, read_limited_as<std::vector<std::uint8_t>>(path, kMaxPerformanceFileBytes),
                                [](LimitedReadError error) -> std::string {
                                    switch (error.kind) {
                                        case LimitedReadError::Kind::NotRegular:
                                            return std::string(kNotRegularFileText);
                                        case LimitedReadError::Kind::TooLarge:
                                            return std::string(kPerformanceFileTooLargeText);
                                        // Leaves the switch for the shared return below, the only
                                        // case whose text needs the system error code.
                                        case LimitedReadError::Kind::Os: break;
                                    }
                                    return os_error_text(error.os_error);
                                });
    return bytes;
}

// The two magics are tried first and everything else is taken for a plain project. Empty, short or
// unknown input therefore fails with the error text of the project decoder.
Result<PerformanceFile, std::string> decode_performance_file(std::span<const std::uint8_t> bytes,
                                                             const EngineStream& stream) {
    const synth::SceneDecodeContext context = decode_context(stream);
    if (starts_with(bytes, synth::kTempoDocumentMagic)) {
        // Checked in place: g++ 12 misreads a moved tempo document as uninitialised.
        auto tempo = synth::MusicalClockDocument::decode_with(bytes, context);
        ORRIN_TRY_WITH(tempo, to_text);
        return PerformanceFile{PerformanceFileKind::Tempo, std::move(*tempo)};
    }
    // The size is given explicitly, so a zero byte inside the magic wouldn't cut the view short.
    const std::string_view automation_magic(reinterpret_cast<const char*>(synth::kAutomationMagic.data()),
                                            synth::kAutomationMagic.size());
    if (starts_with(bytes, automation_magic)) {
        ORRIN_ASSIGN_OR_RETURN(auto document, error_text(synth::AutomationDocument::decode_with(bytes, context)));
        return PerformanceFile{PerformanceFileKind::Automation, ComposedPerformance::compose(std::move(document))};
    }
    ORRIN_ASSIGN_OR_RETURN(auto project, error_text(synth::PerformanceProject::decode(bytes, context)));
    // A plain project has no lanes, so it is baked with an empty list. From here on it has the
    // same form as an automation file, and only the kind tells the two apart.
    ORRIN_ASSIGN_OR_RETURN(auto document,
                           error_text(synth::AutomationDocument::bake(std::move(project), {}, kPlainProjectQuantum)));
    return PerformanceFile{PerformanceFileKind::Project, ComposedPerformance::compose(std::move(document))};
}

Result<PerformanceFile, std::string> read_performance_file(const std::filesystem::path& path,
                                                           const EngineStream& stream) {
    // A file that is too large or not regular stops here and never reaches a decoder.
    ORRIN_ASSIGN_OR_RETURN(auto bytes, read_performance_bytes(path));
    return decode_performance_file(bytes, stream);
}

}  // namespace orrin::service
