/*
 * Writes small font-like files into temporary folders and checks which of them load, where the
 * search for a CJK font looks and in what order, and what ends up installed in a gui::Context. The
 * helpers at the top build the bytes, compress them and write them out, and TempFolder removes the
 * tree when a test ends. The search tests tell files apart by their length, since the filler bytes
 * are the same in each. The later tests need no files of their own and inspect font definitions,
 * text styles and measured widths instead.
 */
#include <brotli/encode.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace orrin::ulvar::kit {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// The size must be at least 4, because the signature is copied over the first four bytes without a
// check. Different sizes give different contents, so a result can be traced to the file it came
// from.
Bytes font_like(std::size_t size = 64) {
    Bytes b(size, 7);
    std::copy_n("OTTO", 4, b.begin());
    return b;
}

// The output starts at the encoder's worst-case bound. The size variable goes in as the capacity
// and comes back as the length written, so the final resize drops the unused tail.
Bytes brotli(const Bytes& in) {
    Bytes out(BrotliEncoderMaxCompressedSize(in.size()));
    std::size_t size = out.size();
    // Quality 1 is the fast end of the encoder's range, which matters for the 65 MiB input below.
    EXPECT_TRUE(
        BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(), in.data(), &size, out.data()));
    out.resize(size);
    return out;
}

// Creates missing parent folders and replaces a file that already exists. The stream is a
// temporary, so it is flushed and closed at the end of the statement and the next line of a test
// can read the file.
void write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Owns a fresh folder for one test. Files are reached through path(), which stays valid as long as
// the object does.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string and not
        // a literal.
        std::string pattern = (fs::temp_directory_path() / "orrin-fonts-XXXXXX").string();
        // The returned pointer refers to the pattern buffer, so the name is copied into the member
        // before that buffer goes away. mkdtemp creates the folder with mode 0700, which the chmod
        // then widens to 0755.
        path_ = ::mkdtemp(pattern.data());
        ::chmod(path_.c_str(), 0755);
    }
    // Removes the whole tree, including a FIFO, which is unlinked without being opened.
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(KitFonts, LoadFontFileAcceptsOnlyFontSignatures) {
    TempFolder tmp;
    Bytes huge(std::size_t{65} << 20, 0);  // decodes past the 64 MiB limit
    // With a valid signature in front, only the decoded size can be the reason to refuse this one.
    // The zeros compress to very little, so the file on disk stays far below the limit.
    std::copy_n("OTTO", 4, huge.begin());
    // The file name is part of the input: a name ending in .br asks for decoding, and the same
    // bytes under another name are taken as they are.
    struct Case {
        const char* name;
        Bytes bytes;
        bool accepted;
    };
    // The 12 bytes of true.ttf and the 11 bytes of short.otf mark the smallest accepted length
    // from both sides.
    const Case cases[] = {
        {"plain.otf", font_like(), true},
        {"true.ttf",
         [] {
             Bytes b(12, 0);
             std::copy_n("true", 4, b.begin());
             return b;
         }(),
         true},
        {"collection.ttc",
         [] {
             Bytes b(20, 0);
             std::copy_n("ttcf", 4, b.begin());
             return b;
         }(),
         true},
        {"short.otf", font_like(11), false},
        {"other.otf", Bytes(100, 'x'), false},
        {"packed.otf.br", brotli(font_like()), true},
        {"brotli-named.otf", brotli(font_like()), false},  // not decoded
        {"not-a-font.otf.br", brotli(Bytes(100, 'x')), false},
        {"not-brotli.otf.br", font_like(), false},
        {"huge.otf.br", brotli(huge), false},
    };
    for (const Case& c : cases) {
        write(tmp.path() / c.name, c.bytes);
        // A refusal comes back as an empty result, so the loop can go through good and bad files
        // alike.
        const auto loaded = load_font_file(tmp.path() / c.name);
        EXPECT_EQ(loaded.has_value(), c.accepted) << c.name;
    }
    // The caller gets the decoded font, not the compressed bytes of the file.
    EXPECT_EQ(load_font_file(tmp.path() / "packed.otf.br"), font_like());
    EXPECT_FALSE(load_font_file(tmp.path() / "missing.otf").has_value());
}

