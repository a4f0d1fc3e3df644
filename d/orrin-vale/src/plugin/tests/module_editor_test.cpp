// The built module's editor connection as a host makes it: the processor and
// the controller loaded with dlopen, their connection points connected through
// the host's own points, and requests sent through the controller's private
// editor interface; and its editor closed while a file choice runs, with no
// thread left once the module exits.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor_transport_fixture.hpp"
#include "hosted_pair.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/plugin/view/coordinator/import/actions.hpp"
#include "orrin/plugin/view/coordinator/port.hpp"
#include "orrin/plugin/view/plug_view.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"
#include "orrin/service/editor/wire/exchange/exchange.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/testing/xvfb.hpp"
#include "private_portal_fixture.hpp"
#include "process_threads.hpp"
#include "view_peek.hpp"

namespace orrin::plugin::testing {
namespace {

namespace ed = service::editor;

const std::string kEditorModulePath =
    orrin::testing::build_path(ORRIN_PLUGIN_BUNDLE) + "/Contents/x86_64-linux/OrrinVale.so";
// Class and interface ids are 16 raw bytes containing zeros, not C strings, so no string function
// may be used on them. They must equal the ids the module itself uses, or creation and query fail.
const unsigned char kProcessorClass[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'V', 'S', 'T', '3', 0, 1};
const unsigned char kControllerClass[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'C', 'T', 'R', '3', 0, 1};
const unsigned char kPrivateEditor[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'V', 'E', 'D', 'I', 'T', 0, 0, 0, 1};

// Taking the array by reference with its size lets the compiler reject an id that is not 16 bytes
// long, which a plain pointer would hide.
const char* class_id(const unsigned char (&uid)[16]) { return reinterpret_cast<const char*>(uid); }

// The controller's private editor interface, in the host's declarations.
class PrivateEditor : public host::FUnknown {
public:
    // The order of these virtual functions is the binary contract with the module: each call goes
    // to a table slot after those of FUnknown. Moving, inserting or removing one would call the
    // wrong function without a compile error. The ticket is three 64-bit words written by submit.
    virtual host::tresult submit(const std::uint8_t* payload, std::uint32_t length, std::uint64_t* ticket) = 0;
    // When the buffer is too small, take writes the needed length and keeps the answer, so the
    // same ticket can be used again with enough room.
    virtual host::tresult take(const std::uint64_t* ticket, std::uint8_t* buffer, std::uint32_t capacity,
                               std::int32_t* length) = 0;
    virtual host::tresult abandon(const std::uint64_t* ticket) = 0;
};

// The interface type and the id must name the same interface, since the cast from void* is
// unchecked. The caller owns the reference the query adds. A failed query is reported and gives
// null unless the object wrote something else, because an ASSERT cannot be used in a function that
// returns a value.
template <class I>
I* query(host::FUnknown* object, const char* iid) {
    void* obj = nullptr;
    EXPECT_EQ(object->queryInterface(iid, &obj), host::kResultOk);
    return static_cast<I*>(obj);
}

// A processor and a controller of the module, initialized as a host does,
// with their connection points.
struct Instances {
    // Each of the four pointers stands for one reference that the test has to release itself;
    // nothing here does it on destruction.
    host::IComponent* processor = nullptr;
    host::IEditController* controller = nullptr;
    host::IConnectionPoint* processor_point = nullptr;
    host::IConnectionPoint* controller_point = nullptr;
};
Instances instances(host::IPluginFactory2* factory, HostApplication& context) {
    Instances made;
    void* obj = nullptr;
    EXPECT_EQ(factory->createInstance(class_id(kProcessorClass), class_id(host::uid::IComponent), &obj),
              host::kResultOk);
    made.processor = static_cast<host::IComponent*>(obj);
    EXPECT_EQ(factory->createInstance(class_id(kControllerClass), class_id(host::uid::IEditController), &obj),
              host::kResultOk);
    made.controller = static_cast<host::IEditController*>(obj);
    // Returning early leaves the connection points null, so the callers' check of controller_point
    // stops the test before any call through a null object.
    if (made.processor == nullptr || made.controller == nullptr) {
        ADD_FAILURE() << "the module made no processor or controller";
        return made;
    }
    // Both objects are initialized before anything else is asked of them, and with the same host
    // context, which must outlive them.
    EXPECT_EQ(made.processor->initialize(&context), host::kResultOk);
    EXPECT_EQ(made.controller->initialize(&context), host::kResultOk);
    made.processor_point = query<host::IConnectionPoint>(made.processor, class_id(host::uid::IConnectionPoint));
    made.controller_point = query<host::IConnectionPoint>(made.controller, class_id(host::uid::IConnectionPoint));
    return made;
}

// The first call passes no room just to learn the size: for an answer of 120 bytes it fails, sets
// the length to 120, and the second call fills a buffer of that size. There is no waiting in
// between, so the answer has to be ready when submit has returned.
std::string take_answer(PrivateEditor* editor, const std::uint64_t (&ticket)[3]) {
    std::int32_t length = 0;
    EXPECT_EQ(editor->take(ticket, nullptr, 0, &length), host::kOutOfMemory);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length));
    EXPECT_EQ(editor->take(ticket, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &length), host::kResultOk);
    return std::string(buffer.begin(), buffer.end());
}

