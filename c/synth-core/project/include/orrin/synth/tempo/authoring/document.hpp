// The editable tempo document ".bntempo": an optional authored tempo map and a
// whole automation document, sealed together. The project it plays is the
// automation's baked project with the tempo baked on top.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/tempo/automation.hpp"

namespace orrin::synth {

inline constexpr std::string_view kTempoDocumentMagic = "BNTEMPO\n";
inline constexpr std::uint32_t kTempoDocumentVersion = 1;
inline constexpr std::uint64_t kMaxTempoDocumentBytes = 269'484'032;

class MusicalClockDocument {
public:
    // Bakes the tempo, when there is one, over the automation's baked project.
    static Result<MusicalClockDocument, MusicalClockError> create(std::optional<TempoAutomation> tempo,
                                                                  dsp::SharedHandle<AutomationDocument> automation);
    static MusicalClockDocument from_automation(dsp::SharedHandle<AutomationDocument> automation);

    // Only the canonical tempo text is read; the automation section is read
    // with the project decoder's asset resolver in the second form.
    static Result<MusicalClockDocument, MusicalClockError> decode(std::span<const std::uint8_t> bytes);
    static Result<MusicalClockDocument, MusicalClockError> decode_with(std::span<const std::uint8_t> bytes,
                                                                       const SceneDecodeContext& context);
    Result<std::vector<std::uint8_t>, MusicalClockError> encode() const;

    const std::optional<TempoAutomation>& tempo() const noexcept { return tempo_; }
    const AutomationDocument& automation() const noexcept { return *automation_; }
    const PerformanceProject& project() const noexcept { return *project_; }
    // The composed project; copies share its take.
    PerformanceProject take_project() && { return *project_; }

private:
    MusicalClockDocument(std::optional<TempoAutomation> tempo, dsp::SharedHandle<AutomationDocument> automation,
                         dsp::SharedHandle<PerformanceProject> project)
        : tempo_(std::move(tempo)), automation_(std::move(automation)), project_(std::move(project)) {}

    std::optional<TempoAutomation> tempo_;
    dsp::SharedHandle<AutomationDocument> automation_;
    dsp::SharedHandle<PerformanceProject> project_;
};

}  // namespace orrin::synth
