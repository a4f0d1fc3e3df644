/*
 * Moves preferences between the settings store and the application state. Loading fills the state
 * and keeps a LoadedPreferences record, which saving hands back to the codec to detect a changed
 * or refused text. A refusal appears as a status text, and replace_unreadable_settings lets a
 * later save go ahead, provided the stored text has not changed again.
 */
#include "orrin/vale/state/preferences.hpp"

namespace orrin::vale::app {

namespace {

std::optional<std::string_view> stored_text(const ulvar::shell::Store* store) {
    return store != nullptr ? store->get(kPreferencesKey) : std::nullopt;
}

bool storable(ulvar::kit::Language language) {
    return language == ulvar::kit::Language::English || language == ulvar::kit::Language::ChineseSimplified;
}

}  // namespace

LoadedSettings load_preferences(const ulvar::shell::Store* store) {
    const DecodedPreferences decoded = decode_stored_preferences(stored_text(store));
    LoadedSettings settings;
    // Only the appearance comes from the stored text; the other theme options get these same
    // values on each load.
    settings.theme = {.comfortable = true,
                      .reduced_motion = false,
                      .appearance = decoded.appearance,
                      .accent = ulvar::kit::Accent::Teal};
    settings.language = decoded.language;
    settings.loaded = {
        .present = decoded.present, .digest = decoded.digest, .replace = false, .outcome = decoded.outcome};
    return settings;
}

SettingsOutcome store_preferences(LoadedPreferences& loaded, ulvar::shell::Store* store, ulvar::kit::ThemeOptions theme,
                                  ulvar::kit::Language language) {
    // Without a store there is nothing to write, and the save reports agreement, not a failure.
    if (store == nullptr) return SettingsOutcome::InAgreement;
    // Checked before encoding, because preferences_text writes any language other than simplified
    // Chinese as "en".
    if (!storable(language)) return SettingsOutcome::UnsupportedLanguage;
    auto encoded = encode_stored_preferences(loaded, store->get(kPreferencesKey), language, theme.appearance);
    if (const auto* refusal = std::get_if<SettingsOutcome>(&encoded)) return *refusal;
    // The text is ASCII JSON: the store takes it.
    store->set(kPreferencesKey, std::get<std::string>(encoded));
    return SettingsOutcome::InAgreement;
}

void apply_loaded_settings(const PreferenceFields& state, const ulvar::shell::Store* store) {
    const LoadedSettings settings = load_preferences(store);
    state.language = settings.language;
    state.theme_options = settings.theme;
    state.loaded_preferences = settings.loaded;
    state.settings_outcome = settings.loaded.outcome;
    if (settings.loaded.outcome != SettingsOutcome::InAgreement)
        state.status = std::string(settings_outcome_text(settings.loaded.outcome));
}

void app_save(const PreferenceFields& state, ulvar::shell::Store* store) {
    const SettingsOutcome outcome =
        store_preferences(state.loaded_preferences, store, state.theme_options, state.language);
    state.settings_outcome = outcome;
    if (outcome == SettingsOutcome::InAgreement) {
        // Success replaces only the pending-replacement text, so an ordinary save leaves other
        // status messages standing.
        if (state.status == kReplacementPendingText) state.status = std::string(settings_outcome_text(outcome));
    } else {
        state.status = std::string(settings_outcome_text(outcome));
    }
}

void replace_unreadable_settings(const PreferenceFields& state) {
    // Nothing is written here. The outcome inside loaded_preferences stays refused, and it is the
    // replace flag that lets the next app_save past it.
    if (state.settings_outcome != SettingsOutcome::InAgreement) state.loaded_preferences.replace = true;
    state.settings_outcome = SettingsOutcome::InAgreement;
    state.status = std::string(kReplacementPendingText);
}

}  // namespace orrin::vale::app
