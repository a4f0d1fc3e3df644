// An application state over a headless session with a real library folder in
// a temporary directory, scripted file dialogs, and jobs joined before the
// completion runs, in place of timing.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/sound_design/preset/recipe/saved_variation.hpp"
#include "orrin/sound_design/variation/replay/restore.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/state/library.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/state/variations.hpp"

namespace orrin::vale::app::testing {

namespace shell = ulvar::shell;

// Answers the dialogs in order (cancelled once a script ends) and keeps what
// each was asked.
struct ScriptedDialogs final : shell::FileDialogs {
    std::deque<std::string> opens_answered;
    std::deque<std::string> saves_answered;
    std::vector<shell::OpenFileRequest> opens;
    std::vector<shell::SaveFileRequest> saves;
    shell::FileDialogAnswer open_file(const shell::OpenFileRequest& request) override {
        opens.push_back(request);
        return next(opens_answered);
    }
    shell::FileDialogAnswer save_file(const shell::SaveFileRequest& request) override {
        saves.push_back(request);
        return next(saves_answered);
    }
    static shell::FileDialogAnswer next(std::deque<std::string>& answers) {
        if (answers.empty()) return std::nullopt;
        std::string path = std::move(answers.front());
        answers.pop_front();
        return std::optional(std::move(path));
    }
};

struct LibraryApp {
    HeadlessApp app;
    AppState state = app.state();
    ulvar::gui::testing::Harness h;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::filesystem::path root;
    std::string folder;

    explicit LibraryApp(bool open = true) {
        state.file_dialogs = dialogs;
        std::string pattern = (std::filesystem::temp_directory_path() / "orrin-library-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = (root / "presets").string();
        if (open) {
            EXPECT_EQ(open_library_folder(state, folder), std::nullopt);
            settle();
        }
    }
    ~LibraryApp() {
        settle();
        if (state.preview_job) {
            while (!state.preview_job->is_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::filesystem::remove_all(root);
    }
    LibraryApp(const LibraryApp&) = delete;
    LibraryApp& operator=(const LibraryApp&) = delete;

    void apply(AppAction action) { apply_action(state, std::move(action), h.ctx()); }
    // Waits for the running job, then runs the frame's completion.
    void settle() {
        if (!state.background_job) return;
        while (!state.background_job->is_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        apply_variation_replay(state);
        EXPECT_FALSE(state.background_job);
    }
    const std::vector<infra::PresetEntry>& entries() const { return state.library.listing()->entries; }
    // The current sound saved under `title`; the form then shows the new entry.
    const infra::PresetEntry& capture(std::string title) {
        state.panels.sound_metadata.reset_with_name(std::move(title));
        apply(actions::SaveCurrentSoundToLibrary{});
        settle();
        return entry(state.panels.sound_metadata.title);
    }
    const infra::PresetEntry& entry(std::string_view title) const {
        for (const auto& e : entries()) {
            if (e.metadata.title == title) return e;
        }
        ADD_FAILURE() << "no entry " << title;
        return entries().front();
    }
    void select(const infra::PresetEntry& e) {
        apply(actions::SelectLibraryEntry{e.identity.file_name, std::uint8_t{e.identity.in_trash}});
    }
    // Every continuous row of the first modules varies over its catalog range.
    void vary(std::size_t count) {
        sync_variation_controls(state);
        std::size_t varied = 0;
        for (VariationControlRow& row : state.panels.variations.rows) {
            if (varied == count) break;
            if (row.maximum.empty() || row.minimum == row.maximum) continue;
            row.vary = true;
            ++varied;
        }
        ASSERT_EQ(varied, count);
    }
    // A finished batch of `count` candidates.
    void generate(std::uint8_t count) {
        state.panels.variations.candidates = std::to_string(count);
        apply(actions::GenerateVariations{});
        ASSERT_EQ(state.status, "Generating candidates in the background");
        settle();
        ASSERT_TRUE(state.variation_batch) << state.status;
    }
    // A preset that keeps candidate 1 of a resampled batch with its replay,
    // written by the store and listed; the design stays as it was. Returns
    // that batch: what restoring the preset must generate again.
    sound_design::VariationBatch write_replay_preset(std::string title) {
        namespace sd = sound_design;
        vary(3);
        generate(4);
        auto first = sd::build_variation_recipe(sd::apply_variation_candidate(*state.variation_batch, 1).value());
        EXPECT_TRUE(first) << error_message(first.error());
        state.variation_batch.reset();
        auto restored = sd::restore_variation_replay(*first, state.edit.begin("Restore"), true);
        EXPECT_TRUE(restored) << error_message(restored.error());
        EXPECT_TRUE(commit_prepared_design(state, std::move(restored->edit)).value_or(false));
        const sd::BoundTransaction bound{restored->follow_up, restored->binding};
        auto resampled = sd::resample_variation(bound, bound.transaction, bound.binding->bound_request);
        EXPECT_TRUE(resampled) << error_message(resampled.error());
        const sd::AppliedCandidate applied = sd::apply_variation_candidate(*resampled, 1).value();
        auto saved = sd::build_variation_recipe(applied);
        EXPECT_TRUE(saved && saved->replay);
        auto preset =
            sd::PresetDocument::with_recipe({std::move(title), "", {}, false}, applied.document, std::move(*saved));
        EXPECT_TRUE(preset) << error_message(preset.error());
        EXPECT_TRUE(infra::PresetLibrary::capture(folder, *preset));
        EXPECT_TRUE(state.edit.undo());
        apply(actions::RefreshLibrary{});
        settle();
        return std::move(*resampled);
    }
};

}  // namespace orrin::vale::app::testing
