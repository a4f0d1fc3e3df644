// Strict JSON reading into an immutable document tree.
//
// `Document::parse` reads one JSON text (RFC 8259 grammar, strings must be valid
// UTF-8, at most 127 nested arrays and objects, only white space after the value)
// and keeps every value's byte span so that failures found later, while records
// are mapped (see mapping.hpp), still point at a line and column, and so that a
// number can be re-read from its exact text. Duplicate object keys are kept: the
// record readers refuse them with the record's own message (mapping.hpp, or
// `Value::first_repeated_member` for a record read by hand).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/json/error.hpp"

namespace orrin::json {

inline constexpr std::size_t kMaxDepth = 127;

enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

namespace detail {
inline constexpr std::uint32_t kNoAnchor = 0xffffffffu;
struct Node {
    std::uint32_t begin;  // first byte of the value in the source
    std::uint32_t end;    // one past its last byte
    std::uint32_t link;   // containers: index of the node after the subtree;
                          // escaped strings: offset of the decoded text in the pool;
                          // numbers other than integers: index of their binary64 value
    Kind kind;
    std::uint8_t flags;  // boolean value, integer number, escaped string
};
inline constexpr std::uint8_t kIntegerNumber = 1;  // flag of numbers read as integers
inline constexpr std::uint8_t kEscapedString = 1;  // flag of strings decoded into the pool
// Index of the node after the value at `index`.
inline std::uint32_t next_index(const Node* nodes, std::uint32_t index) noexcept {
    const Node& n = nodes[index];
    return n.kind == Kind::Array || n.kind == Kind::Object ? n.link : index + 1;
}
}  // namespace detail

class Document;
class Value;

struct Member;

namespace detail {
// Position of an iterator: the document, a node index and the anchor that
// values read through it report their failures at.
class Cursor {
public:
    friend bool operator==(const Cursor& a, const Cursor& b) noexcept { return a.index_ == b.index_; }

protected:
    Cursor(const Document* doc, std::uint32_t index, std::uint32_t anchor) noexcept
        : doc_(doc), index_(index), anchor_(anchor) {}
    const Document* doc_;
    std::uint32_t index_;
    std::uint32_t anchor_;
};
}  // namespace detail

class ElementIterator : public detail::Cursor {
public:
    Value operator*() const noexcept;
    ElementIterator& operator++() noexcept;

private:
    friend class Value;
    using Cursor::Cursor;
};

// Walks key nodes; each member is its key node followed by its value.
class MemberIterator : public detail::Cursor {
public:
    Member operator*() const noexcept;
    MemberIterator& operator++() noexcept;

private:
    friend class Value;
    using Cursor::Cursor;
};

struct ElementRange {
    ElementIterator first, last;
    ElementIterator begin() const noexcept { return first; }
    ElementIterator end() const noexcept { return last; }
};

struct MemberRange {
    MemberIterator first, last;
    MemberIterator begin() const noexcept { return first; }
    MemberIterator end() const noexcept { return last; }
};

// A lightweight handle of one value inside a Document; valid while the document
// lives and is not moved.
class Value {
public:
    Kind kind() const noexcept;
    bool is_null() const noexcept { return kind() == Kind::Null; }
    bool is_boolean() const noexcept { return kind() == Kind::Boolean; }
    bool is_number() const noexcept { return kind() == Kind::Number; }
    bool is_string() const noexcept { return kind() == Kind::String; }
    bool is_array() const noexcept { return kind() == Kind::Array; }
    bool is_object() const noexcept { return kind() == Kind::Object; }

    // A number written without fraction and exponent that fits a 64-bit integer
    // ("-0" is a floating-point zero).
    bool is_integer() const noexcept;

    // Contents; each stops the process when called on another kind.
    bool boolean() const;
    std::string_view string() const;  // decoded text
    std::size_t size() const;         // elements or members (counted on each call)

    // The exact source text of the value.
    std::string_view raw() const noexcept;

    // The number correctly rounded to binary64 (read once, while parsing);
    // stops the process when called on another kind.
    double number() const;

    // Elements of an array / members of an object, in document order; each
    // stops the process when called on another kind.
    ElementRange elements() const;
    MemberRange members() const;

    // The value of the first member with this name, if any (objects only).
    std::optional<Value> find(std::string_view name) const;

