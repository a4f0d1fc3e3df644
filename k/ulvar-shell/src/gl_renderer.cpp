/*
 * Draws the GUI's textured triangles with OpenGL 3.3. `create` needs a current context: it loads
 * the GL functions, checks the version and builds one shader program and one vertex layout. Each
 * `render` first applies new texture data, then draws the primitives in order, each clipped to its
 * own rectangle, and finally frees the textures the frame gave up. The GL objects live in `State`,
 * whose destructor deletes them, so the same context must still be current when the renderer is
 * destroyed.
 */
#include "orrin/ulvar/shell/gl_renderer.hpp"

#include <GL/glcorearb.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "orrin/base/assert.hpp"

namespace orrin::ulvar::shell {

namespace {

// clang-format off
#define ORRIN_GL_FUNCTIONS(X) \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETINTEGERVPROC, GetIntegerv) \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource) \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv) \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader) \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader) \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv) \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram) \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) \
    X(PFNGLUNIFORM2FPROC, Uniform2f) X(PFNGLUNIFORM1IPROC, Uniform1i) \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) X(PFNGLGENBUFFERSPROC, GenBuffers) \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData) \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) X(PFNGLGENTEXTURESPROC, GenTextures) \
    X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D) \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri) \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) X(PFNGLACTIVETEXTUREPROC, ActiveTexture) \
    X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable) \
    X(PFNGLBLENDFUNCPROC, BlendFunc) X(PFNGLBLENDEQUATIONPROC, BlendEquation) X(PFNGLSCISSORPROC, Scissor) \
    X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear) \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)
// clang-format on

struct Gl {
// The same list makes the members and the loader, so a function added there is both declared and
// loaded. `X(PFNGLCLEARPROC, Clear)` becomes `PFNGLCLEARPROC Clear = nullptr;` here.
#define ORRIN_GL_MEMBER(type, name) type name = nullptr;
    ORRIN_GL_FUNCTIONS(ORRIN_GL_MEMBER)
#undef ORRIN_GL_MEMBER

    // The name of the first function the context does not have, or empty.
    std::string load() {
// Looks up "gl" plus the member's name, such as "glClear", and leaves `load` at the first one
// missing.
#define ORRIN_GL_LOAD(type, fn)                                                                          \
    fn = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #fn)); /* NOLINT: the GL loader's contract */ \
    if (fn == nullptr) return "gl" #fn;
        ORRIN_GL_FUNCTIONS(ORRIN_GL_LOAD)
#undef ORRIN_GL_LOAD
        return {};
    }
};

// Maps points with the origin at the top left to clip space, where y grows upwards. On an 800 ×
// 600 point screen (0, 0) goes to (-1, 1), (400, 300) to (0, 0) and (800, 600) to (1, -1).
constexpr const char* kVertexShader = R"(#version 330 core
uniform vec2 u_screen_points;
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main() {
    gl_Position = vec4(2.0 * a_pos.x / u_screen_points.x - 1.0, 1.0 - 2.0 * a_pos.y / u_screen_points.y, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

// Colours and texels are premultiplied sRGB bytes, multiplied as they are.
constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
out vec4 f_color;
void main() {
    f_color = v_color * texture(u_texture, v_uv);
}
)";

// Width and height are those of the last full upload; partial updates are checked against them.
struct TextureEntry {
    gui::TextureId id;
    GLuint name = 0;
    std::uint32_t width = 0, height = 0;
};

// Values without a case of their own fall back to nearest sampling here and to clamping at the
// edge in `wrap`.
GLint filter(std::uint8_t f) { return f == 1 ? GL_LINEAR : GL_NEAREST; }
GLint wrap(std::uint8_t w) { return w == 1 ? GL_REPEAT : w == 2 ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE; }

}  // namespace

struct GlRenderer::State {
    Gl gl;
    GLuint program = 0, vao = 0, vbo = 0, ebo = 0;
    GLint u_screen = -1, u_texture = -1;
    std::vector<TextureEntry> textures;

    // Also runs when `create` gives up half-way. Names still 0 are skipped, and as nothing is
    // created before all functions are loaded, no null function pointer is called.
    ~State() {
        for (const auto& t : textures) gl.DeleteTextures(1, &t.name);
        if (vbo != 0) gl.DeleteBuffers(1, &vbo);
        if (ebo != 0) gl.DeleteBuffers(1, &ebo);
        if (vao != 0) gl.DeleteVertexArrays(1, &vao);
        if (program != 0) gl.DeleteProgram(program);
    }

    // The pointer goes stale when an entry is added to or erased from `textures`.
    TextureEntry* find(gui::TextureId id) {
        auto it = std::find_if(textures.begin(), textures.end(), [&](const TextureEntry& t) { return t.id == id; });
        return it == textures.end() ? nullptr : &*it;
    }