TEST(ModuleEditorConnection, EachRequestKindIsAnsweredAlsoWhenTheHostDeliversTwice) {
    std::string error;
    std::optional<Module> module;
    module.emplace(*Module::open(kEditorModulePath, &error));
    ASSERT_TRUE(module->entry()) << error;
    auto* factory = static_cast<host::IPluginFactory2*>(module->factory());
    ASSERT_NE(factory, nullptr);

    // The payloads hold nothing that belongs to one connection, so they are written once and sent
    // in both rounds.
    const std::string snapshot = ed::write_request_payload({ed::RequestWire::Snapshot{}}).value();
    const std::string status = ed::write_request_payload({ed::RequestWire::Status{}}).value();
    const std::string diagnostics = ed::write_render_diagnostics_request(ed::diagnostics::Request{}).value();

    // The first round is the ordinary delivery and the second hands on every message twice. Each
    // round makes new instances, so nothing carries over from one to the other.
    for (const int times : {1, 2}) {
        SCOPED_TRACE(times);
        HostApplication context;
        const auto [processor, controller, processor_point, controller_point] = instances(factory, context);
        ASSERT_NE(controller_point, nullptr);
        // The host's points between the two, each message handed on `times` times.
        editor_fixture::FakePoint to_controller;
        editor_fixture::FakePoint to_processor;
        to_controller.repeat = times;
        to_processor.repeat = times;
        // Each fake point stands in for the object it is named after: what one side sends to its
        // peer arrives here and is passed to the real point on the other side.
        to_controller.deliver = [&](vst::IMessage* m) {
            controller_point->notify(editor_fixture::as_abi<host::IMessage>(m));
        };
        to_processor.deliver = [&](vst::IMessage* m) {
            processor_point->notify(editor_fixture::as_abi<host::IMessage>(m));
        };
        // The processor is given the point that leads to the controller and the controller the one
        // that leads to the processor. Swapping them would send each side its own messages back.
        ASSERT_EQ(processor_point->connect(&to_controller), host::kResultOk);
        ASSERT_EQ(controller_point->connect(&to_processor), host::kResultOk);

        auto* editor = query<PrivateEditor>(controller, class_id(kPrivateEditor));
        ASSERT_NE(editor, nullptr);
        // The third word of a ticket counts the requests of a connection: 1, 2 and 3 for the three
        // sent below. The same numbers are expected in the second round, so a repeated delivery
        // must not use up a number.
        std::uint64_t number = 0;
        // The lambda returns nothing because ASSERT needs a void function. A failed assertion in
        // it leaves only the lambda, and the test goes on to the next step.
        auto send = [&](const std::string& payload, std::uint64_t(&ticket)[3]) {
            ASSERT_EQ(editor->submit(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                     static_cast<std::uint32_t>(payload.size()), ticket),
                      host::kResultOk);
            EXPECT_EQ(ticket[2], ++number);
        };

        std::uint64_t ticket[3] = {};
        send(snapshot, ticket);
        auto result = ed::decode_result_payload(take_answer(editor, ticket));
        ASSERT_TRUE(result) << result.error().message();
        // The result type can hold several kinds of answer, so the kind is checked before the
        // content. An answer that decodes but belongs to another request would otherwise pass.
        const auto* held = std::get_if<ed::ResultWire::Snapshot>(&*result);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(ed::check_snapshot_coherence(*held));

        send(status, ticket);
        result = ed::decode_result_payload(take_answer(editor, ticket));
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_TRUE(std::holds_alternative<ed::ResultWire::Status>(*result));

        send(diagnostics, ticket);
        const auto report = ed::decode_render_diagnostics(take_answer(editor, ticket));
        EXPECT_TRUE(report) << report.error().message();

        EXPECT_EQ(editor->release(), 2u);  // the controller point's reference remains
        // Both sides are disconnected before the fake points go out of scope, since these are
        // local objects. Their counts of 1 below show that neither side still holds a reference to
        // them.
        EXPECT_EQ(controller_point->disconnect(&to_processor), host::kResultOk);
        EXPECT_EQ(processor_point->disconnect(&to_controller), host::kResultOk);
        EXPECT_EQ(to_controller.count(), 1u);
        EXPECT_EQ(to_processor.count(), 1u);
        // An object and its connection point share one count. Releasing the point therefore leaves
        // 1, the reference from creation, which the last release takes to 0 after terminate.
        EXPECT_EQ(processor_point->release(), 1u);
        EXPECT_EQ(controller_point->release(), 1u);
        EXPECT_EQ(controller->terminate(), host::kResultOk);
        EXPECT_EQ(processor->terminate(), host::kResultOk);
        EXPECT_EQ(controller->release(), 0u);
        EXPECT_EQ(processor->release(), 0u);
    }
    // Zero here also shows that none of the four objects made in the two rounds kept a reference
    // to the factory.
    EXPECT_EQ(factory->release(), 0u);
}

