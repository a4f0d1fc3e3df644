#include <SDL.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/ulvar/kit/testing/busy_screen.hpp"
#include "orrin/ulvar/shell/gl_renderer.hpp"
#include "orrin/ulvar/shell/store.hpp"
#include "orrin/ulvar/shell/translate.hpp"

namespace {

namespace gui = orrin::ulvar::gui;
namespace kit = orrin::ulvar::kit;
namespace shell = orrin::ulvar::shell;

// The busiest kit screen built, tessellated, uploaded and drawn with OpenGL on
// Mesa's llvmpipe (SDL's offscreen driver) at 2 pixels per point, each frame.
void BM_GlDrawBusyScreen(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    const float ppp = 2.0f;
    const auto w = static_cast<int>(kit::testing::kBusyScreen.width());
    const auto h = static_cast<int>(kit::testing::kBusyScreen.height());
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, static_cast<int>(w * ppp), static_cast<int>(h * ppp),
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext gl = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    auto renderer = gl != nullptr ? shell::GlRenderer::create() : orrin::fail(shell::ShellError::gl(SDL_GetError()));
    if (!renderer) {
        state.SkipWithError(renderer.error().message().c_str());
    } else {
        gui::Context ctx;
        kit::install_fonts(ctx);
        kit::testing::BusyScreen screen;
        gui::RawInput raw;
        gui::FullOutput out;
        gui::Tessellator tess;
        std::vector<gui::ClippedPrimitive> prims;
        double t = 0.0;
        const auto ui = [&](gui::Context& c) {
            kit::set_theme(kit::Theme::dark_palette(), c);
            screen.build(c);
        };
        const auto frame = [&] {
            raw.screen_rect = kit::testing::kBusyScreen;
            raw.pixels_per_point = ppp;
            raw.time = t += 1.0 / 60.0;
            ctx.run(raw, ui, out);
            tess.run(out.shapes, ppp, prims);
            renderer->render(prims, out.textures_delta, ppp, static_cast<std::uint32_t>(w * ppp),
                             static_cast<std::uint32_t>(h * ppp), {});
            SDL_GL_SwapWindow(window);
        };
        for (int i = 0; i < 40; ++i) frame();
        for (auto _ : state) frame();
        state.counters["primitives"] = static_cast<double>(prims.size());
        state.counters["passes"] = static_cast<double>(out.passes);
    }
    renderer = orrin::fail(shell::ShellError::gl("done"));  // before the context goes
    if (gl != nullptr) SDL_GL_DeleteContext(gl);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_GlDrawBusyScreen)->Unit(benchmark::kMillisecond);

struct NoClipboard final : shell::Clipboard {
    std::optional<std::string> text() override { return std::nullopt; }
    void set_text(std::string_view) override {}
};

// One SDL event into the raw input: keys, text, motion and wheel in turn.
void BM_TranslateEvent(benchmark::State& state) {
    std::vector<SDL_Event> events(4);
    events[0].type = SDL_KEYDOWN;
    events[0].key.keysym.sym = SDLK_a;
    events[1].type = SDL_TEXTINPUT;
    SDL_strlcpy(events[1].text.text, "a", sizeof events[1].text.text);
    events[2].type = SDL_MOUSEMOTION;
    events[2].motion.x = 10;
    events[3].type = SDL_MOUSEWHEEL;
    events[3].wheel.preciseY = 1.0f;
    NoClipboard clipboard;
    shell::Translator translator(clipboard);
    gui::RawInput raw;
    raw.events.reserve(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        translator.translate(events[i++ & 3], raw);
        if (raw.events.size() == 1024) raw.events.clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslateEvent);

// Saving the GUI memory with 1,000 persisted entries into the store file:
// the memory's text, the store's text, fsync and rename.
void BM_SaveStoreOf1000MemoryEntries(benchmark::State& state) {
    gui::Context ctx;
    for (int i = 0; i < 1000; ++i)
        ctx.memory().insert_persisted<std::string>(gui::id_of("entry " + std::to_string(i)),
                                                   "value of entry " + std::to_string(i));
    const auto dir = std::filesystem::temp_directory_path() / ("ulvar-shell-bench-" + std::to_string(::getpid()));
    auto file = shell::StoreFile::open(dir / "store.json");
    if (!file) {
        state.SkipWithError(file.error().message().c_str());
        return;
    }
    for (auto _ : state) {
        auto text = ctx.memory().save_text();
        file->store().set(shell::kGuiMemoryKey, *text);
        if (!file->flush()) state.SkipWithError("flush failed");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveStoreOf1000MemoryEntries)->Unit(benchmark::kMicrosecond);

}  // namespace