    // On success the caller owns the shader and must delete it; on failure it is deleted here,
    // after its log has been read.
    Result<GLuint, ShellError> compile(GLenum kind, const char* source) {
        const GLuint shader = gl.CreateShader(kind);
        gl.ShaderSource(shader, 1, &source, nullptr);
        gl.CompileShader(shader);
        GLint ok = GL_FALSE;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            char log[1024] = {};
            gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
            gl.DeleteShader(shader);
            return fail(ShellError::gl(std::string("shader does not compile: ") + log));
        }
        return shader;
    }
};

// The constructor, move and destructor are defined here, where `State` is complete. A moved-from
// renderer has no state and must not be drawn with.
GlRenderer::GlRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
GlRenderer::GlRenderer(GlRenderer&&) noexcept = default;
GlRenderer::~GlRenderer() = default;

Result<GlRenderer, ShellError> GlRenderer::create() {
    if (SDL_GL_GetCurrentContext() == nullptr) return fail(ShellError::gl("no current context"));
    auto s = std::make_unique<State>();
    Gl& gl = s->gl;
    if (const std::string missing = gl.load(); !missing.empty()) return fail(ShellError::gl(missing + " is missing"));
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    // 3.2 is refused, 3.3 and 4.0 pass. Should the queries leave the zeros in place, the context
    // is refused too.
    if (major < 3 || (major == 3 && minor < 3))
        return fail(ShellError::gl("version 3.3 is needed, the context has " + std::to_string(major) + "." +
                                   std::to_string(minor)));

    ORRIN_ASSIGN_OR_RETURN(const GLuint vs, s->compile(GL_VERTEX_SHADER, kVertexShader));
    // Not unwrapped at once, so that the vertex shader can be deleted before the error is
    // returned.
    auto fs = s->compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!fs) gl.DeleteShader(vs);
    ORRIN_TRY(fs);
    s->program = gl.CreateProgram();
    gl.AttachShader(s->program, vs);
    gl.AttachShader(s->program, *fs);
    gl.LinkProgram(s->program);
    // Deleting an attached shader only marks it; GL frees it together with the program.
    gl.DeleteShader(vs);
    gl.DeleteShader(*fs);
    GLint linked = GL_FALSE;
    gl.GetProgramiv(s->program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[1024] = {};
        gl.GetProgramInfoLog(s->program, sizeof log, nullptr, log);
        // The program is deleted by `State`'s destructor on this return.
        return fail(ShellError::gl(std::string("program does not link: ") + log));
    }
    s->u_screen = gl.GetUniformLocation(s->program, "u_screen_points");
    s->u_texture = gl.GetUniformLocation(s->program, "u_texture");

    gl.GenVertexArrays(1, &s->vao);
    gl.GenBuffers(1, &s->vbo);
    gl.GenBuffers(1, &s->ebo);
    // The vertex array records the attribute layout and the index buffer. Each attribute takes the
    // array buffer bound at the time of its call, so `vbo` must be bound first.
    gl.BindVertexArray(s->vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, s->vbo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->ebo);
    const auto stride = static_cast<GLsizei>(sizeof(gui::Vertex));
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(gui::Vertex, pos)));
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(gui::Vertex, uv)));
    // Normalised: a colour byte of 255 reaches the shader as 1.0.
    gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                           reinterpret_cast<const void*>(offsetof(gui::Vertex, color)));
    for (GLuint i = 0; i < 3; ++i) gl.EnableVertexAttribArray(i);
    gl.BindVertexArray(0);
    return GlRenderer(std::move(s));
}

// Without a position the image replaces the whole texture, creating it if the id is new; with one
// it overwrites part of an existing texture.
void GlRenderer::set_texture(const gui::ImageDelta& delta) {
    Gl& gl = state_->gl;
    const gui::Image& img = delta.image;
    // One element per pixel. The product is formed in `size_t`, since 65536 × 65536 would wrap to
    // 0 in 32 bits.
    check(img.pixels.size() == std::size_t{img.width} * img.height, "texture image size mismatch");
    TextureEntry* entry = state_->find(delta.id);
    if (delta.pos && entry == nullptr) return;  // a partial update of a texture that is not there
    if (entry == nullptr) {
        state_->textures.push_back({delta.id, 0, 0, 0});
        // Taken after the insertion, which may have moved the entries.
        entry = &state_->textures.back();
        gl.GenTextures(1, &entry->name);
    }
    gl.BindTexture(GL_TEXTURE_2D, entry->name);
    // These settings belong to the context and may have been changed by others; the pixels are
    // tightly packed rows of 4 bytes per pixel.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (delta.pos) {
        const auto [x, y] = *delta.pos;
        // Added in 64 bits so that a large offset cannot wrap round and pass. An update that does
        // not fit is dropped whole.
        if (std::uint64_t{x} + img.width > entry->width || std::uint64_t{y} + img.height > entry->height) return;
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y),
                         static_cast<GLsizei>(img.width), static_cast<GLsizei>(img.height), GL_RGBA, GL_UNSIGNED_BYTE,
                         img.pixels.data());
    } else {
        entry->width = img.width;
        entry->height = img.height;
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(img.width), static_cast<GLsizei>(img.height), 0,
                      GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    }
    // Only level 0 is uploaded, while GL's default minifying filter expects mipmaps, so the
    // filters must be set for the texture to be usable.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(delta.options.magnification));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter(delta.options.minification));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(delta.options.wrap));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(delta.options.wrap));
}