// The editor in a host's X window on a private X server, the desktop's file
// chooser on a private bus. Where the module's editor draws what is the
// in-process editor's business: the same code at the same size draws the
// same frame, so an in-process editor gives the places to click and the
// pixels to wait for.
class ModuleEditorConcurrent : public portal_fixture::PrivatePortalTest {
protected:
    // The base fixture may skip the test, but a skip only returns from the base function, so it
    // has to be asked for here. The null display name makes xcb read DISPLAY, which is why the
    // private server must be running first.
    void SetUp() override {
        PrivatePortalTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(xvfb_.ok()) << "Xvfb could not start (package xvfb)";
        c_ = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c_));
    }
    // This also runs after a skipped or failed SetUp, when the connection may still be null. A
    // connection in an error state is not null and must be disconnected as well.
    void TearDown() override {
        if (c_) xcb_disconnect(c_);
        PrivatePortalTest::TearDown();
    }
    // The server handles the requests of a connection in order, so when this reply arrives
    // everything sent before has been carried out. The focus itself is of no interest; the reply
    // is allocated by xcb and has to be freed.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    // A mapped window at the root's origin of the view's default size, as a
    // host makes one for the view.
    static constexpr std::uint32_t kWidth = view::kDefaultWidth;
    static constexpr std::uint32_t kHeight = view::kDefaultHeight;
    // The final sync matters because the editor may use a connection of its own, and the server
    // keeps no order between connections. Without it the editor could name a parent window that
    // does not exist yet.
    std::uint32_t host_window() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const std::uint32_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, kWidth, kHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c_, w);
        sync();
        return w;
    }
    // Zero stands for a failed request as well as for no child or several, so a caller never gets
    // an arbitrary one. The child list lies inside the reply and is read before the reply is
    // freed.
    std::uint32_t child_of(std::uint32_t parent) {
        auto* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr);
        std::uint32_t child = 0;
        if (r != nullptr && xcb_query_tree_children_length(r) == 1) child = xcb_query_tree_children(r)[0];
        std::free(r);
        return child;
    }
    // The server's pixels of `window` inside `area` are those of `frame`, a
    // frame of the host window's size, there.
    bool shows(std::uint32_t window, ulvar::gui::Rect area, const std::vector<std::uint32_t>& frame) {
        // The rectangle has fractional coordinates while the server wants whole pixels. The casts
        // cut off the fraction, so a left edge at 10.6 is compared from column 10.
        const auto x = static_cast<std::int16_t>(area.min.x);
        const auto y = static_cast<std::int16_t>(area.min.y);
        const auto w = static_cast<std::uint16_t>(area.width());
        const auto h = static_cast<std::uint16_t>(area.height());
        auto* img =
            xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, w, h, ~0u), nullptr);
        // The server refuses the request, for example, while the window is not viewable. That
        // counts as not shown yet, and the caller can simply ask again.
        if (img == nullptr) return false;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(img));
        // The length is compared first because the loop below assumes 4 bytes a pixel without
        // padding. If it does not match, no pixel is read.
        bool same = static_cast<std::size_t>(xcb_get_image_data_length(img)) == std::size_t{w} * h * 4;
        for (std::size_t row = 0; same && row < h; ++row) {
            for (std::size_t col = 0; same && col < w; ++col) {
                // The two images have different row lengths: the server's holds only the area, the
                // frame the whole window. For an area at (100, 40), row 2 and column 5 are data[2
                // * w + 5] and frame[42 * kWidth + 105].
                const std::uint32_t want = frame[(y + row) * kWidth + x + col];
                // The top byte is masked out on both sides because only the lower 24 bits carry
                // colour on this screen.
                same = (data[row * w + col] & 0xFFFFFF) == (want & 0xFFFFFF);
            }
        }
        std::free(img);
        return same;
    }
    // A motion event carries an absolute place on the root window, and a button event acts
    // wherever the pointer is. A click therefore needs a motion before it. The host window lies at
    // the root's origin, so editor coordinates serve as root coordinates unchanged.
    void pointer(std::uint8_t type, ulvar::gui::Pos2 at, std::uint8_t button = 0) {
        if (type == XCB_MOTION_NOTIFY) {
            xcb_test_fake_input(c_, type, 0, XCB_CURRENT_TIME, root(), static_cast<std::int16_t>(at.x),
                                static_cast<std::int16_t>(at.y), 0);
        } else {
            xcb_test_fake_input(c_, type, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        sync();
    }

    // As a member this server exists before SetUp and until after TearDown, so it outlives the
    // connection made to it.
    orrin::testing::Xvfb xvfb_{"1600x1200x24"};
    xcb_connection_t* c_ = nullptr;
};

// What the in-process editor draws: the design bar's "Choose sound" once the
// host's sound is in, then the import dialog's "Choose file…", each with the
// frame that shows it.
struct EditorPlaces {
    // Rectangles and frames share the window's coordinates, and each frame covers the full window
    // with rows of kWidth pixels, as the comparison with the server's image requires.
    ulvar::gui::Rect choose_sound;
    std::vector<std::uint32_t> with_choose_sound;
    ulvar::gui::Rect choose_file;
    std::vector<std::uint32_t> with_choose_file;
};

TEST_F(ModuleEditorConcurrent, ModuleExitAfterTheEditorClosedDuringAFileChoiceLeavesNoThread) {
    using namespace std::chrono_literals;
    // The answer is held back for 30 seconds, far longer than the 10 allowed for closing at the
    // end. The test can therefore not pass by merely waiting for the chooser.
    ASSERT_NO_FATAL_FAILURE(start_portal(R"({"uris": ["file:///nowhere.bnpreset"], "delay_ms": 30000})"));
    EditorPlaces places;
    {
        // The in-process editor lives in a block of its own, so its objects are gone before the
        // threads are counted and the module is loaded.
        editor_fixture::HostedPair pair;
        pair.connect();
        pair.processor.start(256);
        auto controller = controller::controller_shared(reinterpret_cast<vst::IEditController*>(pair.edit));
        auto port = std::make_shared<coordinator::CoordinatorPort>(controller, 1);
        TestRunLoop loop;
        TestPlugFrame frame(&loop);
        auto* view =
            reinterpret_cast<host::IPlugView*>(view::create_plug_view(std::make_shared<view::ViewHost>(), port, 1));
        auto shared = view::view_shared(reinterpret_cast<vst::IPlugView*>(view));
        ASSERT_EQ(view->setFrame(&frame), host::kResultOk);
        const std::uint32_t parent = host_window();
        // A window id travels in the pointer argument as a number; the pointer is never a real
        // address.
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)), view::kX11Type),
                  host::kResultOk);
        std::uint64_t now = 0;
        // The element once drawn, and the frame once it and what the frame
        // shows there hold still (a sheet is laid out, then fades in).
        const auto drawn = [&](std::string_view name, ulvar::gui::Rect& at, std::vector<std::uint32_t>& pixels) {
            const auto area = [&](const std::vector<std::uint32_t>& drawn_frame) {
                std::vector<std::uint32_t> inside;
                // The rectangle may reach beyond the frame. Such pixels count as 0 instead of
                // being read past the end of the row or the buffer.
                for (auto y = static_cast<std::size_t>(at.min.y); y < static_cast<std::size_t>(at.max.y); ++y)
                    for (auto x = static_cast<std::size_t>(at.min.x); x < static_cast<std::size_t>(at.max.x); ++x)
                        inside.push_back(y < kHeight && x < kWidth ? drawn_frame[y * kWidth + x] : 0);
                return inside;
            };
            std::optional<ulvar::gui::Rect> last_at;
            std::vector<std::uint32_t> last;
            // The limit is 300 rounds, each moving the editor's clock by 30 ms, so it gets at most
            // 9 seconds of its own time while far less may pass in reality.
            for (int still = 0, i = 0; i < 300; ++i) {
                loop.set_clock(now += 30);
                loop.poll(0);
                std::this_thread::sleep_for(10ms);
                const auto* element = port->page_elements().find(name);
                if (element == nullptr) continue;
                at = element->interact_rect;
                pixels = view::last_frame(*shared);
                // The counter grows only while place and pixels equal those of the round before,
                // and any change sets it back to 0. The first round has nothing to compare with
                // and gives 0, so a count of 5 takes six equal rounds in a row.
                still = last_at == at && area(pixels) == last ? still + 1 : 0;
                if (still == 5) return true;
                last_at = at;
                last = area(pixels);
            }
            return false;
        };
        ASSERT_TRUE(drawn("workbench-import-sound", places.choose_sound, places.with_choose_sound));
        // Here the dialog is opened by a direct call, because only its place and picture are
        // wanted. The real path by mouse is left to the module's editor below.
        auto owner = coordinator::editor_owner(*controller);
        ASSERT_TRUE(owner->with(*controller, [](coordinator::ViewCoordinator& c) -> Status<std::string> {
            return coordinator::import::open_import_action(c);
        }));
        ASSERT_TRUE(drawn("host-import-browse", places.choose_file, places.with_choose_file));
        // The view is detached before it is released, and the parent window goes last, so the
        // editor never has a parent that was destroyed under it.
        ASSERT_EQ(view->removed(), host::kResultOk);
        view->release();
        xcb_destroy_window(c_, parent);
        sync();
    }

    // The baseline is taken after the in-process editor has gone and before the module is loaded.
    // Taken earlier or later, it would include threads that do not last or that belong to the
    // module.
    const std::size_t before = process_thread_count();
    std::string error;
    std::optional<Module> module = Module::open(kEditorModulePath, &error);
    ASSERT_TRUE(module) << error;
    ASSERT_TRUE(module->entry());
    auto* factory = static_cast<host::IPluginFactory2*>(module->factory());
    ASSERT_NE(factory, nullptr);
    HostApplication context;
    const auto [processor, controller, processor_point, controller_point] = instances(factory, context);
    ASSERT_NE(controller_point, nullptr);
    auto* audio = query<host::IAudioProcessor>(processor, class_id(host::uid::IAudioProcessor));
    // The two points are connected directly here; this test needs no influence on the delivery.
    ASSERT_EQ(processor_point->connect(controller_point), host::kResultOk);
    ASSERT_EQ(controller_point->connect(processor_point), host::kResultOk);
    // The block size of 256 is the same as for the in-process pair. Setup comes before activation
    // and activation before processing; the end of the test undoes them in reverse.
    host::ProcessSetup setup{0, 0, 256, 48000.0};
    ASSERT_EQ(audio->setupProcessing(setup), host::kResultOk);
    ASSERT_EQ(processor->setActive(1), host::kResultOk);
    ASSERT_EQ(audio->setProcessing(1), host::kResultOk);

    // The editor in its window; the user chooses a sound from a file, and the
    // chooser takes its time.
    TestRunLoop loop;
    TestPlugFrame frame(&loop);
    host::IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    // The frame is set before attaching because it is the view's way to the run loop, which drives
    // the editor once it is in a window.
    ASSERT_EQ(view->setFrame(&frame), host::kResultOk);
    const std::uint32_t parent = host_window();
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)), "X11EmbedWindowID"),
              host::kResultOk);
    // The editor draws in a window of its own inside the host's, so the pixels are read from that
    // child and not from the parent.
    const std::uint32_t child = child_of(parent);
    ASSERT_NE(child, 0u);
    std::uint64_t now = 0;
    // The editor moves only when this loop sets the clock and polls, so every wait has to go
    // through here; a plain sleep would freeze it. The condition is tested before the first step,
    // and the limit of 20 seconds is real time, apart from the editor's clock.
    const auto until = [&](const std::function<bool()>& done) {
        const auto by = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > by) return false;
            loop.set_clock(now += 30);
            loop.poll(0);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    };
    // Between motion, press and release the editor's clock advances 60 ms, which is two steps of
    // the loop, so that it can handle each event by itself. With now at 90 the wait ends at 150.
    // The release is handled in whatever wait follows the click.
    const auto click = [&](ulvar::gui::Rect area) {
        pointer(XCB_MOTION_NOTIFY, area.center());
        ASSERT_TRUE(until([n = now + 60, &now] { return now >= n; }));
        pointer(XCB_BUTTON_PRESS, area.center(), 1);
        ASSERT_TRUE(until([n = now + 60, &now] { return now >= n; }));
        pointer(XCB_BUTTON_RELEASE, area.center(), 1);
    };
    // The module tells nobody when its editor is ready, so the picture is the signal: clicking
    // before the button is drawn would hit nothing.
    ASSERT_TRUE(until([&] { return shows(child, places.choose_sound, places.with_choose_sound); }));
    ASSERT_NO_FATAL_FAILURE(click(places.choose_sound));
    ASSERT_TRUE(until([&] { return shows(child, places.choose_file, places.with_choose_file); }));
    ASSERT_NO_FATAL_FAILURE(click(places.choose_file));
    // Once the portal has the request on record, the file choice is truly under way. Closing
    // earlier could miss the case under test.
    ASSERT_TRUE(until([&] { return last_request().starts_with("method=OpenFile"); }));
    EXPECT_GT(process_thread_count(), before) << "the import worker";

    // The host closes the editor and lets the plug-in go long before the
    // chooser answers; once the module exits, no thread of it runs on.
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(view->removed(), host::kResultOk);
    view->release();
    // The points are disconnected while both objects are still alive and initialized, and only
    // then released.
    EXPECT_EQ(controller_point->disconnect(processor_point), host::kResultOk);
    EXPECT_EQ(processor_point->disconnect(controller_point), host::kResultOk);
    processor_point->release();
    controller_point->release();
    EXPECT_EQ(audio->setProcessing(0), host::kResultOk);
    EXPECT_EQ(processor->setActive(0), host::kResultOk);
    // This interface shares the processor's count. Without this release the processor would not
    // reach 0 below.
    audio->release();
    EXPECT_EQ(controller->terminate(), host::kResultOk);
    EXPECT_EQ(processor->terminate(), host::kResultOk);
    EXPECT_EQ(controller->release(), 0u);
    EXPECT_EQ(processor->release(), 0u);
    EXPECT_EQ(factory->release(), 0u);
    // The exit comes after every object and the factory have reached a count of 0, since nothing
    // of the module may be called afterwards.
    EXPECT_TRUE(module->exit());
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 10s);
    // The module is still loaded here, as the optional closes it only at the end of the test. An
    // equal count therefore shows that the threads ended by the time of the exit call and not
    // through unloading.
    EXPECT_EQ(process_thread_count(), before);
}

}  // namespace
}  // namespace orrin::plugin::testing
