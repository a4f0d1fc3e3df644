/*
 * Builds the application state around a playback session and holds small operations shared by the
 * action handlers. Construction runs from session to engine service to an edit session on the
 * start sound, with the session's budget and stream passed along so that designs and jobs use the
 * same ones. The rest turns documents into publications for the engine, clears field drafts, packs
 * interface preferences into one integer and sends notes.
 */
#include <array>
#include <system_error>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/sound_design/library/current/startup.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/ui/lookups.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::vale::app {

EngineService EngineService::over(std::shared_ptr<service::PlaybackSession> session) {
    service::SessionShared& shared = session->shared();
    auto starter = service::JobStarter::create(shared.wake);
    // The designs must be charged to the session's budget and admitted to its stream.
    const dsp::SynthesisBudget owner =
        shared.budget ? *shared.budget : dsp::SynthesisBudget(dsp::kEngineResourceLimits);
    sound_design::AllocationHistoryHandle history(std::nullopt, sound_design::AllocationHistory{owner, shared.stream});
    return EngineService{std::move(session), std::move(starter), std::move(history)};
}

AppState app_state_default() {
    auto budget = std::make_shared<dsp::SynthesisBudget>(dsp::kEngineResourceLimits);
    auto session = std::make_shared<service::PlaybackSession>(
        service::start_playback_session(std::move(budget), service::native_services()));
    return app_state_with_engine(EngineService::over(std::move(session)));
}

AppState app_state_with_engine(EngineService engine) { return app_state_new(std::move(engine)); }

AppState app_state_new(EngineService engine) {
    const synth::Patch start = sound_design::prepare_startup_document(
        sound_design::current_factory_document(static_cast<sound_design::FactorySound>(kStartSound), std::nullopt));
    auto edit = sound_design::EditSession::open(start, kHistoryDepth, kHistoryBudget,
                                                sound_design::IdentityReservations::fresh(), engine.history);
    // There is no state to fall back on without an open document, so a failure here ends the
    // program.
    if (!edit) stop("the start sound opens: " + edit.error().message());
    const service::SessionShared& shared = engine.session->shared();
    // The stream and starter are copied out before engine is moved into the state below; reading
    // them through engine afterwards would use a moved-from object.
    service::EngineStream stream{shared.stream, shared.budget ? std::optional(*shared.budget) : std::nullopt};
    std::shared_ptr<service::JobStarter> starter = engine.job_starter;
    AppState state(std::move(engine), std::move(edit).value());
    state.performance.starter = std::move(starter);
    state.performance.stream = std::move(stream);
    return state;
}

service::DesignPublication design_publication(const sound_design::EditSession& edit) {
    return document_publication(edit.current());
}

service::DesignPublication document_publication(const sound_design::SoundDocument& document) {
    // The effects are copied into a new shared object, so the publication keeps its own version
    // whatever happens to the document later.
    return service::DesignPublication{document.patch(), std::make_shared<const fx::EffectDocument>(*document.effects()),
                                      document.digest(), 0, 0};
}

namespace {
void clear_table(PendingFieldEdits& edits) {
    // Swapping with empty tables releases their buckets, which clear() keeps.
    std::unordered_map<std::uint64_t, std::string>().swap(edits.texts);
    std::unordered_map<std::uint64_t, double>().swap(edits.numbers);
    // The generation rises on every clear, even when both tables were already empty.
    ++edits.generation;
}
}  // namespace

void clear_pending_edits(AppState& state) {
    clear_table(state.fields);
    clear_table(state.panels.editor);
}

// Packs one byte per setting, lowest first: comfortable, reduced motion, appearance, accent,
// language. With bytes 1, 0, 2, 3 and 1 the result is 0x103020001. apply_appearance_and_language
// unpacks the same positions, so the two functions must change together.
std::uint64_t appearance_and_language(const AppState& state) {
    const ulvar::kit::ThemeOptions& t = state.theme_options;
    // The fields are widened to 64 bits before shifting, since a shift by 32 on a plain int would
    // be undefined.
    const std::uint64_t appearance = std::uint64_t{t.comfortable} | std::uint64_t{t.reduced_motion} << 8 |
                                     std::uint64_t{static_cast<std::uint8_t>(t.appearance)} << 16 |
                                     std::uint64_t{static_cast<std::uint8_t>(t.accent)} << 24;
    return appearance | std::uint64_t{static_cast<std::uint8_t>(state.language)} << 32;
}

void apply_appearance_and_language(ulvar::gui::Context& ctx, std::uint64_t packed) {
    const ulvar::kit::ThemeOptions options{
        (packed & 0xff) != 0,
        ((packed >> 8) & 0xff) != 0,
        static_cast<ulvar::kit::Appearance>((packed >> 16) & 0xff),
        static_cast<ulvar::kit::Accent>((packed >> 24) & 0xff),
    };
    ui::apply_ui_preferences({options, static_cast<ulvar::kit::Language>((packed >> 32) & 0xff)}, ctx);
}

// Returns false when the command was not queued. The release event carries only the voice, so a
// caller must release with the same voice number it used to start the note.
bool send_note(AppState& state, std::uint64_t voice, std::uint8_t note, bool released) {
    namespace id = synth::identified;
    const synth::IdentifiedEvent event = released ? synth::IdentifiedEvent(id::Off{voice})
                                                  : synth::IdentifiedEvent(id::On{{voice, note, 0.0f, 0.8f, {}}});
    if (state.session().send_command(synth::command::Note{0, synth::NoteCommand(event)})) return true;
    state.status = "Input queue full; releasing held notes";
    // The engine releases every note on a full channel; a held key must play again.
    state.panels.piano.computer_keys.clear();
    return false;
}

std::string_view factory_sound_name(std::uint8_t index) {
    // An index past the built-in presets gives an empty name instead of reaching the preset table.
    return index < ui::BuiltinPreset::kCount ? ui::BuiltinPreset::display_name(ui::BuiltinPreset(index))
                                             : std::string_view{};
}

}  // namespace orrin::vale::app