void GlRenderer::free_texture(gui::TextureId id) {
    auto& ts = state_->textures;
    auto it = std::find_if(ts.begin(), ts.end(), [&](const TextureEntry& t) { return t.id == id; });
    if (it == ts.end()) return;
    state_->gl.DeleteTextures(1, &it->name);
    ts.erase(it);
}

// Turns a clip rectangle in points into GL's pixel box of x, y, width and height, counted from the
// bottom left. With (10, 20) to (110, 70), 1.5 pixels per point and 800 × 600 pixels, the edges
// are x 15 to 165 and y 30 to 105, giving {15, 495, 150, 75}.
std::optional<std::array<std::int32_t, 4>> GlRenderer::scissor(gui::Rect clip, float ppp, std::uint32_t width,
                                                               std::uint32_t height) {
    // Minimum edges round down and maximum edges up, so partly covered pixels stay visible. The
    // clamp comes before the cast, because converting an out-of-range double to an integer is
    // undefined.
    const auto px = [&](float v, bool up, std::uint32_t limit) {
        const double scaled = static_cast<double>(v) * ppp;
        const double r = up ? std::ceil(scaled) : std::floor(scaled);
        if (!(r > 0.0)) return std::int32_t{0};  // also NaN
        return static_cast<std::int32_t>(std::min<double>(r, limit));
    };
    const std::int32_t x0 = px(clip.min.x, false, width), x1 = px(clip.max.x, true, width);
    const std::int32_t y0 = px(clip.min.y, false, height), y1 = px(clip.max.y, true, height);
    // Nothing is left to draw, for example when the clip lies wholly outside the window.
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return std::array<std::int32_t, 4>{x0, static_cast<std::int32_t>(height) - y1, x1 - x0, y1 - y0};
}

void GlRenderer::render(std::span<const gui::ClippedPrimitive> primitives, const gui::TexturesDelta& delta,
                        float pixels_per_point, std::uint32_t width, std::uint32_t height, ClearColor clear) {
    // Before drawing, as this frame's meshes may already use the new textures.
    for (const auto& set : delta.set) set_texture(set);
    Gl& gl = state_->gl;
    // A zero, negative or non-finite scale would spoil the divisions below, so 1 is used instead.
    const float ppp = pixels_per_point > 0.0f && std::isfinite(pixels_per_point) ? pixels_per_point : 1.0f;
    gl.Viewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // The scissor test also limits `Clear`, so it stays off until the whole window has been
    // cleared.
    gl.Disable(GL_SCISSOR_TEST);
    // The colours are already sRGB; GL must not encode them a second time.
    gl.Disable(GL_FRAMEBUFFER_SRGB);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.ClearColor(clear.r, clear.g, clear.b, clear.a);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    // Premultiplied colours are added unscaled: white at half opacity is 0.5, and over a white
    // background gives 0.5 + 1.0 × (1 − 0.5) = 1.0.
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_SCISSOR_TEST);
    gl.UseProgram(state_->program);
    // The shader works in points: 1200 pixels at 1.5 pixels per point are 800 points.
    gl.Uniform2f(state_->u_screen, static_cast<float>(width) / ppp, static_cast<float>(height) / ppp);
    gl.Uniform1i(state_->u_texture, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(state_->vao);
    // The array buffer binding is not part of the vertex array, so it is set again for the uploads
    // below.
    gl.BindBuffer(GL_ARRAY_BUFFER, state_->vbo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, state_->ebo);
    for (const auto& p : primitives) {
        if (p.mesh.indices.empty()) continue;
        const auto box = scissor(p.clip, ppp, width, height);
        const TextureEntry* tex = state_->find(p.mesh.texture);
        // A primitive that is clipped away or whose texture is unknown is skipped; the others are
        // still drawn.
        if (!box || tex == nullptr) continue;
        gl.Scissor((*box)[0], (*box)[1], (*box)[2], (*box)[3]);
        gl.BindTexture(GL_TEXTURE_2D, tex->name);
        // Each mesh replaces the contents of the same buffer object, so the attribute layout set
        // up in `create` stays valid.
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.mesh.vertices.size() * sizeof(gui::Vertex)),
                      p.mesh.vertices.data(), GL_STREAM_DRAW);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.mesh.indices.size() * sizeof(std::uint32_t)),
                      p.mesh.indices.data(), GL_STREAM_DRAW);
        // The null pointer is an offset of 0 into the bound index buffer.
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(p.mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
    }
    gl.BindVertexArray(0);
    gl.Disable(GL_SCISSOR_TEST);
    // Last, because the primitives drawn above may still use the textures being freed.
    for (const auto& id : delta.free) free_texture(id);
}

}  // namespace orrin::ulvar::shell
