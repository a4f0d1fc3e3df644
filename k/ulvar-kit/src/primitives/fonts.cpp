// The embedded face's licence is in fonts/LICENSES beside this library.
#include "orrin/ulvar/kit/primitives/fonts.hpp"

#include <brotli/decode.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "orrin/base/files/read.hpp"
#include "orrin/ulvar/gui/text/embed.hpp"

// Provides the orrin_kit_font_inter and orrin_kit_font_inter_end symbols that embedded_inter turns
// into a span.
ORRIN_EMBED_FILE(orrin_kit_font_inter, ORRIN_FONT_INTER)

namespace orrin::ulvar::kit {

namespace {

constexpr std::size_t kDecodeReserve = std::size_t{16} << 20;
// A decoded font larger than this is refused: a small file could otherwise
// inflate without bound.
constexpr std::size_t kDecodeLimit = std::size_t{64} << 20;

// The order is the search order within each folder that cjk_candidates visits.
constexpr const char* kRelativeFolders[] = {"share/brenik-software/fonts", "Resources/fonts", "resources/fonts",
                                            "fonts"};
// The compressed name comes first, so it wins where both files lie in one folder. Its .br ending
// is what makes read_font_file decode it.
constexpr const char* kNames[] = {"NotoSansCJKsc-Regular.otf.br", "NotoSansCJKsc-Regular.otf"};

std::span<const std::uint8_t> embedded_inter() { return {orrin_kit_font_inter, orrin_kit_font_inter_end}; }

// Decodes through a fixed chunk and appends each piece to the result, so the limit is checked
// before the output grows. Gives nullopt for damaged, truncated or oversized data, never a partial
// font.
std::optional<std::vector<std::uint8_t>> brotli_decode(const std::vector<std::uint8_t>& in) {
    // The deleter frees the decoder on each of the return paths below.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    // Reserved, not filled, once the output outgrows one chunk: a small file
    // allocates no more than it decodes to.
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    const std::uint8_t* next_in = in.data();
    std::size_t available_in = in.size();
    for (;;) {
        // The chunk is offered afresh on each pass, while next_in and available_in carry over so
        // that the decoder goes on where it stopped.
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        const BrotliDecoderResult r =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        const std::size_t produced = chunk.size() - available_out;
        // Up to the limit and one byte past it to tell.
        if (out.size() + produced > kDecodeLimit) return std::nullopt;
        if (out.size() + produced > chunk.size() && out.capacity() < kDecodeReserve) out.reserve(kDecodeReserve);
        out.insert(out.end(), chunk.data(), chunk.data() + produced);
        if (r == BROTLI_DECODER_RESULT_SUCCESS) return out;
        // All the input was handed over at the start, so a request for more means a truncated
        // stream. The result that remains, a full output chunk, goes round the loop again.
        if (r == BROTLI_DECODER_RESULT_ERROR || r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::nullopt;
    }
}

// Compares just the first four bytes; nothing behind them is checked. The size test comes first so
// that memcmp stays within the buffer.
bool has_font_signature(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 12) return false;
    static constexpr std::uint8_t kSignatures[4][4] = {
        {0x00, 0x01, 0x00, 0x00}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
    return std::any_of(std::begin(kSignatures), std::end(kSignatures),
                       [&](const std::uint8_t(&s)[4]) { return std::memcmp(bytes.data(), s, 4) == 0; });
}

// Others cannot have put or swapped the file: its folder is not
// world-writable and belongs to root or to the caller.
bool trusted_folder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_IWOTH) != 0) return false;
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

// Resolves symbolic links before taking the parent, so a binary started through a link yields the
// folder it really lies in. With no link involved, /usr/bin/app gives /usr/bin.
std::optional<std::filesystem::path> folder_of(std::filesystem::path file) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(file, ec);
    if (ec || canonical.empty()) return std::nullopt;
    return canonical.parent_path();
}

}  // namespace

// Each weight is a setting of the same embedded variable font, so several instances borrow one set
// of bytes. The optical size is fixed at 14 whatever size the text is drawn at.
gui::FontData font_instance(float weight) {
    gui::FontData data = gui::FontData::from_static(embedded_inter());
    data.coords = {{gui::AxisTag::from("wght"), weight}, {gui::AxisTag::from("opsz"), 14.0f}};
    return data;
}

std::string FontFileRefusal::message() const {
    switch (kind_) {
        case Kind::Missing: return "the file does not exist";
        // This is the one kind whose message uses detail_, filled by read_font_file with the
        // system's error text.
        case Kind::Unreadable: return "the file cannot be read: " + detail_;
        case Kind::NotRegular: return "not a regular file";
        case Kind::TooLarge: return "larger than " + std::to_string(kMaxFontFileBytes >> 20) + " MiB";
        case Kind::NotDecoded:
            return "Brotli data that does not decode within " + std::to_string(kDecodeLimit >> 20) + " MiB";
        case Kind::NoSignature: return "no font signature";
    }
    return {};
}

