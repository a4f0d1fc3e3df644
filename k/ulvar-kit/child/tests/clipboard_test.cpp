// The CLIPBOARD selection against xclip (a real foreign client) and against
// an owner of the test's own that answers as told: refusals, INCR chunks,
// silence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>

#include "child_fixture.hpp"

namespace child = orrin::ulvar::kit::child;
using child::ChildWindow;
using child::testing::ChildWindowTest;
using Kind = child::ChildWindowError::Kind;

namespace {

// What a finished process left behind. The default value, with status -1, is also what a caller
// gets when the pipes or the process could not be created.
struct Run {
    int status = -1;  // the exit status; -1 when it did not end in time
    std::string out;
};

// Runs argv with `input` on its standard input, polling the window while it
// runs (the window answers xclip's requests only then).
Run run_polling(ChildWindow& w, const std::vector<std::string>& argv, const std::string& input = {}) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child must not keep the parent's end of its own input: while it held that write end
    // open, it would never read end of file.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The pointers refer to the strings in argv, which outlive the spawn. posix_spawn does not
    // search PATH, so the first argument has to be a full path, and the list must end in a null
    // pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    Run r;
    // posix_spawn returns its error number directly; the status stays -1.
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return r;
    }
    // The negation uses the result, which satisfies GCC's unused-result warning where a cast to
    // void alone would not.
    if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    // The limit covers the whole run. Past it the process is killed and reaped, and the status
    // stays -1, though output read so far is kept.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool open = true;
    while (std::chrono::steady_clock::now() < deadline) {
        (void)w.poll_input(1.0f);
        pollfd p{out[0], POLLIN, 0};
        // Waits at most 5 ms for output, so the window is soon polled again; a process waiting for
        // the window's answer would otherwise never get on. A closed pipe also wakes this poll,
        // and the read of 0 bytes then marks the end.
        if (open && ::poll(&p, 1, 5) > 0) {
            char buf[4096];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0) r.out.append(buf, static_cast<std::size_t>(n));
            if (n <= 0) open = false;
        }
        int status = 0;
        // The process may have written more between the last read and its exit, so the pipe is
        // drained before returning. End of file comes only once no process holds the write end.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            char buf[4096];
            for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
            // Death by a signal is reported as 128, so a test that expects 0 fails on it.
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            ::close(out[0]);
            return r;
        }
        // With the output closed nothing above waits any more; the sleep keeps the loop from
        // spinning until the process exits.
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    return r;
}

// Has xclip request the selection as `target` and print it. The window owns the selection in these
// tests, so the request is answered by the polling inside run_polling.
Run xclip_out(ChildWindow& w, const std::string& target) {
    return run_polling(w, {"/usr/bin/xclip", "-selection", "clipboard", "-t", target, "-o"});
}