TEST(KitFonts, CandidatesWalkSixLevelsOfFourFoldersAndTwoNames) {
    const fs::path program[] = {"/opt/app/bin"};
    const auto c = cjk_candidates(program);
    // Nine entries are one full level of eight plus the first of the parent folder, which shows
    // that a level is finished before the walk moves up.
    const std::vector<fs::path> first(c.begin(), c.begin() + 9);
    EXPECT_EQ(first, (std::vector<fs::path>{
                         "/opt/app/bin/share/brenik-software/fonts/NotoSansCJKsc-Regular.otf.br",
                         "/opt/app/bin/share/brenik-software/fonts/NotoSansCJKsc-Regular.otf",
                         "/opt/app/bin/Resources/fonts/NotoSansCJKsc-Regular.otf.br",
                         "/opt/app/bin/Resources/fonts/NotoSansCJKsc-Regular.otf",
                         "/opt/app/bin/resources/fonts/NotoSansCJKsc-Regular.otf.br",
                         "/opt/app/bin/resources/fonts/NotoSansCJKsc-Regular.otf",
                         "/opt/app/bin/fonts/NotoSansCJKsc-Regular.otf.br",
                         "/opt/app/bin/fonts/NotoSansCJKsc-Regular.otf",
                         "/opt/app/share/brenik-software/fonts/NotoSansCJKsc-Regular.otf.br",
                     }));
    // Seven components deep, so the walk ends at its limit and not at the root. The six levels run
    // from /a/b/c/d/e/f/g up to /a/b.
    const fs::path deep[] = {"/a/b/c/d/e/f/g"};
    const auto d = cjk_candidates(deep);
    // Six levels of four folders with two names each make 48. The assertion also guards the call
    // to back() that follows.
    ASSERT_EQ(d.size(), 6u * 8u);
    EXPECT_EQ(d.back(), "/a/b/fonts/NotoSansCJKsc-Regular.otf");
}

TEST(KitFonts, SearchTakesTheFirstTrustedFileThatLoads) {
    TempFolder tmp;
    const fs::path base = tmp.path() / "opt/app/bin";
    fs::create_directories(base);
    // One level above the program folder, so it is reached only after the eight candidates beneath
    // bin have failed.
    const fs::path fonts = tmp.path() / "opt/app/share/brenik-software/fonts";
    const fs::path bases[] = {base};
    // Names a file that does not exist, so a CJK collection installed on the machine cannot stand
    // in for a failed search.
    const fs::path no_system[1] = {tmp.path() / "none.ttc"};
    const auto ignore = [](const fs::path&, const FontFileRefusal&) {};

    EXPECT_TRUE(find_cjk_font(bases, no_system, ignore).empty());  // nothing anywhere

    // 40 and 80 bytes, so the comparisons show which of the two files was picked.
    Bytes plain = font_like(40), packed = font_like(80);
    write(fonts / "NotoSansCJKsc-Regular.otf", plain);
    EXPECT_EQ(find_cjk_font(bases, no_system, ignore), plain);  // found on the second level
    write(fonts / "NotoSansCJKsc-Regular.otf.br", brotli(packed));
    EXPECT_EQ(find_cjk_font(bases, no_system, ignore), packed);  // the compressed one first
    // This decodes correctly but has no font signature, so the refusal comes after decompression
    // and the search moves on to the plain file beside it.
    write(fonts / "NotoSansCJKsc-Regular.otf.br", brotli(Bytes(50, 'x')));
    EXPECT_EQ(find_cjk_font(bases, no_system, ignore), plain);  // a bad one is skipped

    // A folder anyone may write is not searched.
    ::chmod(fonts.c_str(), 0777);
    EXPECT_TRUE(find_cjk_font(bases, no_system, ignore).empty());
    ::chmod(fonts.c_str(), 0755);
    // System entries are full file paths, not folders to search. With no match under the base
    // folder, the file is taken from here.
    const fs::path system[] = {fonts / "NotoSansCJKsc-Regular.otf"};
    const fs::path nowhere[] = {tmp.path() / "elsewhere"};
    EXPECT_EQ(find_cjk_font(nowhere, system, ignore), plain);
}

