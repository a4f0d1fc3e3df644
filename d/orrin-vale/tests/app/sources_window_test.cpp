// The source banks window over real edit sessions: banks added to a factory
// patch, the tabs drawn alone or in the window, the recorded actions read
// back.
#include "orrin/vale/views/panels/sources/window.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "orrin/codec/audio/wav.hpp"
#include "orrin/service/performance/source_import.hpp"
#include "orrin/sound_design/assets/asset_edit.hpp"
#include "orrin/sound_design/session/editing/reservations.hpp"
#include "orrin/synth/modular/compile/storage/queries.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "window_driver.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
namespace sd = sound_design;
namespace ae = sd::asset_edits;
using gui::testing::Harness;
using Actions = std::vector<app::AppAction>;

// Frame f holds f + 1 whole sine cycles with a peak of 0.5, so no two frames are alike. With 256
// points, frame 1 has its first peak at point 32: 0.5 * sin(2 pi * 32 * 2 / 256) = 0.5.
synth::WavetableSpec test_wavetable(std::uint32_t id, std::size_t frames, std::size_t points) {
    synth::WavetableSpec bank{id, {}};
    for (std::size_t f = 0; f < frames; ++f) {
        std::vector<float> frame(points);
        for (std::size_t i = 0; i < points; ++i) {
            frame[i] = 0.5f * static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(i * (f + 1)) /
                                                          static_cast<double>(points)));
        }
        bank.frames.push_back(std::move(frame));
    }
    return bank;
}

synth::SpectrumSpec test_spectrum(std::uint32_t id, std::size_t frames, std::size_t partials) {
    std::vector<synth::SpectralPartial> frame;
    for (std::size_t p = 0; p < partials; ++p) frame.push_back({static_cast<float>(p + 1), 0.5f, 0.0f});
    // All frames are copies of the same one, as the tests using this bank look at counts and not
    // at differences between frames.
    return {id, std::vector(frames, frame)};
}

synth::SampleSpec test_sample(std::uint32_t id) {
    synth::SampleSpec s;
    s.id = id;
    s.sample_rate = 48000;
    s.root_frequency = 261.5f;
    // The 960 values at 48000 Hz last 0.02 s, which the summary line in the sample tab has to
    // print. The channel count is left at its default and is shown there as 1.
    s.pcm = std::vector<float>(960, 0.25f);
    return s;
}

// Opens a real session on the patch. The reservations matter to tests about identities running
// out, and they are fixed when the session is opened, so another value needs another session. If
// opening fails, value() throws and the test ends there.
sd::EditSession open_session(const synth::Patch& patch, sd::IdentityReservations reservations = {}) {
    auto session = sd::EditSession::open(patch, 64, 1u << 24, reservations, std::nullopt);
    EXPECT_TRUE(session.has_value()) << session.error().message();
    return std::move(session).value();
}

struct SourcesFixture : app::testing::WindowDriver {
    sd::EditSession session;
    SourcesWindowState state;
    bool preparing = false;
    // The tab drawn alone (0..2), else the whole window.
    std::optional<std::uint8_t> tab_only;

    explicit SourcesFixture(sd::EditSession s) : session(std::move(s)) {
        state.open = true;
        // The callback captures this, so the fixture must stay where it was built: a copied or
        // moved one would still draw the members of the first. It reads tab_only, preparing and
        // the state anew for each frame, which lets a test change them between frames.
        draw = [this](gui::Context& ctx, app::PanelFrameLists lists) {
            if (!tab_only) {
                sources_window(ctx, session, preparing, state, lists);
                return;
            }
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                if (*tab_only == 0) sample_reduction_tab(ui, session, state, lists);
                if (*tab_only == 1) wavetable_source_tab(ui, session, state, lists);
                if (*tab_only == 2) spectral_source_tab(ui, session, state, lists);
            });
        };
    }
    // The asset edits recorded since the last take, with their labels.
    std::vector<std::pair<std::string, sd::AssetEdit>> take_edits() {
        std::vector<std::pair<std::string, sd::AssetEdit>> edits;
        // The exchange leaves the list empty, so the next take sees only what was recorded after
        // this one.
        for (const app::AppAction& action : std::exchange(actions, {})) {
            const auto* edit = std::get_if<app::actions::PrepareDesignEdit>(&action);
            const auto* asset = edit ? std::get_if<sd::AssetEdit>(&edit->edit) : nullptr;
            if (asset == nullptr) {
                // An action of another kind fails the test but is then skipped, so the remaining
                // edits are still returned.
                ADD_FAILURE() << "not an asset edit: action " << int{app::action_tag(action)};
                continue;
            }
            edits.emplace_back(edit->label, *asset);
        }
        return edits;
    }
};

