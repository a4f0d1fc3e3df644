// An OpenGL 3.3 core context on SDL's offscreen driver (Mesa's EGL, no X
// server), and reading back what was drawn.
#pragma once

#include <GL/glcorearb.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::ulvar::shell::testing {

// Holds SDL, a hidden window and its GL context for the length of a test. Construction does not
// throw on an SDL failure: check ok() before drawing or reading, and error() for the reason.
// Copying is ruled out because two owners would destroy the same handles.
class OffscreenGl {
public:
    OffscreenGl(int width, int height) : width_(width), height_(height) {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // llvmpipe rasterises on the calling thread and no shader cache
        // writer runs, so the test starts no thread.
        ::setenv("LP_NUM_THREADS", "0", 1);
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        // SDL picks its video driver here, so the variables above have to be set first.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error_ = SDL_GetError();
            return;
        }
        // Attributes apply to windows and contexts created later, so they come before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        window_ = SDL_CreateWindow("gl", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ != nullptr) context_ = SDL_GL_CreateContext(window_);
        // Covers a failed window too, since context_ then stays null.
        if (context_ == nullptr) error_ = SDL_GetError();
    }
    ~OffscreenGl() {
        // The context goes before its window, and both before SDL itself.
        if (context_ != nullptr) SDL_GL_DeleteContext(context_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    std::uint32_t width() const { return static_cast<std::uint32_t>(width_); }
    std::uint32_t height() const { return static_cast<std::uint32_t>(height_); }

    // The back buffer, rows top to bottom.
    gui::testing::Surface read() const {
        // Looked up at run time, so the context has to be current; SDL_GL_CreateContext made it
        // so.
        auto read_pixels = reinterpret_cast<PFNGLREADPIXELSPROC>(SDL_GL_GetProcAddress("glReadPixels"));
        auto pixel_store = reinterpret_cast<PFNGLPIXELSTOREIPROC>(SDL_GL_GetProcAddress("glPixelStorei"));
        gui::testing::Surface s(width(), height());
        std::vector<gui::Color32> rows(s.pixels.size());
        // A row of RGBA bytes is a multiple of 4 long, so rows are packed without gaps.
        pixel_store(GL_PACK_ALIGNMENT, 4);
        read_pixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // GL's first row is the bottom one, so rows are swapped. With height 4 and width 10, pixel
        // (2, 0) comes from index 3 * 10 + 2 = 32.
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                s.at(x, y) = rows[static_cast<std::size_t>((height_ - 1 - y) * width_ + x)];
        return s;
    }

private:
    int width_, height_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string error_;
};

}  // namespace orrin::ulvar::shell::testing
