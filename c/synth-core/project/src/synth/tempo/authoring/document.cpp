/*
 * Keeps an optional tempo automation together with an automation document and the project that
 * comes from baking the first onto the second, and converts the pair to and from sealed bytes. The
 * bytes hold two sections, the tempo text and the encoded automation. The resulting project is not
 * written: decoding ends in create, which bakes it again, so it cannot disagree with its sources.
 */
#include "orrin/synth/tempo/authoring/document.hpp"

#include <algorithm>
#include <array>

#include "orrin/synth/project/document/sealed.hpp"
#include "orrin/synth/tempo/authoring/bake.hpp"
#include "orrin/synth/tempo/automation_json.hpp"

namespace orrin::synth {
namespace {

// Tempo section of a document without a tempo: the four characters of a JSON null, with no
// terminator.
constexpr std::array<std::uint8_t, 4> kNoTempo = {'n', 'u', 'l', 'l'};

std::unexpected<MusicalClockError> automation_error(const AutomationError& error) {
    return std::unexpected(MusicalClockError::wrapped(MusicalClockError::Kind::Automation, error.message()));
}

MusicalClockError sealed_error(SealedDocumentError error) {
    switch (error) {
        case SealedDocumentError::TooLarge: return MusicalClockError::size();
        case SealedDocumentError::UnsupportedVersion: return MusicalClockError::version();
        case SealedDocumentError::Invalid: break;
    }
    return MusicalClockError::invalid();
}

// Shared by both public decode forms; a null context selects the plain automation decode.
Result<MusicalClockDocument, MusicalClockError> read(std::span<const std::uint8_t> bytes,
                                                     const SceneDecodeContext* context) {
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto sections,
        SealedDocument::decode(bytes, kTempoDocumentMagic, kTempoDocumentVersion, kMaxTempoDocumentBytes),
        sealed_error);
    std::optional<TempoAutomation> tempo;
    if (!std::ranges::equal(sections.first, kNoTempo)) {
        ORRIN_ASSIGN_OR_RETURN(tempo, decode_tempo_automation(sections.first));
        // Only the text encode writes is accepted.
        ORRIN_ASSIGN_OR_RETURN(const auto canonical, encode_tempo_automation(*tempo));
        // Text that parses but is spelled differently is refused, so an accepted tempo section
        // comes out with the same bytes when encoded again.
        if (!std::ranges::equal(canonical, sections.first)) return fail(MusicalClockError::invalid());
    }
    auto automation = context ? AutomationDocument::decode_with(sections.second, *context)
                              : AutomationDocument::decode(sections.second);
    if (!automation) return automation_error(automation.error());
    return MusicalClockDocument::create(std::move(tempo),
                                        dsp::SharedHandle<AutomationDocument>(std::nullopt, std::move(*automation)));
}

}  // namespace

Result<MusicalClockDocument, MusicalClockError> MusicalClockDocument::create(
    std::optional<TempoAutomation> tempo, dsp::SharedHandle<AutomationDocument> automation) {
    if (!tempo) return from_automation(std::move(automation));
    // A failed bake yields no document, so one with a tempo always has its finished project.
    ORRIN_ASSIGN_OR_RETURN(auto project, TempoAuthoring::bake(*tempo, automation->baked()));
    return MusicalClockDocument(std::move(tempo), std::move(automation),
                                dsp::SharedHandle<PerformanceProject>(std::nullopt, std::move(project)));
}

MusicalClockDocument MusicalClockDocument::from_automation(dsp::SharedHandle<AutomationDocument> automation) {
    // Read before the next line moves the automation handle away.
    dsp::SharedHandle<PerformanceProject> project(std::nullopt, automation->baked());
    return MusicalClockDocument(std::nullopt, std::move(automation), std::move(project));
}

Result<MusicalClockDocument, MusicalClockError> MusicalClockDocument::decode(std::span<const std::uint8_t> bytes) {
    return read(bytes, nullptr);
}

Result<MusicalClockDocument, MusicalClockError> MusicalClockDocument::decode_with(std::span<const std::uint8_t> bytes,
                                                                                  const SceneDecodeContext& context) {
    return read(bytes, &context);
}

Result<std::vector<std::uint8_t>, MusicalClockError> MusicalClockDocument::encode() const {
    // Stays null unless a tempo is present to overwrite it.
    std::vector<std::uint8_t> tempo_text(kNoTempo.begin(), kNoTempo.end());
    if (tempo_) {
        ORRIN_ASSIGN_OR_RETURN(tempo_text, encode_tempo_automation(*tempo_));
    }
    // Encodes the automation's own project, lanes and quantum rather than the project with the
    // tempo in it; otherwise decoding would bake the tempo a second time.
    auto automation = AutomationDocument::encode(automation_->project(), automation_->lanes(), automation_->quantum());
    if (!automation) return automation_error(automation.error());
    ORRIN_ASSIGN_OR_RETURN_WITH(auto sealed,
                                SealedDocument::encode(kTempoDocumentMagic, kTempoDocumentVersion, tempo_text,
                                                       *automation, kMaxTempoDocumentBytes),
                                sealed_error);
    return sealed;
}

}  // namespace orrin::synth