// Polls until the paste finished; its result.
std::optional<orrin::Result<std::string, child::ChildWindowError>> wait_paste(
    ChildWindow& w, const std::function<void()>& pump = {}, std::chrono::seconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto polled = w.poll_input(1.0f);
        // A failed poll marks the test as failed but does not end the wait, so a result can still
        // be collected.
        if (!polled) ADD_FAILURE() << polled.error().message();
        // A filled optional means the paste ended, in text or in an error; the caller tells them
        // apart. Nullopt from this function means it did not end within the limit.
        if (auto r = w.take_paste()) return r;
        // An Owner lives on this same thread, so it can answer the window's request only if it is
        // pumped between polls.
        if (pump) pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

// A selection owner of the test: answers each request through `answer`.
class Owner {
public:
    // Takes CLIPBOARD on construction. There is no destructor to give it up, and the window was
    // made through the embedder, so the ownership outlasts this object.
    explicit Owner(child::testing::Embedder& e) : e_(e) {
        window_ = e_.create_window(e_.screen()->root, 1, 1);
        clipboard_ = e_.atom("CLIPBOARD");
        utf8_ = e_.atom("UTF8_STRING");
        incr_ = e_.atom("INCR");
        xcb_set_selection_owner(e_.connection(), window_, clipboard_, XCB_CURRENT_TIME);
        e_.sync();
    }

    // Left empty, requests are counted but get no reply, which is how a test makes the owner
    // silent.
    std::function<void(const xcb_selection_request_event_t&)> answer;
    std::deque<std::string> chunks;  // INCR chunks still to send; an empty one ends
    std::size_t requests = 0;

    std::uint32_t utf8() const { return utf8_; }
    std::uint32_t incr() const { return incr_; }

    void pump() {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(e_.connection())) {
            // The top bit marks events that came through SendEvent; it is masked off so both kinds
            // compare equal to the type constants.
            const std::uint8_t type = ev->response_type & 0x7F;
            if (type == XCB_SELECTION_REQUEST) {
                ++requests;
                const auto r = *reinterpret_cast<xcb_selection_request_event_t*>(ev);
                if (answer) answer(r);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto p = *reinterpret_cast<xcb_property_notify_event_t*>(ev);
                // The requestor deletes the property when it has read it, and each deletion
                // releases one chunk. The first deletion is that of the INCR announcement itself,
                // so it brings the first chunk; the empty chunk, written last, tells the requestor
                // that the transfer is over.
                if (p.state == XCB_PROPERTY_DELETE && p.window == incr_window_ && !chunks.empty()) {
                    const std::string next = chunks.front();
                    chunks.pop_front();
                    put(incr_window_, incr_property_, utf8_, 8, next.data(), next.size());
                    e_.sync();
                }
            }
            std::free(ev);
        }
    }

    // `units` counts items of `format` bits, not bytes: 5 with format 8 is five bytes, 1 with
    // format 32 is four.
    void put(std::uint32_t window, std::uint32_t property, std::uint32_t type, std::uint8_t format, const void* data,
             std::size_t units) {
        xcb_change_property(e_.connection(), XCB_PROP_MODE_REPLACE, window, property, type, format,
                            static_cast<std::uint32_t>(units), data);
    }
    // Answers a request with the property that holds the data, or with XCB_NONE to refuse it.
    // Time, selection and target are echoed so the requestor can match the reply to its request.
    void notify(const xcb_selection_request_event_t& r, std::uint32_t property) {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r.time;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        n.property = property;
        // With an empty event mask the server delivers the event to the client that created the
        // requestor window.
        xcb_send_event(e_.connection(), 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
        e_.sync();
    }
    // Announces an INCR transfer of `size` bytes and sends `chunks` as the
    // requestor deletes the property.
    void start_incr(const xcb_selection_request_event_t& r, std::uint32_t size) {
        // Kept for pump, which recognises the requestor's deletions by this window.
        incr_window_ = r.requestor;
        incr_property_ = r.property;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Property events are selected before the announcement is written; later, the first
        // deletion could go unseen and no chunk would follow. Event masks are kept per client, so
        // the window's own selection on the requestor is untouched.
        xcb_change_window_attributes(e_.connection(), r.requestor, XCB_CW_EVENT_MASK, &mask);
        put(r.requestor, r.property, incr_, 32, &size, 1);
        notify(r, r.property);
    }

private:
    child::testing::Embedder& e_;
    std::uint32_t window_ = 0, clipboard_ = 0, utf8_ = 0, incr_ = 0;
    std::uint32_t incr_window_ = 0, incr_property_ = 0;
};

// Adds a 50 x 50 child window inside the embedder's parent. It is held in an optional because it
// can be created only after the server and the embedder are up, and as a member of the derived
// class it is destroyed before them.
class ChildClipboardTest : public ChildWindowTest {
protected:
    void SetUp() override {
        ChildWindowTest::SetUp();
        auto w = ChildWindow::create(embedder().parent(), 50, 50);
        ASSERT_TRUE(w.has_value()) << w.error().message();
        window_.emplace(std::move(*w));
    }
    ChildWindow& window() { return *window_; }
    std::optional<ChildWindow> window_;
};

}  // namespace

// The é is U+00E9, which Latin-1 holds in the single byte e9, so STRING is offered along with
// UTF8_STRING.
TEST_F(ChildClipboardTest, CopiedTextServesXclipWithLatin1OnlyWhenItFits) {
    ASSERT_TRUE(window().copy_text("café").has_value());
    auto targets = xclip_out(window(), "TARGETS");
    EXPECT_EQ(targets.status, 0);
    EXPECT_EQ(targets.out, "TARGETS\nUTF8_STRING\nSTRING\n");
    EXPECT_EQ(xclip_out(window(), "STRING").out, "caf\xe9");
    EXPECT_EQ(xclip_out(window(), "UTF8_STRING").out, "café");

    // The euro sign has no place in Latin-1, so STRING is gone from the targets, and asking for it
    // anyway makes xclip fail with no output.
    ASSERT_TRUE(window().copy_text("5 €").has_value());
    targets = xclip_out(window(), "TARGETS");
    EXPECT_EQ(targets.out, "TARGETS\nUTF8_STRING\n");
    const auto refused = xclip_out(window(), "STRING");
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.out, "");
}

