// The editor in its own loop with a step of the test after each frame, and a
// playback session whose audio device the test drives.
#pragma once

#include <functional>
#include <memory>

#include "fake_audio_device.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/vale/program/entry.hpp"

namespace orrin::vale::testing {

// The editor's hooks; frames follow one another at once and the window closes
// when the step says so.
struct ScriptedEditor final : ulvar::shell::App {
    std::unique_ptr<ulvar::shell::App> editor;
    std::function<bool(ulvar::gui::Context&, app::AppState&)> step;
    // Cleared, the editor draws only when something asks it to.
    bool keep_repainting = true;
    void update(ulvar::gui::Context& ctx, ulvar::shell::ShellFrame& frame) override {
        if (keep_repainting) ctx.request_repaint();
        editor->update(ctx, frame);
        if (!step(ctx, static_cast<app::Application&>(*editor).state())) frame.close();
    }
    void save(ulvar::shell::Store* store) override { editor->save(store); }
};

// The editor over `session` in its own window with `step` after each frame;
// `scripted` receives the hooks while they live.
inline Status<ulvar::shell::ShellError> run_scripted_editor(
    const ulvar::shell::WindowOptions& options, const std::shared_ptr<service::PlaybackSession>& session,
    std::function<bool(ulvar::gui::Context&, app::AppState&)> step, ScriptedEditor** scripted = nullptr) {
    return ulvar::shell::run(options, [&](ulvar::shell::CreationContext& cc) {
        auto editor = std::make_unique<ScriptedEditor>();
        if (scripted != nullptr) *scripted = editor.get();
        editor->editor = app::app_creator(cc, app::app_state_with_engine(app::EngineService::over(session)), {});
        editor->step = std::move(step);
        return editor;
    });
}

struct FakeDeviceSession {
    std::shared_ptr<service::testing::FakeHost> host;
    std::shared_ptr<service::PlaybackSession> session;
};

// A playback session on the fake device at `rate`, without real-time scheduling.
inline FakeDeviceSession fake_device_session(std::uint32_t rate = 48000) {
    auto host = std::make_shared<service::testing::FakeHost>(rate);
    service::LiveOutputOptions live;
    live.worker.host = host;
    live.worker.realtime = std::make_shared<service::testing::NoRealtime>();
    auto session = std::make_shared<service::PlaybackSession>(service::start_playback_session(
        std::make_shared<dsp::SynthesisBudget>(dsp::kEngineResourceLimits), service::native_services(live)));
    return {std::move(host), std::move(session)};
}

}  // namespace orrin::vale::testing