TEST(SourcesWindow, ADesignWithoutBanksShowsTheImportsAndEachTabsNoBankLine) {
    SourcesFixture f(open_session(synth::presets::warm_poly()));
    // The three selections name banks the design does not have. Drawing each tab must set its own
    // selection back to 0.
    f.state.sample_bank = 5;
    f.state.wavetable_bank = 6;
    f.state.spectrum_bank = 7;
    struct Case {
        std::string_view tab;
        std::string_view import;
        std::string_view line;
    };
    for (const Case& c : {Case{"source-tab:Samples", "sample-import", "No sample banks in this design."},
                          Case{"source-tab:Wavetables", "wavetable-import", "No wavetable banks in this design."},
                          Case{"source-tab:Spectra", "spectrum-import", "No spectral banks in this design."}}) {
        // A frame has to be drawn before the click so that the tab is there to be hit, and again
        // after it so that the newly chosen tab is the one examined.
        f.frames();
        f.click(c.tab);
        f.frames();
        EXPECT_TRUE(f.shows(c.line)) << c.tab;
        EXPECT_TRUE(f.enabled(c.import)) << c.tab;
    }
    EXPECT_EQ(f.state.sample_bank, 0u);
    EXPECT_EQ(f.state.wavetable_bank, 0u);
    EXPECT_EQ(f.state.spectrum_bank, 0u);
    EXPECT_EQ(f.elements.find("spectrum-frame"), nullptr);
    ASSERT_NE(f.elements.find("source-window"), nullptr);
    EXPECT_EQ(f.element("source-window")->rect.min, (gui::Pos2{220.0f, 140.0f}));

    // The spectra tab is still the chosen one from the last round of the loop, which is why its
    // import button is the one checked.
    f.preparing = true;
    f.frames();
    EXPECT_TRUE(f.shows("Preparing source…"));
    EXPECT_FALSE(f.enabled("spectrum-import"));
    EXPECT_TRUE(f.actions.empty());
}

TEST(SourcesWindow, TheSharedFrameIndexIsClampedToTheTabsBank) {
    synth::Patch patch = synth::presets::warm_poly();
    patch.wavetables.push_back(test_wavetable(3, 8, 256));
    patch.spectra.push_back(test_spectrum(4, 2, 3));
    SourcesFixture f(open_session(patch));
    f.state.tab = 1;
    f.state.frame_index = 7;
    f.frames();
    EXPECT_TRUE(f.shows("Wavetable source #3"));
    // Index 7 is the last of the eight wavetable frames and is kept.
    EXPECT_EQ(f.state.frame_index, 7u);
    EXPECT_TRUE(f.shows("8 frames × 256 samples · prepared mipmaps " +
                        std::to_string(synth::compile::wavetable_bank_size(*f.session.current().patch())) + " bytes"));
    f.click("source-tab:Spectra");
    f.frames();
    // The spectral bank has two frames, so 7 becomes 1. The clamped index is written back to the
    // shared state and is not just used for drawing.
    EXPECT_EQ(f.state.frame_index, 1u);
    const gui::AccessNode* shown = f.node("spectrum-frame");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->value, "1");
    EXPECT_TRUE(
        f.shows("2 frames × 3 partials. Global limit: 16 banks / 4096 partial points. Shape edits update "
                "referencing modules; dangling macro routes reject a shrink."));
}