// The roles are reversed here: xclip owns the selection and the window asks. The process is
// spawned directly because it must keep running while the paste is polled.
TEST_F(ChildClipboardTest, PastesWhatXclipOffers) {
    const std::string text = "pasted from xclip: ünïcode";
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(in[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // With -quiet xclip stays in the foreground, so `pid` remains the process that owns the
    // selection and can be ended below.
    const char* argv[] = {"/usr/bin/xclip", "-selection", "clipboard", "-i", "-quiet", "-loops", "1", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    // xclip owns the selection once it read its input.
    const std::uint32_t clipboard = embedder().atom("CLIPBOARD");
    // Waits up to 5 seconds (500 tries of 10 ms) for the clipboard to have an owner; a paste
    // requested earlier could find none.
    for (int i = 0; i < 500; ++i) {
        auto* r = xcb_get_selection_owner_reply(embedder().connection(),
                                                xcb_get_selection_owner(embedder().connection(), clipboard), nullptr);
        const bool owned = r && r->owner != 0;
        std::free(r);
        if (owned) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(window().request_paste().has_value());
    EXPECT_TRUE(window().state().clipboard->transfer.has_value());
    const auto pasted = wait_paste(window());
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // The assertions come after xclip was ended and reaped, since a failed ASSERT leaves the test
    // at once and would leave the process behind.
    ASSERT_TRUE(pasted.has_value());
    ASSERT_TRUE(pasted->has_value()) << pasted->error().message();
    EXPECT_EQ(**pasted, text);
    EXPECT_FALSE(window().state().clipboard->transfer.has_value());
    EXPECT_FALSE(window().take_paste().has_value()) << "taken once";
}

// Refusing UTF8_STRING must lead the window to ask again for STRING, hence two requests. The reply
// is five bytes, with ï as the Latin-1 byte ef, and the paste must arrive converted to UTF-8.
TEST_F(ChildClipboardTest, RefusedUtf8ThenStringGivesTheLatin1Text) {
    Owner owner(embedder());
    owner.answer = [&](const xcb_selection_request_event_t& r) {
        if (r.target == owner.utf8()) return owner.notify(r, XCB_NONE);
        owner.put(r.requestor, r.property, XCB_ATOM_STRING, 8, "na\xefve", 5);
        owner.notify(r, r.property);
    };
    ASSERT_TRUE(window().request_paste().has_value());
    const auto pasted = wait_paste(window(), [&] { owner.pump(); });
    ASSERT_TRUE(pasted.has_value());
    ASSERT_TRUE(pasted->has_value()) << pasted->error().message();
    EXPECT_EQ(**pasted, "naïve");
    EXPECT_EQ(owner.requests, 2u);
}

// Four chunks of 16,384 bytes make exactly 65,536, the largest paste accepted. Bytes 16,383 and
// 16,384 are the last a and the first b, so "ab" there shows that the chunks were joined in order
// with nothing lost.
TEST_F(ChildClipboardTest, IncrChunksUpToTheLimit) {
    Owner owner(embedder());
    std::uint32_t announced = 65536;
    // `announced` is captured by reference, so the later assignments change what the same owner
    // announces.
    owner.answer = [&](const xcb_selection_request_event_t& r) { owner.start_incr(r, announced); };
    for (int i = 0; i < 4; ++i) owner.chunks.push_back(std::string(16384, static_cast<char>('a' + i)));
    owner.chunks.push_back("");
    ASSERT_TRUE(window().request_paste().has_value());
    auto pasted = wait_paste(window(), [&] { owner.pump(); });
    ASSERT_TRUE(pasted.has_value());
    ASSERT_TRUE(pasted->has_value()) << pasted->error().message();
    EXPECT_EQ((*pasted)->size(), 65536u);
    EXPECT_EQ((*pasted)->substr(16383, 2), "ab");

    // One byte more than the limit, announced or sent, is refused.
    announced = 65537;
    ASSERT_TRUE(window().request_paste().has_value());
    pasted = wait_paste(window(), [&] { owner.pump(); });
    ASSERT_TRUE(pasted.has_value());
    ASSERT_FALSE(pasted->has_value());
    EXPECT_EQ(pasted->error().kind(), Kind::ClipboardTooLarge);

    // Now the announcement is far too small, so the refusal has to come from counting what
    // arrives: 65,536 bytes still fit, and the "y" is one too many.
    announced = 100;
    embedder().sync();
    // Handled while `chunks` is still empty; after the refill, a late deletion from the refused
    // transfer would use up a chunk meant for the next one.
    owner.pump();  // the refused transfer's last notifications
    owner.chunks = {std::string(65536, 'x'), "y", ""};
    ASSERT_TRUE(window().request_paste().has_value());
    pasted = wait_paste(window(), [&] { owner.pump(); });
    ASSERT_TRUE(pasted.has_value());
    ASSERT_FALSE(pasted->has_value());
    EXPECT_EQ(pasted->error().message(), "Clipboard text exceeds the supported size");
}

// The owner has no `answer`, so the request is received and never replied to. The wait allows 4
// seconds, longer than the window's own timeout, so that the window's error is what ends it.
TEST_F(ChildClipboardTest, SilentOwnerTimesOutAfterTwoSeconds) {
    Owner owner(embedder());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(window().request_paste().has_value());
    const auto pasted = wait_paste(
        window(), [&] { owner.pump(); }, std::chrono::seconds(4));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(pasted.has_value());
    ASSERT_FALSE(pasted->has_value());
    EXPECT_EQ(pasted->error().message(), "Clipboard text is unavailable");
    EXPECT_GE(waited, std::chrono::seconds(2));
    // Silence, unlike a refusal, does not make the window try a second target.
    EXPECT_EQ(owner.requests, 1u);
}

TEST_F(ChildClipboardTest, CopyLimitAndOwnershipTakenBackBeforeTheClear) {
    ASSERT_TRUE(window().copy_text("x").has_value());
    const std::size_t max = window().state().clipboard->max_text_bytes;
    EXPECT_EQ(max, 65536u) << "BIG-REQUESTS: the paste limit binds";
    EXPECT_TRUE(window().copy_text(std::string(max, 'a')).has_value());
    // One byte over the limit is refused, and the text of the copy before it must still be there.
    EXPECT_EQ(window().copy_text(std::string(max + 1, 'a')).error().kind(), Kind::ClipboardTooLarge);
    EXPECT_EQ(window().state().clipboard->owned_text->size(), max) << "a refused copy changes nothing";

    // Another client takes the selection; the window takes it back before
    // it sees the clear, and keeps its text.
    { Owner other(embedder()); }
    // No poll comes between the other owner and this copy, so the clear for the lost ownership is
    // still unread when the window owns the selection again.
    ASSERT_TRUE(window().copy_text("mine again").has_value());
    ASSERT_TRUE(window().poll_input(1.0f).has_value());
    child::testing::round_trip(window());
    // The round trip brings in whatever the server had sent before its reply, so this poll handles
    // a clear that the first one missed. The text must survive that outdated clear.
    ASSERT_TRUE(window().poll_input(1.0f).has_value());
    ASSERT_TRUE(window().state().clipboard->owned_text.has_value());
    EXPECT_EQ(*window().state().clipboard->owned_text, "mine again");
    EXPECT_EQ(xclip_out(window(), "UTF8_STRING").out, "mine again");

    // Taken for good: the text goes.
    Owner taker(embedder());
    // The server sends the clear before it answers this later request, so the next poll is sure to
    // find it.
    child::testing::round_trip(window());
    ASSERT_TRUE(window().poll_input(1.0f).has_value());
    EXPECT_FALSE(window().state().clipboard->owned_text.has_value());
}

// The owner is not pumped, so no reply can finish the paste before it is cancelled.
TEST_F(ChildClipboardTest, CancelEndsThePasteAndDiscardsIt) {
    Owner owner(embedder());
    ASSERT_TRUE(window().request_paste().has_value());
    // Noted before the cancel, which drops the transfer and the id with it.
    const std::uint32_t requestor = window().state().clipboard->transfer->requestor;
    ASSERT_TRUE(window().cancel_paste().has_value());
    EXPECT_FALSE(window().state().clipboard->transfer.has_value());
    // The window and the embedder use separate connections. Without the wait, the geometry query
    // could reach the server before the request that destroys the requestor.
    child::testing::round_trip(window());
    EXPECT_FALSE(embedder().geometry(requestor).has_value()) << "the requestor window is destroyed";
    EXPECT_FALSE(window().take_paste().has_value());
}