// Reads, decodes, checks the signature and trims, in that order. The signature test has to follow
// decoding, since compressed bytes would not show it. Two limits apply: kMaxFontFileBytes to the
// file as stored, and kDecodeLimit to what it unpacks to.
Result<std::vector<std::uint8_t>, FontFileRefusal> read_font_file(const std::filesystem::path& path) {
    using Kind = FontFileRefusal::Kind;
    // Not blocking: a FIFO in a searched folder must not stop start-up.
    ORRIN_ASSIGN_OR_RETURN_WITH(std::vector<std::uint8_t> bytes,
                                files::read_limited_as<std::vector<std::uint8_t>>(path, kMaxFontFileBytes),
                                [](files::LimitedReadError error) {
                                    switch (error.kind) {
                                        case files::LimitedReadError::Kind::NotRegular:
                                            return FontFileRefusal(Kind::NotRegular);
                                        case files::LimitedReadError::Kind::TooLarge:
                                            return FontFileRefusal(Kind::TooLarge);
                                        // Leaves the switch for the errno tests below, which
                                        // separate a missing file from other system errors.
                                        case files::LimitedReadError::Kind::Os: break;
                                    }
                                    // Kept apart from Unreadable because find_cjk_font passes over
                                    // missing files without a report.
                                    if (error.os_error == ENOENT) return FontFileRefusal(Kind::Missing);
                                    return FontFileRefusal(Kind::Unreadable, std::strerror(error.os_error));
                                });
    // The test is exact and looks at the last extension only: name.otf.br is decoded, name.BR is
    // taken as it is.
    if (path.extension() == ".br") {
        auto decoded = brotli_decode(bytes);
        if (!decoded) return fail(FontFileRefusal(Kind::NotDecoded));
        bytes = std::move(*decoded);
    }
    if (!has_font_signature(bytes)) return fail(FontFileRefusal(Kind::NoSignature));
    // The decoder's reserve is worth giving back; a read file's one spare byte
    // is not worth a copy of the whole font (the CJK face is 19 MB).
    if (bytes.capacity() - bytes.size() > bytes.size() / 16) bytes.shrink_to_fit();
    return bytes;
}