// The tab on the largest bank a design holds, with texts past the small-string
// buffer (bank menu, frame size, channel, summary) and the plot: once settled a
// frame allocates nothing, and still draws the 513-point plot.
TEST(SourcesWindow, ASettledWavetablesFrameAllocatesNothing) {
    synth::Patch patch = synth::presets::warm_poly();
    patch.wavetables.push_back(test_wavetable(1, 8, 4096));
    patch.wavetables.push_back(test_wavetable(2, 8, 4096));
    SourcesFixture f(open_session(patch));
    f.state.tab = 1;
    f.state.wavetable_bank = 2;
    f.state.frame_index = 7;
    for (int i = 0; i < 4; ++i) f.frame();  // settled: fonts, galleys and kept buffers
    // The count is of this thread's allocations. No check stands between the two readings, since
    // it could allocate and add to the difference.
    const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
    for (int i = 0; i < 10; ++i) f.frame();
    EXPECT_EQ(orrin::testing::thread_heap_counts().allocations - before, 0u);
    EXPECT_TRUE(f.shows("Wavetable source #2"));
    EXPECT_TRUE(f.shows("2048 samples/frame"));
    // A path with exactly kWavetablePlotPoints points is taken to be the plot. Finding one shows
    // that the frames without allocations still drew it.
    std::size_t plots = 0;
    for (const gui::ClippedShape& s : f.out->shapes) {
        const auto* path = std::get_if<gui::PathShape>(&s.shape.kind);
        if (path != nullptr && path->points.size() == kWavetablePlotPoints) ++plots;
    }
    EXPECT_EQ(plots, 1u);
    EXPECT_TRUE(f.actions.empty());
}

TEST(SourcesWindow, TheRootFieldClampsToItsRangeAndEscapeRecordsNothing) {
    synth::Patch patch = synth::presets::warm_poly();
    patch.samples.push_back(test_sample(2));
    SourcesFixture f(open_session(patch));
    f.tab_only = 0;
    f.frames();
    EXPECT_TRUE(f.shows("960 frames · 48000 Hz · 1 channels · 0.020000 s · 960 source scalars"));
    // Zero lies below the range of the field, so the edit carries 1.0. It also repeats the edge
    // setting of the sample, because root and edge travel in one edit.
    f.type("sample-root-hz", "0");
    auto edits = f.take_edits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, "Sample metadata");
    EXPECT_EQ(edits[0].second, sd::AssetEdit{(ae::SetSampleRoot{2, 1.0f, synth::SampleEdge::Clamp})});
    f.type("sample-root-hz", "523", gui::Key::Escape);
    EXPECT_TRUE(f.take_edits().empty());
    // The click only records an edit and nothing here applies it. Sample 2 is still in the session
    // afterwards, so its replace button can be clicked next.
    f.click("sample-remove");
    edits = f.take_edits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, "Remove sample");
    EXPECT_EQ(edits[0].second, sd::AssetEdit{ae::RemoveSample{2}});
    f.click("sample-replace");
    // The request names bank 2 and carries its root of 261.5. The 1.0 typed earlier was recorded
    // but not committed, so it does not show up.
    const app::FileImportRequest replace = app::imports::Sample{0, 0, 261.5f, app::imports::kReplaceBank, 2};
    EXPECT_EQ(f.actions, Actions{app::actions::ImportSourceFile{replace}});
}

TEST(SourcesWindow, FrameButtonsFollowTheFrameCountLimits) {
    struct Case {
        std::size_t frames;
        bool duplicate;
        bool remove;
    };
    // One frame cannot be removed, 64 cannot be duplicated, and a count in between allows both.
    for (const Case& c : {Case{1, true, false}, Case{2, true, true}, Case{64, false, true}}) {
        synth::Patch patch = synth::presets::warm_poly();
        patch.spectra.push_back(test_spectrum(9, c.frames, 1));
        SourcesFixture f(open_session(patch));
        f.tab_only = 2;
        f.frames();
        EXPECT_EQ(f.enabled("spectrum-duplicate-frame"), c.duplicate) << c.frames;
        EXPECT_EQ(f.enabled("spectrum-remove-frame"), c.remove) << c.frames;
        // Both buttons are clicked even when disabled, so the number of recorded edits shows that
        // a disabled button does nothing.
        f.click("spectrum-duplicate-frame");
        f.click("spectrum-remove-frame");
        const auto edits = f.take_edits();
        // The flags count as 0 or 1: one frame gives 1 + 0 edits, two frames 1 + 1, and 64 frames
        // 0 + 1.
        ASSERT_EQ(edits.size(), std::size_t{c.duplicate} + std::size_t{c.remove}) << c.frames;
        if (c.duplicate) {
            EXPECT_EQ(edits[0].first, "Duplicate spectral frame");
            EXPECT_EQ(std::get<ae::ReplaceSpectrum>(edits[0].second).bank.frames.size(), c.frames + 1);
        }
        if (c.remove) {
            // The removal is last in the list whether or not a duplication came before it. Both
            // start from the bank in the session, so with two frames the edits hold three and one,
            // not three and two.
            EXPECT_EQ(edits.back().first, "Remove spectral frame");
            EXPECT_EQ(std::get<ae::ReplaceSpectrum>(edits.back().second).bank.frames.size(), c.frames - 1);
        }
    }
}