    // For records that must have one reading: a member whose decoded name an
    // earlier member of the same object has, looked for in this value and in
    // every value inside it (objects in document order); none when each
    // object's names differ.
    std::optional<Member> first_repeated_member() const;

    // Where failures about this value are reported: its last byte, or, for a
    // value read through a tagged union's body, the last byte of that union.
    Position position() const;
    // An error with the given text at position().
    Error error(std::string text) const;

    // True when the value is read as part of a tagged union's buffered body;
    // some record messages differ there.
    bool in_body() const noexcept { return anchor_ != detail::kNoAnchor; }
    // This value read as part of the body of the tagged union `owner`.
    Value in_body_of(const Value& owner) const noexcept {
        return Value(doc_, index_, owner.anchor_ != detail::kNoAnchor ? owner.anchor_ : owner.index_);
    }

    const Document& document() const noexcept { return *doc_; }

private:
    friend class Document;
    friend class ElementIterator;
    friend class MemberIterator;
    Value(const Document* doc, std::uint32_t index, std::uint32_t anchor) noexcept
        : doc_(doc), index_(index), anchor_(anchor) {}
    const detail::Node& node() const noexcept;
    double integer_number() const;
    std::string_view pooled_string() const;

    const Document* doc_;
    std::uint32_t index_;
    std::uint32_t anchor_;
};

struct Member {
    std::string_view name;  // decoded key
    Value key;              // the key as a string value (for positions)
    Value value;
};

inline Value ElementIterator::operator*() const noexcept { return Value(doc_, index_, anchor_); }

class Document {
public:
    // Reads one JSON text. Failures: syntax ("expected value", "EOF while
    // parsing a string", ...), "recursion limit exceeded" past 127 nested
    // arrays and objects, "number out of range" for numbers beyond binary64,
    // "trailing characters" after the value; each with its position.
    static Result<Document, Error> parse(std::string_view bytes);
    // The same over the caller's bytes, which must outlive the document: no
    // copy, for readers of large texts that hold them anyway.
    static Result<Document, Error> parse_borrowed(std::string_view bytes);

    Value root() const noexcept { return Value(this, 0, detail::kNoAnchor); }
    std::string_view source() const noexcept { return source_; }

    // Line and column of a byte offset of the source.
    Position position_of(std::size_t offset) const noexcept;

    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

private:
    friend class Value;
    friend class ElementIterator;
    friend class MemberIterator;
    friend class Parser;
    Document() = default;

    static Result<Document, Error> read(Document doc);

    std::unique_ptr<char[]> owned_;  // the copy `parse` keeps; a heap block, so moves keep `source_` valid
    std::string_view source_;
    std::vector<detail::Node> nodes_;
    std::string pool_;             // decoded strings that hold escapes: 4-byte length, then the text
    std::vector<double> numbers_;  // values of the numbers that are no integers, in document order
};

// The accessors a walk over a large document calls for every value.
inline const detail::Node& Value::node() const noexcept { return doc_->nodes_[index_]; }

inline Kind Value::kind() const noexcept { return node().kind; }

inline bool Value::is_integer() const noexcept {
    const detail::Node& n = node();
    return n.kind == Kind::Number && (n.flags & detail::kIntegerNumber) != 0;
}

inline std::string_view Value::raw() const noexcept {
    const detail::Node& n = node();
    return std::string_view(doc_->source_.data() + n.begin, n.end - n.begin);
}

inline std::string_view Value::string() const {
    const detail::Node& n = node();
    if (n.kind == Kind::String && (n.flags & detail::kEscapedString) == 0) {
        return std::string_view(doc_->source_.data() + n.begin + 1, n.end - n.begin - 2);
    }
    return pooled_string();
}

inline double Value::number() const {
    const detail::Node& n = node();
    if (n.kind == Kind::Number && (n.flags & detail::kIntegerNumber) == 0) return doc_->numbers_[n.link];
    return integer_number();
}

inline ElementIterator& ElementIterator::operator++() noexcept {
    index_ = detail::next_index(doc_->nodes_.data(), index_);
    return *this;
}

inline Member MemberIterator::operator*() const noexcept {
    const Value key(doc_, index_, anchor_);
    return Member{key.string(), key, Value(doc_, index_ + 1, anchor_)};
}

inline MemberIterator& MemberIterator::operator++() noexcept {
    index_ = detail::next_index(doc_->nodes_.data(), index_ + 1);
    return *this;
}

}  // namespace orrin::json