// For callers that need no reason: every refusal becomes nullopt.
std::optional<std::vector<std::uint8_t>> load_font_file(const std::filesystem::path& path) {
    auto bytes = read_font_file(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Lists paths without touching the disk. Each base folder and up to five of its ancestors are
// tried, with four subfolders and two names each, so one base gives at most 48 paths. From /a/b
// the walk visits /a/b, /a and /, which makes 24.
std::vector<std::filesystem::path> cjk_candidates(std::span<const std::filesystem::path> base_folders) {
    std::vector<std::filesystem::path> out;
    for (const auto& base : base_folders) {
        std::filesystem::path folder = base;
        for (int level = 0; level < 6; ++level) {
            for (const char* relative : kRelativeFolders) {
                for (const char* name : kNames) out.push_back(folder / relative / name);
            }
            const auto parent = folder.parent_path();
            // The root is its own parent and a single relative name has an empty one; either ends
            // the climb early, which avoids listing the same paths again.
            if (parent == folder || parent.empty()) break;
            folder = parent;
        }
    }
    return out;
}

// Returns the first font that loads, trying the folders around the program before the system
// files. An empty vector means that none was found.
std::vector<std::uint8_t> find_cjk_font(
    std::span<const std::filesystem::path> base_folders, std::span<const std::filesystem::path> system_files,
    FunctionRef<void(const std::filesystem::path&, const FontFileRefusal&)> skipped) {
    auto try_file = [&](const std::filesystem::path& file) -> std::optional<std::vector<std::uint8_t>> {
        // A candidate whose folder cannot be examined or fails the check is passed over without a
        // call to skipped.
        if (!trusted_folder(file.parent_path())) return std::nullopt;
        auto bytes = read_font_file(file);
        if (bytes) return std::move(*bytes);
        // Most candidates are absent; only a file that is there and refused is news.
        if (bytes.error().kind() != FontFileRefusal::Kind::Missing) skipped(file, bytes.error());
        return std::nullopt;
    };
    for (const auto& file : cjk_candidates(base_folders)) {
        if (auto bytes = try_file(file)) return std::move(*bytes);
    }
    for (const auto& file : system_files) {
        if (auto bytes = try_file(file)) return std::move(*bytes);
    }
    return {};
}

// Looks near the binary that holds this function, then near the executable. The list may hold two
// folders, one or none, as each lookup that fails is left out.
std::vector<std::filesystem::path> cjk_base_folders() {
    std::vector<std::filesystem::path> folders;
    Dl_info info{};
    // Passing the function's own address makes dladdr name the object it was linked into, which is
    // the shared library if there is one.
    if (::dladdr(reinterpret_cast<const void*>(&cjk_base_folders), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0') {
        if (auto f = folder_of(info.dli_fname)) folders.push_back(*f);
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // When the kit is linked into the executable both lookups give the same folder, and a
        // second copy would double the search.
        if (auto f = folder_of(exe); f && std::find(folders.begin(), folders.end(), *f) == folders.end()) {
            folders.push_back(*f);
        }
    }
    return folders;
}

std::span<const std::uint8_t> cjk_font_data() {
    // Kept for the life of the process, as the fonts borrow it.
    static const std::vector<std::uint8_t>* const data = [] {
        std::vector<std::filesystem::path> system(std::begin(kCjkSystemFiles), std::end(kCjkSystemFiles));
        const auto report = [](const std::filesystem::path& file, const FontFileRefusal& why) {
            std::fprintf(stderr, "CJK font skipped: %s: %s\n", file.c_str(), why.message().c_str());
        };
        return new std::vector<std::uint8_t>(find_cjk_font(cjk_base_folders(), system, report));
    }();
    return *data;
}

// The font borrows data rather than copying it, so the bytes must outlive the context's fonts.
// Empty data adds nothing.
void install_cjk_font(gui::Context& ctx, std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    gui::FontData font = gui::FontData::from_static(data);
    font.hinting = gui::Hinting::None;
    // Of a collection, the simplified Chinese face.
    if (data.size() >= 4 && std::memcmp(data.data(), "ttcf", 4) == 0) {
        const auto names = gui::face_family_names(data);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The leading space in the suffix keeps a name that merely ends in those two letters
            // from matching. The first match wins; with none, font.index keeps its default.
            if (names[i].ends_with(" SC")) {
                font.index = static_cast<std::uint32_t>(i);
                break;
            }
        }
    }
    // Added to all four families at the lowest priority, so that the other faces are preferred for
    // the characters they have.
    const gui::FontFamily families[] = {gui::FontFamily::proportional(), gui::FontFamily::monospace(),
                                        gui::FontFamily::named(std::string(kButtonFamily)),
                                        gui::FontFamily::named(std::string(kEmphasisFamily))};
    ctx.fonts().add_font("ulvar-cjk", std::move(font), families, gui::FontPriority::Lowest);
}

void install_cjk_font(gui::Context& ctx) { install_cjk_font(ctx, cjk_font_data()); }

// Adds the three weights of the embedded face, gives the two named families their fallbacks,
// points the text styles at those families, and then adds the CJK font.
void install_fonts(gui::Context& ctx) {
    const gui::FontFamily proportional[] = {gui::FontFamily::proportional()};
    const gui::FontFamily emphasis[] = {gui::FontFamily::named(std::string(kEmphasisFamily))};
    const gui::FontFamily button[] = {gui::FontFamily::named(std::string(kButtonFamily))};
    gui::Fonts& fonts = ctx.fonts();
    fonts.add_font("ulvar-inter-regular", font_instance(400.0f), proportional, gui::FontPriority::Highest);
    fonts.add_font("ulvar-inter-emphasis", font_instance(600.0f), emphasis, gui::FontPriority::Highest);
    fonts.add_font("ulvar-inter-button", font_instance(500.0f), button, gui::FontPriority::Highest);

    const gui::FontDefinitions defaults = gui::FontDefinitions::defaults();
    // The named families get the default proportional faces as fallbacks here, since otherwise
    // they would hold little beyond the embedded face.
    const gui::FontFamily both[] = {button[0], emphasis[0]};
    if (const auto* names = defaults.find_family(gui::FontFamily::proportional())) {
        for (const std::string& name : *names) {
            const auto it = defaults.font_data.find(name);
            // A family may list a name that has no font data; it is passed over.
            if (it == defaults.font_data.end()) continue;
            // The prefix gives these copies names of their own, apart from the entries of the
            // default fonts.
            fonts.add_font("ulvar-ui-fallback-" + name, it->second, both, gui::FontPriority::Lowest);
        }
    }

    const gui::StyleSet styles = ctx.styles();
    for (const bool dark : {true, false}) {
        // The stored styles are shared and constant, so each is copied, changed and set again as a
        // new object. Both themes are handled, so switching between them keeps the fonts.
        gui::Style style = dark ? *styles.dark : *styles.light;
        if (auto it = style.text_styles.find(gui::TextStyle::Button); it != style.text_styles.end()) {
            it->second.family = button[0];
        }
        if (auto it = style.text_styles.find(gui::TextStyle::Heading); it != style.text_styles.end()) {
            it->second.family = emphasis[0];
        }
        ctx.set_style(dark, std::make_shared<const gui::Style>(std::move(style)));
    }
    install_cjk_font(ctx);
}

// Chooses the family only; the size is always the one passed in. The override wins, then the
// Heading style, then Body, and the proportional family serves when none is set.
gui::FontId text_style_font(const gui::Style& style, float size) {
    if (style.override_font) return {size, style.override_font->family};
    for (const gui::TextStyle s : {gui::TextStyle::Heading, gui::TextStyle::Body}) {
        if (auto it = style.text_styles.find(s); it != style.text_styles.end()) return {size, it->second.family};
    }
    return {size, gui::FontFamily::proportional()};
}

}  // namespace orrin::ulvar::kit