// A FIFO (which a blocking read would wait on for ever) and a file past the
// size limit are skipped at once with their texts, and the search goes on.
TEST(KitFonts, FifosAndOversizedFilesAreSkippedWithTheirTexts) {
    TempFolder tmp;
    const fs::path base = tmp.path() / "bin";
    const fs::path fonts = base / "fonts";
    fs::create_directories(fonts);
    ASSERT_EQ(::mkfifo((fonts / "NotoSansCJKsc-Regular.otf.br").c_str(), 0644), 0);
    write(fonts / "NotoSansCJKsc-Regular.otf", font_like());
    // Grows the file to one byte past the limit. Its signature is still in place, so size is the
    // only ground for refusing it.
    fs::resize_file(fonts / "NotoSansCJKsc-Regular.otf", kMaxFontFileBytes + 1);  // sparse
    const Bytes plain = font_like(40);
    write(tmp.path() / "system" / "cjk.ttc", plain);
    const fs::path bases[] = {base};
    const fs::path system[] = {tmp.path() / "system" / "cjk.ttc"};

    std::vector<std::string> skipped;
    const auto started = std::chrono::steady_clock::now();
    // The callback runs during the search, so the list keeps the order in which files were
    // refused.
    const Bytes found = find_cjk_font(bases, system, [&](const fs::path& file, const FontFileRefusal& why) {
        skipped.push_back(file.filename().string() + ": " + why.message());
    });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(found, plain);
    // Many other candidates do not exist, yet just these two are listed: a missing file is passed
    // over without a call to the callback.
    EXPECT_EQ(skipped, (std::vector<std::string>{"NotoSansCJKsc-Regular.otf.br: not a regular file",
                                                 "NotoSansCJKsc-Regular.otf: larger than 64 MiB"}));

    struct Case {
        fs::path path;
        FontFileRefusal::Kind kind;
        std::string text;
    };
    write(tmp.path() / "short.otf", font_like(11));
    write(tmp.path() / "bad.otf.br", font_like());
    // The uncompressed font under a .br name is reported as undecodable, even though its bytes
    // begin with a font signature. A folder counts as something other than a regular file.
    const Case cases[] = {
        {tmp.path() / "missing.otf", FontFileRefusal::Kind::Missing, "the file does not exist"},
        {fonts, FontFileRefusal::Kind::NotRegular, "not a regular file"},
        {tmp.path() / "short.otf", FontFileRefusal::Kind::NoSignature, "no font signature"},
        {tmp.path() / "bad.otf.br", FontFileRefusal::Kind::NotDecoded,
         "Brotli data that does not decode within 64 MiB"},
    };
    for (const Case& c : cases) {
        const auto read = read_font_file(c.path);
        // Asserted, not just expected, because error() has a meaning only after a failed read.
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().kind(), c.kind) << c.path;
        EXPECT_EQ(read.error().message(), c.text) << c.path;
    }
}

TEST(KitFonts, WithoutCjkDataNoCjkFontIsAdded) {
    gui::Context ctx;
    // Empty data means no font was found, and the definitions are left without the entry.
    install_cjk_font(ctx, {});
    EXPECT_FALSE(ctx.fonts().definitions().font_data.contains("ulvar-cjk"));
    // Only the signature is real here, so this also shows that installing does not require a font
    // that can be parsed.
    Bytes notes = font_like();
    install_cjk_font(ctx, notes);
    const auto defs = ctx.fonts().definitions();
    ASSERT_TRUE(defs.font_data.contains("ulvar-cjk"));
    EXPECT_EQ(defs.font_data.at("ulvar-cjk").hinting, gui::Hinting::None);
    // The CJK font goes to the end of the family, as a fallback behind the fonts already there.
    EXPECT_EQ(defs.find_family(gui::FontFamily::monospace())->back(), "ulvar-cjk");
    // Text still lays out with a font that FreeType cannot open.
    EXPECT_GE(ctx.fonts().layout_no_wrap("设置 ok", {14, gui::FontFamily::proportional()})->width(), 0.0f);
}

