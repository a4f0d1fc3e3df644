/*
 * Draws the parameter context menu in a GUI test harness, clicks its items by element name and
 * checks what each click leaves behind. The fixture owns the state the menu reads and writes, so a
 * result from one frame is still there in the next. A frame has to be drawn before an item can be
 * looked up or clicked, because lookups use the element list of the latest frame. The last test
 * walks the parameter catalog to check which parameters are offered modulation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/views/workbench/parameter_menu.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using synth::ParameterCode;
using synth::ParameterId;

const synth::ParameterDescriptor& descriptor_of(synth::NodeKind kind, ParameterId parameter) {
    const auto* d = synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(kind), parameter);
    EXPECT_NE(d, nullptr);
    return *d;
}

synth::NodeKind lowpass() { return synth::NodeKind::filter(synth::FilterMode::Lowpass); }

// Holds everything ParameterMenuInput is given, so watches, picker requests and queued actions
// outlive the single frame in which the menu is drawn.
struct Menu {
    Menu(synth::NodeKind kind, ParameterId p) : Menu(descriptor_of(kind, p)) {}
    // The id is read from the descriptor itself, so the element names and the drawn parameter
    // agree.
    explicit Menu(const synth::ParameterDescriptor& d) : parameter(d.parameter), descriptor(d) {}
    void frame(std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            // Emptied on each pass; otherwise shows() could still find an item that only an
            // earlier frame drew.
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                const ParameterMenuInput in{7,      parameter, descriptor, signals, replaying,
                                            picker, catalog,   elements,   actions};
                // A true result is counted, not obeyed: the menu is drawn again next frame, which
                // lets one test click several items in turn.
                if (module_context_menu(ui, in)) ++closed;
            });
        });
    }
    bool shows(std::string_view prefix) const {
        return elements.find(parameter_menu_element(prefix, 7, parameter)) != nullptr;
    }
    // Needs an earlier frame that drew the item. Press and release go into separate frames, and a
    // third frame redraws the menu with the result.
    void click(std::string_view prefix) {
        const auto* e = elements.find(parameter_menu_element(prefix, 7, parameter));
        ASSERT_NE(e, nullptr) << prefix;
        // The position is copied out before frame() runs, since that clears the element list e
        // points into.
        const gui::Pos2 p = e->interact_rect.center();
        frame({Harness::move(p), Harness::press(p)});
        frame({Harness::release(p)});
        frame();
    }

    Harness h;
    ParameterId parameter;
    const synth::ParameterDescriptor& descriptor;
    LiveSignalsState signals;
    bool replaying = false;
    ModulationPickerRequest picker;
    ulvar::kit::Catalog catalog;
    workbench::NamedElementList elements;
    std::vector<app::AppAction> actions;
    int closed = 0;
};

TEST(ParameterMenu, WatchModulateAndResetEachCloseTheMenu) {
    const ParameterId cutoff(ParameterCode::Cutoff);
    Menu m(lowpass(), cutoff);
    m.frame();
    EXPECT_EQ(parameter_menu_element("watch:", 7, cutoff), "watch:7:cutoff");

    m.click("watch:");
    EXPECT_EQ(m.signals.live.watched, (std::vector<workbench::WatchedParameter>{{7, cutoff}}));
    // Watching opens the live signals window on the parameter.
    EXPECT_TRUE(m.signals.open);
    EXPECT_EQ(m.signals.live.filter, "cutoff");
    EXPECT_TRUE(m.signals.live.parameter_mode());
    m.click("watch:");  // watching again unwatches
    EXPECT_TRUE(m.signals.live.watched.empty());

    m.click("modulate:");
    EXPECT_EQ(m.picker, (ModulationPickerRequest{synth::ParameterKey{synth::NodeId{7}, cutoff}, true}));

    // The default is not stored, yet the reset is queued: applying it decides.
    m.click("default:");
    ASSERT_EQ(m.actions.size(), 1u);
    const auto& commit = std::get<app::actions::CommitDesignEdit>(m.actions[0]);
    EXPECT_EQ(commit.label, "Use parameter default");
    EXPECT_EQ(commit.edits, (std::vector<sound_design::SoundEdit>{sound_design::edits::SetParameter{
                                sound_design::edits::ParameterOperation::Reset, 0.0f, synth::NodeId{7}, cutoff}}));
    // One close for each click: watch, unwatch, modulate and default.
    EXPECT_EQ(m.closed, 4);
}

TEST(ParameterMenu, ANinthWatchIsRefusedWithItsText) {
    const ParameterId cutoff(ParameterCode::Cutoff);
    Menu m(lowpass(), cutoff);
    // Ids 11 to 18 fill eight places and leave out node 7, so the click asks for a ninth watch and
    // does not undo an existing one.
    for (std::uint32_t id = 11; id <= 18; ++id) m.signals.live.watched.push_back({id, cutoff});
    const auto before = m.signals.live.watched;
    m.frame();
    m.click("watch:");
    EXPECT_EQ(m.signals.live.watched, before);
    EXPECT_EQ(m.signals.notice, "Eight parameters are watched. Remove one before adding another.");
}

TEST(ParameterMenu, DuringAReplayOnlyTheWatchItemIsDisabled) {
    const ParameterId cutoff(ParameterCode::Cutoff);
    Menu m(lowpass(), cutoff);
    m.replaying = true;
    m.frame();
    m.click("watch:");
    EXPECT_TRUE(m.signals.live.watched.empty());
    EXPECT_EQ(m.closed, 0);
    m.click("default:");
    EXPECT_EQ(m.actions.size(), 1u);
}

bool phase_like(std::string_view name) {
    for (const std::string_view p :
         {"phase", "sample_offset", "unison_phase_spread", "initial_value", "follower_phase", "sync_clock_phase"}) {
        if (name == p) return true;
    }
    // The prefix has 13 characters, so a length of 15 leaves exactly two: "unison_phase_01"
    // matches and "unison_phase_1" does not.
    return name.size() == 15 && name.starts_with("unison_phase_");
}

TEST(ParameterMenu, ChoicesAndPhaseLikeParametersOfferNoModulation) {
    {
        // Shows first that the item can be found at all, so its absence below means something.
        Menu m(lowpass(), ParameterId(ParameterCode::Cutoff));
        m.frame();
        EXPECT_TRUE(m.shows("modulate:"));
    }
    std::size_t phase_cases = 0;
    for (std::size_t k = 0; k < synth::kNodeKindCount; ++k) {
        for (const std::uint32_t setting : {0u, 1u, 2u, 16u}) {
            const synth::parameter_catalog::NodeKindKey key{static_cast<synth::NodeKindCode>(k), setting};
            for (const synth::ParameterDescriptor& d : synth::parameter_catalog::descriptors(key)) {
                const auto name = d.parameter.text();
                const bool phase = phase_like(name.view());
                if (d.scale != synth::ParameterScale::Discrete && !phase) continue;
                phase_cases += phase ? 1 : 0;
                Menu m(d);
                m.frame();
                EXPECT_FALSE(m.shows("modulate:")) << name.view();
                EXPECT_TRUE(m.shows("watch:") && m.shows("default:")) << name.view();
            }
        }
    }
    // Guards against a loop that matched nothing. A name found under several kinds or settings
    // counts each time.
    EXPECT_GE(phase_cases, 6u);
}

}  // namespace
}  // namespace orrin::vale::views
