// The CLIPBOARD selection of the child window: offering a copied text to
// other clients and asking the owner for a pasted one, in one property or in
// INCR chunks, within a deadline.
#include <xcb/xproto.h>

#include <cstring>
#include <new>

#include "orrin/base/utf8.hpp"
#include "state.hpp"

namespace orrin::ulvar::kit::child {

namespace {

constexpr std::uint32_t kAtomNone = 0;
constexpr std::uint32_t kAtomAtom = 4;
constexpr std::uint32_t kAtomString = 31;

// The Latin-1 bytes of a UTF-8 text whose characters are all at most U+00FF.
std::optional<std::string> latin1_of(std::string_view utf8) {
    if (!valid_utf8(utf8)) return std::nullopt;
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // Lead bytes C2 and C3 cover U+0080 to U+00FF, the lead giving the top two bits: C3 A9
            // becomes C0 | 29 = E9.
            out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::string utf8_of_latin1(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() * 2);
    for (const char ch : latin1) {
        char buf[4];
        out.append(buf, encode_utf8(buf, static_cast<unsigned char>(ch)));
    }
    return out;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Ends the transfer and leaves the value for take_paste. The result is stored after
// clipboard_end_paste because that call clears it, and it is stored even when ending reports an
// error.
Status<E> finish(ChildWindow::State& s, Result<std::string, E> value) {
    const Status<E> ended = clipboard_end_paste(s);
    s.clipboard->result = std::move(value);
    return ended;
}

Status<E> finish_error(ChildWindow::State& s, E::Kind kind) { return finish(s, fail(E::of(kind))); }

// Needs a live transfer. The received bytes are moved out first, since finish destroys the
// transfer that holds them.
Status<E> finish_decoded(ChildWindow::State& s) {
    ChildClipboard& cb = *s.clipboard;
    std::string data = std::move(cb.transfer->received);
    if (cb.transfer->target == cb.utf8_string) {
        if (!valid_utf8(data)) return finish_error(s, E::Kind::ClipboardUnavailable);
        return finish(s, std::move(data));
    }
    // Latin-1 above U+007F takes two bytes in UTF-8: the limit holds for the text handed on too.
    std::string text = utf8_of_latin1(data);
    if (text.size() > kMaxPasteBytes) return finish_error(s, E::Kind::ClipboardTooLarge);
    return finish(s, std::move(text));
}

// Only sends the question; the owner's answer arrives later as a selection notify event. When
// sending fails, the transfer and its window are dropped and the sending error is returned, not
// one from the cleanup.
Status<E> ask_owner(ChildWindow::State& s) {
    ChildClipboard& cb = *s.clipboard;
    const Status<E> asked =
        s.connection->convert_selection(cb.transfer->requestor, cb.clipboard, cb.transfer->target, cb.property);
    if (!asked) {
        (void)clipboard_end_paste(s);
        return asked;
    }
    return {};
}

// Reads what the owner put in the property: with `first` the reply to the conversion, otherwise
// one INCR chunk. Endings through finish or finish_error destroy the transfer, so `t` must not be
// used after them.
Status<E> read_property(ChildWindow::State& s, bool first) {
    ChildClipboard& cb = *s.clipboard;
    ClipboardTransfer& t = *cb.transfer;
    ORRIN_ASSIGN_OR_RETURN(const PropertyReply p, s.connection->get_property(t.requestor, cb.property));
    // Bytes left over mean the property held more than this read returned; the paste is refused,
    // not cut short.
    if (p.bytes_after != 0 || p.value.size() > kMaxPasteBytes) return finish_error(s, E::Kind::ClipboardTooLarge);
    if (first) {
        // A property of type INCR holds no text but a 32-bit size, a lower bound on what follows.
        // It serves to refuse early; the chunks are counted again as they arrive.
        if (p.type == cb.incr) {
            if (p.format != 32 || p.value.size() != 4) return finish_error(s, E::Kind::ClipboardUnavailable);
            std::uint32_t announced;
            std::memcpy(&announced, p.value.data(), 4);
            if (announced > kMaxPasteBytes) return finish_error(s, E::Kind::ClipboardTooLarge);
            t.incremental = true;
            return s.connection->flush();
        }
        if (p.type != t.target || p.format != 8) return finish_error(s, E::Kind::ClipboardUnavailable);
        t.received.assign(p.value.begin(), p.value.end());
        return finish_decoded(s);
    }
    if (p.type != t.target || p.format != 8) return finish_error(s, E::Kind::ClipboardUnavailable);
    // An empty chunk is the owner's end mark, so the text gathered so far is complete.
    if (p.value.empty()) return finish_decoded(s);
    // Checked before appending, so the gathered text never grows past the limit, whatever size was
    // announced.
    if (t.received.size() + p.value.size() > kMaxPasteBytes) return finish_error(s, E::Kind::ClipboardTooLarge);
    try {
        t.received.append(p.value.begin(), p.value.end());
    } catch (const std::bad_alloc&) {
        return fail(E::of(E::Kind::AllocationFailed));
    }
    return s.connection->flush();
}

// Serves another client that wants the copied text. Refusals are answered too, with no property
// named, so the requestor is not left waiting.
Status<E> answer_request(ChildWindow::State& s, const xcb_selection_request_event_t& r) {
    ChildClipboard& cb = *s.clipboard;
    // Older clients may name no property; the convention is then to use the target atom as the
    // property name.
    std::uint32_t property = r.property != kAtomNone ? r.property : r.target;
    bool answered = false;
    if (r.selection == cb.clipboard && cb.owned_text) {
        const std::string& text = *cb.owned_text;
        const auto latin1 = latin1_of(text);
        if (r.target == cb.targets) {
            std::uint32_t atoms[3] = {cb.targets, cb.utf8_string, kAtomString};
            // STRING is Latin-1, so it is listed only when the whole text converts: three atoms
            // make 12 bytes, two make 8.
            const std::size_t n = latin1 ? 3 : 2;
            s.connection->change_property(r.requestor, property, kAtomAtom, 32,
                                          {reinterpret_cast<const std::uint8_t*>(atoms), n * 4});
            answered = true;
        } else if (r.target == cb.utf8_string) {
            s.connection->change_property(r.requestor, property, cb.utf8_string, 8, bytes_of(text));
            answered = true;
        } else if (r.target == kAtomString && latin1) {
            s.connection->change_property(r.requestor, property, kAtomString, 8, bytes_of(*latin1));
            answered = true;
        }
    }
    if (!answered) property = kAtomNone;
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    // An X event is 32 bytes on the wire and the notify struct is shorter, so the rest stays zero.
    std::array<std::uint8_t, 32> bytes{};
    std::memcpy(bytes.data(), &n, sizeof n);
    s.connection->send_event_reported(r.requestor, bytes);
    return s.connection->flush();
}

}  // namespace

// The atoms are gathered in a local and moved in at the end, so a failed lookup leaves no
// half-filled clipboard and the next call tries again.
Status<E> ensure_clipboard(ChildWindow::State& s) {
    if (s.clipboard) return {};
    ChildClipboard cb;
    ORRIN_ASSIGN_OR_RETURN(cb.clipboard, s.connection->intern_atom("CLIPBOARD"));
    ORRIN_ASSIGN_OR_RETURN(cb.utf8_string, s.connection->intern_atom("UTF8_STRING"));
    ORRIN_ASSIGN_OR_RETURN(cb.targets, s.connection->intern_atom("TARGETS"));
    ORRIN_ASSIGN_OR_RETURN(cb.incr, s.connection->intern_atom("INCR"));
    ORRIN_ASSIGN_OR_RETURN(cb.property, s.connection->intern_atom("_BRENIK_CLIPBOARD_TEXT"));
    const std::size_t request = s.max_request_bytes > 24 ? s.max_request_bytes - 24 : 0;
    // A copied text must fit one property change, as answer_request does not split it. The room is
    // rounded down to whole 4-byte units: a 1003-byte request leaves 979, hence 976.
    cb.max_text_bytes = std::min<std::size_t>(request / 4 * 4, kMaxPasteBytes);
    s.clipboard = std::move(cb);
    return {};
}

// Drops both the running transfer and any result not yet taken; does nothing on the server when no
// transfer runs.
Status<E> clipboard_end_paste(ChildWindow::State& s) {
    if (!s.clipboard) return {};
    s.clipboard->result.reset();
    const auto transfer = std::move(s.clipboard->transfer);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly. This
    // happens before the flush, so even a failing connection leaves no transfer behind.
    s.clipboard->transfer.reset();
    if (!transfer) return {};
    s.connection->destroy_window(transfer->requestor);
    return s.connection->flush();
}

// The deadline is set once in request_paste; neither the fallback to STRING nor arriving chunks
// extend it. It takes effect only when this is called.
void clipboard_check_deadline(ChildWindow::State& s) {
    if (s.clipboard && s.clipboard->transfer && std::chrono::steady_clock::now() >= s.clipboard->transfer->deadline)
        (void)finish_error(s, E::Kind::ClipboardUnavailable);
}

// Returns true when the event belonged to this clipboard, false when it did not. The clipboard
// must already exist, see ensure_clipboard.
Result<bool, E> clipboard_handle_event(ChildWindow::State& s, const RawEvent& ev) {
    ChildClipboard& cb = *s.clipboard;
    // The top bit marks events sent by another client, as selection notifies usually are; without
    // the mask they would match no case.
    switch (ev.bytes[0] & 0x7F) {
        case XCB_SELECTION_REQUEST: {
            const auto r = event_as<xcb_selection_request_event_t>(ev);
            if (r.owner != s.window) return false;
            ORRIN_TRY(answer_request(s, r));
            return true;
        }
        case XCB_SELECTION_CLEAR: {
            const auto c = event_as<xcb_selection_clear_event_t>(ev);
            if (c.selection != cb.clipboard || c.owner != s.window) return false;
            // The server is asked who owns the selection now: if this window has taken it again
            // since the clear was sent, the newer text must stay.
            ORRIN_ASSIGN_OR_RETURN(const std::uint32_t owner, s.connection->get_selection_owner(cb.clipboard));
            if (owner != s.window) cb.owned_text.reset();
            return true;
        }
        case XCB_SELECTION_NOTIFY: {
            const auto n = event_as<xcb_selection_notify_event_t>(ev);
            // Each paste has its own requestor window, so a late answer to an earlier paste does
            // not match and is ignored.
            if (!cb.transfer || n.requestor != cb.transfer->requestor || n.selection != cb.clipboard ||
                n.target != cb.transfer->target)
                return false;
            if (n.property == kAtomNone) {
                // An owner that refuses UTF-8 is asked once more for STRING. The target has
                // changed by then, so a second refusal ends the paste.
                if (cb.transfer->target == cb.utf8_string) {
                    cb.transfer->target = kAtomString;
                    ORRIN_TRY(ask_owner(s));
                } else {
                    ORRIN_TRY(finish_error(s, E::Kind::ClipboardUnavailable));
                }
                return true;
            }
            if (n.property != cb.property) {
                ORRIN_TRY(finish_error(s, E::Kind::ClipboardUnavailable));
                return true;
            }
            ORRIN_TRY(read_property(s, true));
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto p = event_as<xcb_property_notify_event_t>(ev);
            // Deletions of the property raise this event too, and only new values carry a chunk.
            // The notify for the first reply is passed over as well, because `incremental` is set
            // only after that reply is read.
            if (!cb.transfer || !cb.transfer->incremental || p.window != cb.transfer->requestor ||
                p.atom != cb.property || p.state != XCB_PROPERTY_NEW_VALUE)
                return false;
            ORRIN_TRY(read_property(s, false));
            return true;
        }
        default: return false;
    }
}

Status<ChildWindowError> ChildWindow::copy_text(std::string_view text) {
    State& s = *state_;
    ORRIN_TRY(check_usable(s));
    ORRIN_TRY(ensure_clipboard(s));
    if (text.size() > s.clipboard->max_text_bytes) return fail(E::of(E::Kind::ClipboardTooLarge));
    // The copy is made before ownership is claimed, so running out of memory leaves the previous
    // text and selection untouched.
    std::string copy;
    try {
        copy.assign(text);
    } catch (const std::bad_alloc&) {
        return fail(E::of(E::Kind::AllocationFailed));
    }
    ORRIN_TRY(s.connection->set_selection_owner(s.window, s.clipboard->clipboard));
    s.clipboard->owned_text = std::move(copy);
    return s.connection->flush();
}

// Starts a paste and returns without waiting; the outcome is collected with take_paste. An earlier
// paste is abandoned first, along with its untaken result.
Status<ChildWindowError> ChildWindow::request_paste() {
    State& s = *state_;
    ORRIN_TRY(check_usable(s));
    ORRIN_TRY(ensure_clipboard(s));
    ORRIN_TRY(clipboard_end_paste(s));
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t requestor, s.connection->create_input_only(s.window));
    ClipboardTransfer t;
    t.deadline = std::chrono::steady_clock::now() + kPasteDeadline;
    t.requestor = requestor;
    t.target = s.clipboard->utf8_string;
    s.clipboard->transfer = std::move(t);
    return ask_owner(s);
}

// Empty while a paste is running or none was asked for. Taking clears the result, so each outcome
// is handed over once.
std::optional<Result<std::string, ChildWindowError>> ChildWindow::take_paste() {
    if (!state_->clipboard) return std::nullopt;
    auto result = std::move(state_->clipboard->result);
    state_->clipboard->result.reset();
    return result;
}

Status<ChildWindowError> ChildWindow::cancel_paste() {
    State& s = *state_;
    ORRIN_TRY(check_usable(s));
    return clipboard_end_paste(s);
}

}  // namespace orrin::ulvar::kit::child