TEST(SourcesWindow, ExhaustedIdentitiesDisableTheirImportsAndRecordNothing) {
    sd::IdentityReservations reservations;
    // The reservation is the number the next new bank would get. At the limit there is none left,
    // and both ways of adding a spectrum, new and import, are disabled.
    reservations.sample = sd::kIdentityLimit;
    reservations.spectrum = sd::kIdentityLimit;
    SourcesFixture f(open_session(synth::presets::warm_poly(), reservations));
    f.tab_only = 0;
    f.frames();
    EXPECT_FALSE(f.enabled("sample-import"));
    // The click goes to the disabled button on purpose; the check for an empty action list at the
    // end covers it.
    f.click("sample-import");
    f.tab_only = 2;
    f.frames();
    EXPECT_FALSE(f.enabled("spectrum-new"));
    EXPECT_FALSE(f.enabled("spectrum-import"));
    f.click("spectrum-new");
    f.click("spectrum-import");
    EXPECT_TRUE(f.actions.empty());

    // One below the limit still fits.
    reservations.sample = sd::kIdentityLimit - 1;
    SourcesFixture g(open_session(synth::presets::warm_poly(), reservations));
    g.tab_only = 0;
    g.frames();
    g.click("sample-import");
    // The new bank gets the reserved number itself, kIdentityLimit - 1, which is the largest value
    // that 32 bits can hold. A new bank asks for a root of 440, whereas a replacement passes on
    // the root of the bank it replaces.
    const app::FileImportRequest last = app::imports::Sample{0, 0, 440.0f, app::imports::kNewBank, 0xffff'ffffu};
    EXPECT_EQ(g.actions, Actions{app::actions::ImportSourceFile{last}});
}

TEST(SourcesWindow, TheSummaryOfADecodedWavMatchesTheFile) {
    char name[] = "/tmp/orrin-sources-window-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::filesystem::path file = std::filesystem::path(name) / "two.wav";
    // 3000 stereo frames at 22050 Hz: 0.136054 s.
    ASSERT_TRUE(codec::write_wav_f32(file, pcm::PcmBuffer::with_channels(2, 22050, std::vector<float>(6000, 0.125f)))
                    .has_value());
    SourcesFixture f(open_session(synth::presets::warm_poly()));
    // The slot has to be read before the import is committed, because it is the number the new
    // sample will carry.
    const auto slot = static_cast<std::uint32_t>(f.session.reservations().sample);
    auto prepared = service::import_source(file, service::source_import::AudioSample{slot, 330.0f},
                                           f.session.begin("Import source"));
    // The folder is removed before the result is checked, so a failed import leaves nothing
    // behind. The commit below then works from the prepared edit alone, with the file already
    // gone.
    std::filesystem::remove_all(name);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    ASSERT_TRUE(f.session.commit(std::move(*prepared)).has_value());
    f.tab_only = 0;
    f.frames();
    // The duration follows from frames, 3000 / 22050, while the scalar count covers both channels,
    // 3000 * 2 = 6000.
    EXPECT_TRUE(f.shows("3000 frames · 22050 Hz · 2 channels · 0.136054 s · 6000 source scalars"));
    // The state started without this bank selected, and drawing the tab alone moved the selection
    // to it.
    EXPECT_EQ(f.state.sample_bank, slot);
}

}  // namespace
}  // namespace orrin::vale::views
