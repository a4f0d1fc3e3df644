// The application as its window drives it: frames of the frame update on a
// 1440 × 900 screen over a headless session, clicks on recorded elements or on
// painted texts, keys, and file dialogs that answer from a script.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "library_fixture.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/frame/frame_update.hpp"

namespace orrin::vale::app::testing {

// A private folder under the temporary directory, removed with its contents.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orrin-app-frames-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

struct AppFrames {
    using Harness = ulvar::gui::testing::Harness;

    Harness h{{1440.0f, 900.0f}};
    HeadlessApp app;
    AppState state = app.state();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    const ulvar::gui::FullOutput* out = nullptr;

    AppFrames() {
        state.file_dialogs = dialogs;
        frames();
    }
    ~AppFrames() {
        while (state.engine.job_starter->active_threads() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    AppFrames(const AppFrames&) = delete;
    AppFrames& operator=(const AppFrames&) = delete;

    // `close`: the window manager asks the window to close in this frame.
    void frame(std::vector<ulvar::gui::Event> events = {}, bool close = false) {
        out = &h.run_frame(std::move(events), [&](ulvar::gui::Context& ctx) { frame_update(state, ctx, close); });
    }
    // Enough frames for a dialog's entrance and a menu's measuring pass.
    void frames(int count = 4) {
        for (int i = 0; i < count; ++i) frame();
    }
    void close_window() {
        frame({}, true);
        frames();
    }
    void key(ulvar::gui::Key k, ulvar::gui::Modifiers m = {}) {
        frame({Harness::key(k, m), Harness::key(k, m, false)});
        frames();
    }
    // Frames until the background job is done and its result applied.
    void finish_jobs() {
        for (int i = 0; i < 20000 && (state.background_job || state.engine.job_starter->active_threads() != 0); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        frames();
    }

    const workbench::ElementRecord* find(std::string_view name) const { return state.elements.find(name); }
    bool enabled(std::string_view name) const {
        const auto* e = find(name);
        const ulvar::gui::AccessNode* n = e ? ulvar::gui::testing::access_node(*out, e->id) : nullptr;
        return n != nullptr && n->enabled;
    }
    void click_at(ulvar::gui::Pos2 at) {
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        frames();
    }
    bool click(std::string_view name) {
        const auto* e = find(name);
        if (e == nullptr) {
            ADD_FAILURE() << "no element " << name;
            return false;
        }
        click_at(e->interact_rect.center());
        return true;
    }

    // The painted texts of the last frame.
    std::vector<PaintedText> painted() const {
        std::vector<PaintedText> texts;
        for (const ulvar::gui::ClippedShape& shape : out->shapes) {
            collect_painted_texts(shape.shape, shape.clip, {{0.0f, 0.0f}, {1440.0f, 900.0f}}, texts);
        }
        return texts;
    }
    // The painted text, on the row of `beside` when given (a label that
    // shows elsewhere too).
    std::optional<ulvar::gui::Rect> text_rect(std::string_view text, std::string_view beside = {}) const {
        const std::vector<PaintedText> texts = painted();
        std::optional<float> row;
        if (!beside.empty()) {
            for (const PaintedText& t : texts) {
                if (t.text == beside) row = t.rect.center().y;
            }
            if (!row) return std::nullopt;
        }
        for (const PaintedText& t : texts) {
            if (t.text == text && t.fully_visible && (!row || std::abs(t.rect.center().y - *row) < 2.0f)) {
                return t.rect;
            }
        }
        return std::nullopt;
    }
    bool shows(std::string_view text) const { return text_rect(text).has_value(); }
    bool click_text(std::string_view text, std::string_view beside = {}) {
        const auto rect = text_rect(text, beside);
        if (!rect) {
            ADD_FAILURE() << "no painted text " << text;
            return false;
        }
        click_at(rect->center());
        return true;
    }

    // Types into the sound header's name field, then lets it go: the
    // design now has unsaved changes.
    void rename(std::string_view text) {
        click("patch-name");
        frame({Harness::key(ulvar::gui::Key::End), Harness::text(std::string(text))});
        click("status-message");
    }
    bool unsaved() const { return state.edit.current().digest() != state.edit.saved().digest(); }
    const synth::Patch& design() const { return state.edit.current().patch()->document; }
};

}  // namespace orrin::vale::app::testing
