// A save killed with SIGKILL at several moments: after each kill the file must
// hold one whole sound, the one saved before or the larger one being saved.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/vale/state/documents.hpp"

namespace orrin::vale::app::testing {

// `state` is bound to `path`, which holds its current sound.
inline void expect_killed_saves_leave_one_whole_sound(AppState& state, const std::filesystem::path& path) {
    const auto small = state.edit.current().digest();
    synth::Patch large = state.edit.current().patch()->document;
    const synth::NodeSpec node = large.nodes.front();
    for (std::uint32_t id = 500; large.nodes.size() < 128; ++id) {
        large.nodes.push_back(node);
        large.nodes.back().id = synth::NodeId{id};
    }
    state.document_text = synth::patch_to_json(large).value();
    apply_document_text(state);
    ASSERT_EQ(state.status, "Source circuit validated and applied");
    const auto big = state.edit.current().digest();

    for (const int delay_ms : {1, 7, 23}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            while (true) save_current_sound(state, path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const auto reopened = service::open_sound_file(path, std::nullopt);
        ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
        const auto digest = reopened->loaded.sound.digest();
        EXPECT_TRUE(digest == small || digest == big) << delay_ms;
    }
}

}  // namespace orrin::vale::app::testing
