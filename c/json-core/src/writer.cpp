/*
 * Builds JSON text piece by piece into one buffer, adding commas, colons and indentation from a
 * stack that holds one "has items" flag per open container. Each value passes through
 * before_value(), which places the separator and keeps that stack current. Text beyond the size
 * cap, numbers that are not finite and invalid UTF-8 do not stop the calls: they set flags that
 * stay set, and finish() turns them into an error. A counting writer takes the same path but
 * throws the text away as it goes.
 */
#include "orrin/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "orrin/base/assert.hpp"
#include "orrin/base/shortest_digits.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/number.hpp"

namespace orrin::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

// The value must be finite, since JSON has no spelling for infinity or NaN; f32() sorts those out
// before it calls this.
NumberText format_f32(float value) noexcept {
    check(std::isfinite(value), "json: formatting a number that is not finite");
    return number_text(value);
}

NumberText format_f64(double value) noexcept {
    check(std::isfinite(value), "json: formatting a number that is not finite");
    return number_text(value);
}

// Appends text as a quoted JSON string, copying whole runs of plain bytes and breaking a run only
// at a byte that needs an escape. At invalid UTF-8 it writes what came before, closes the quote
// and returns false, so the output still has balanced quotes.
bool append_string(std::string& out, std::string_view text) {
    out.push_back('"');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = bytes + text.size();
    std::size_t run = 0;  // start of the pending run of bytes copied unchanged
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = bytes[i];
        if (c >= 0x80) {
            const std::size_t len = utf8_sequence(bytes + i, end);
            if (len == 0) {
                out.append(text.data() + run, i - run);
                out.push_back('"');
                return false;
            }
            // A valid multi-byte sequence stays in the pending run and is copied unescaped.
            i += len;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        // The next run starts after the escaped byte, which the switch below writes in its escaped
        // form.
        run = ++i;
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(esc, 6);
            }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
    return true;
}

Writer::Writer(Layout layout, std::size_t max_bytes, std::size_t reserve) : max_bytes_(max_bytes), layout_(layout) {
    // Never reserves more than the cap allows the text to reach.
    out_.reserve(reserve < max_bytes ? reserve : max_bytes);
}

Writer Writer::counter(Layout layout, std::size_t max_bytes) {
    Writer writer(layout, max_bytes, 0);
    writer.counting_ = true;
    return writer;
}

// Runs after each piece is added, so the buffer can pass the cap by at most that piece before
// over_cap_ stops further output. When counting, the piece is added to the total and dropped,
// which keeps memory down to one piece.
void Writer::settle() {
    if (size() > max_bytes_) over_cap_ = true;
    if (counting_) {
        counted_ += out_.size();
        out_.clear();
    }
}

void Writer::append(std::string_view text) {
    if (over_cap_) return;
    out_.append(text);
    settle();
}

void Writer::newline_indent(std::size_t depth) {
    if (over_cap_) return;
    out_.push_back('\n');
    out_.append(depth * 2, ' ');
    settle();
}

// Must run once before each value or key. A value after a key needs nothing, because key() already
// placed the comma and the colon.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_items_.empty()) {
        check(size() == 0 || over_cap_, "json: a second value at the top level");
        return;
    }
    // Stays valid across append(), which does not touch has_items_.
    std::uint8_t& has = has_items_.back();
    if (has) append(",");
    has = 1;
    if (layout_ == Layout::Pretty) newline_indent(has_items_.size());
}

void Writer::key(std::string_view name) {
    check(!has_items_.empty() && !after_key_, "json: a key outside an object");
    before_value();
    if (!over_cap_) {
        if (!append_string(out_, name)) bad_text_ = true;
        settle();
        append(layout_ == Layout::Pretty ? ": " : ":");
    }
    // Set even when the cap cut the output, so that the order checks on later calls still hold.
    after_key_ = true;
}

void Writer::open(char bracket) {
    before_value();
    append(std::string_view(&bracket, 1));
    // Pushed after before_value(), which has to mark this container as an item of its parent
    // first.
    has_items_.push_back(0);
}

void Writer::close(char bracket) {
    check(!has_items_.empty() && !after_key_, "json: closing a container that is not open");
    // Read before the pop. An empty container closes on the same line, as {} or [], even in the
    // pretty layout; otherwise the bracket is indented to the outer depth.
    const bool had = has_items_.back() != 0;
    has_items_.pop_back();
    if (had && layout_ == Layout::Pretty) newline_indent(has_items_.size());
    append(std::string_view(&bracket, 1));
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::null() {
    before_value();
    append("null");
}

void Writer::boolean(bool value) {
    before_value();
    append(value ? "true" : "false");
}

void Writer::signed_integer(std::int64_t value) {
    before_value();
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char buf[24];
    append(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf)));
}

void Writer::unsigned_integer(std::uint64_t value) {
    before_value();
    char buf[24];
    append(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf)));
}

void Writer::f32(float value) {
    before_value();
    if (!std::isfinite(value)) {
        non_finite_ = true;
        append("null");  // keeps the partial text valid; finish() fails anyway
        return;
    }
    append(format_f32(value).view());
}

void Writer::f64(double value) {
    before_value();
    if (!std::isfinite(value)) {
        non_finite_ = true;
        append("null");
        return;
    }
    append(format_f64(value).view());
}

void Writer::string(std::string_view text) {
    before_value();
    if (over_cap_) return;
    if (!append_string(out_, text)) bad_text_ = true;
    settle();
}

// Inserts the text unchecked and unescaped, so the caller must pass exactly one complete JSON
// value.
void Writer::raw(std::string_view json_text) {
    before_value();
    append(json_text);
}

// Writes a parsed value and everything beneath it, recursing once per nesting level.
void Writer::value(const Value& value) {
    switch (value.kind()) {
        case Kind::Null: null(); return;
        case Kind::Boolean: boolean(value.boolean()); return;
        case Kind::String: string(value.string()); return;
        case Kind::Number: {
            // Integers are copied digit for digit, so one too large for a double keeps its exact
            // value.
            if (value.is_integer()) {
                before_value();
                append(value.raw());
                return;
            }
            double d = 0;
            // A number beyond binary64, such as 1e999, becomes infinity, which f64() writes as
            // null and flags, so finish() fails.
            if (!to_double(value.raw(), d)) d = HUGE_VAL;
            f64(d);
            return;
        }
        case Kind::Array:
            begin_array();
            for (const Value& e : value.elements()) this->value(e);
            end_array();
            return;
        case Kind::Object:
            begin_object();
            for (const Member& m : value.members()) {
                key(m.name);
                this->value(m.value);
            }
            end_object();
            return;
    }
}

// Consumes the writer. All containers must be closed, which also holds after the cap was hit
// because open() and close() keep the stack going.
Result<std::string, Error> Writer::finish() && {
    check(has_items_.empty() && !after_key_, "json: finishing a document with open containers");
    if (over_cap_) {
        constexpr std::size_t kMiB = 1024 * 1024;
        // A cap of 1048576 reads as "1 MiB", one of 1000 as "1000 bytes".
        if (max_bytes_ % kMiB == 0) {
            return std::unexpected(Error::write(fmt::format("document exceeds {} MiB", max_bytes_ / kMiB)));
        }
        return std::unexpected(Error::write(fmt::format("document exceeds {} bytes", max_bytes_)));
    }
    if (non_finite_) return std::unexpected(Error::write("non-finite number cannot be written"));
    if (bad_text_) return std::unexpected(Error::write("string is not valid UTF-8"));
    return std::move(out_);
}

}  // namespace orrin::json