TEST(KitFonts, InstallFontsSetsFamiliesStylesAndWeights) {
    gui::Context ctx;
    install_fonts(ctx);
    const auto defs = ctx.fonts().definitions();
    using Names = std::vector<std::string>;
    const gui::FontFamily emphasis = gui::FontFamily::named("ulvar-emphasis");
    const gui::FontFamily button = gui::FontFamily::named("ulvar-button");
    // fonts-noto-cjk is installed, so the system collection is found.
    EXPECT_EQ(*defs.find_family(gui::FontFamily::proportional()),
              (Names{"ulvar-inter-regular", "dejavu-sans", "noto-symbols-2", "ulvar-cjk"}));
    // The monospace list has no Inter face in front; it starts with its own default font.
    EXPECT_EQ(*defs.find_family(gui::FontFamily::monospace()),
              (Names{"dejavu-sans-mono", "noto-symbols-2", "ulvar-cjk"}));
    EXPECT_EQ(*defs.find_family(emphasis), (Names{"ulvar-inter-emphasis", "ulvar-ui-fallback-dejavu-sans",
                                                  "ulvar-ui-fallback-noto-symbols-2", "ulvar-cjk"}));
    EXPECT_EQ(*defs.find_family(button), (Names{"ulvar-inter-button", "ulvar-ui-fallback-dejavu-sans",
                                                "ulvar-ui-fallback-noto-symbols-2", "ulvar-cjk"}));
    // The fallback copies borrow the default bytes.
    EXPECT_EQ(defs.font_data.at("ulvar-ui-fallback-dejavu-sans").bytes.data(),
              defs.font_data.at("dejavu-sans").bytes.data());
    // The simplified Chinese face of the collection.
    const auto cjk = defs.font_data.at("ulvar-cjk");
    // A collection holds several faces, so the bytes alone do not pick one. The stored index has
    // to point at the face whose family name ends in SC.
    EXPECT_TRUE(gui::face_family_names(cjk.bytes).at(cjk.index).ends_with(" SC"));
    EXPECT_EQ(ctx.fonts().font_for(gui::FontFamily::proportional(), U'设'), "ulvar-cjk");

    // Both themes are checked. Button and Heading change family but keep their default size, and
    // Body stays exactly as it was.
    for (const bool dark : {true, false}) {
        const auto styles = ctx.styles();
        const gui::Style& style = dark ? *styles.dark : *styles.light;
        const auto defaults = gui::default_text_styles();
        EXPECT_EQ(style.text_styles.at(gui::TextStyle::Button),
                  (gui::FontId{defaults.at(gui::TextStyle::Button).size, button}));
        EXPECT_EQ(style.text_styles.at(gui::TextStyle::Heading),
                  (gui::FontId{defaults.at(gui::TextStyle::Heading).size, emphasis}));
        EXPECT_EQ(style.text_styles.at(gui::TextStyle::Body), defaults.at(gui::TextStyle::Body));
    }

    // Body, Button and Heading draw the weights 400, 500 and 600.
    const auto style = ctx.style();
    // The size is fixed at 14 for each style, so a difference in width comes from the family alone
    // and not from the style's own size.
    auto width = [&](gui::TextStyle s) {
        return ctx.fonts().layout_no_wrap("Menu settings 0123", {14, style->text_styles.at(s).family})->width();
    };
    EXPECT_LT(width(gui::TextStyle::Body), width(gui::TextStyle::Button));
    EXPECT_LT(width(gui::TextStyle::Button), width(gui::TextStyle::Heading));
    // The weight passed in becomes the wght coordinate, while opsz is 14.
    const auto instance = font_instance(500);
    EXPECT_EQ(instance.coords, (std::vector<gui::VariationCoord>{{gui::AxisTag::from("wght"), 500.0f},
                                                                 {gui::AxisTag::from("opsz"), 14.0f}}));
}

// Each step takes away the source used before it, so the next one in the chain has to answer. The
// size always comes from the argument.
TEST(KitFonts, TextStyleFontFallsBackFromOverrideToHeadingToBody) {
    gui::Style style;
    style.text_styles[gui::TextStyle::Heading].family = gui::FontFamily::named("ulvar-emphasis");
    EXPECT_EQ(text_style_font(style, 20), (gui::FontId{20, gui::FontFamily::named("ulvar-emphasis")}));
    style.text_styles.erase(gui::TextStyle::Heading);
    style.text_styles[gui::TextStyle::Body].family = gui::FontFamily::monospace();
    EXPECT_EQ(text_style_font(style, 20), (gui::FontId{20, gui::FontFamily::monospace()}));
    // With no styles left at all, the proportional family is the last resort.
    style.text_styles.clear();
    EXPECT_EQ(text_style_font(style, 9), (gui::FontId{9, gui::FontFamily::proportional()}));
    // The override supplies only its family: its size of 30 is ignored and the requested 9 is
    // kept.
    style.override_font = gui::FontId{30, gui::FontFamily::named("x")};
    EXPECT_EQ(text_style_font(style, 9), (gui::FontId{9, gui::FontFamily::named("x")}));
}

// Each statement runs in a child process, so the abort does not end the test program. The three
// tags have a leading space, a space before another character and too few characters.
TEST(KitFontsDeathTest, AnInvalidAxisTagStops) {
    EXPECT_DEATH(gui::AxisTag::from(" wgh"), "Invalid variation axis tag");
    EXPECT_DEATH(gui::AxisTag::from("w ht"), "Invalid variation axis tag");
    EXPECT_DEATH(gui::AxisTag::from("wgh"), "Invalid variation axis tag");
}

}  // namespace
}  // namespace orrin::ulvar::kit
