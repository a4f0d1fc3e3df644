// The plug-in's objects as the host sees them: one heap block holding one
// pointer per interface table, then a 64-bit atomic reference count, then the
// object's data. An interface pointer is the address of its table pointer, so
// a method reaches the block by stepping back over its table's position.
//
// An object type is described by a traits struct:
//   using Data = ...;                                   // what follows the count
//   static constexpr std::size_t kTableCount = N;
//   static constexpr std::array<Answer, M> kAnswers;    // identifier -> table position
//   static const std::array<const void*, N> kTables;    // the tables, in block order
// and each table's FUnknown slots are Object<Traits>::unknown_slots<K>().
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/plugin/interface/vst3.hpp"

namespace orrin::plugin {

// One identifier an object answers, and the position of the table it gets.
struct Answer {
    vst::Iid iid;
    std::uint32_t table;
};

template <class Data, std::size_t Tables>
struct ObjectBlock {
    const void* tables[Tables];
    std::atomic<std::int64_t> count;
    Data data;

    template <class... Args>
    explicit ObjectBlock(const std::array<const void*, Tables>& t, Args&&... args)
        : count(1), data(std::forward<Args>(args)...) {
        for (std::size_t i = 0; i < Tables; ++i) tables[i] = t[i];
    }
};

template <class Traits>
class Object {
public:
    using Data = typename Traits::Data;
    static constexpr std::size_t kTables = Traits::kTableCount;
    using Block = ObjectBlock<Data, kTables>;

    // A new object with count 1, owned by the caller, as its first interface.
    // A failed allocation stops the process: the host cannot be told.
    template <class... Args>
    static Block* create(Args&&... args) {
        auto* block = new (std::nothrow) Block(Traits::kTables, std::forward<Args>(args)...);
        check(block != nullptr, "plug-in object allocation failed");
        return block;
    }

    // The interface pointer of table K inside a block.
    template <std::size_t K, class I>
    static I* interface(Block* block) noexcept {
        static_assert(K < kTables);
        return reinterpret_cast<I*>(&block->tables[K]);
    }

    // The block a method of table K was called on.
    template <std::size_t K, class I>
    static Block& block(I* self) noexcept {
        return *reinterpret_cast<Block*>(reinterpret_cast<char*>(self) - K * sizeof(void*));
    }
    template <std::size_t K, class I>
    static Data& data(I* self) noexcept {
        return block<K>(self).data;
    }

    // The object's one identifier lookup, shared by all its tables.
    static std::optional<std::size_t> lookup(const char* iid) noexcept {
        for (const Answer& answer : Traits::kAnswers) {
            if (vst::same_iid(iid, answer.iid)) return answer.table;
        }
        return std::nullopt;
    }

    static std::uint32_t add_ref_block(Block& b) noexcept {
        const std::int64_t before = b.count.fetch_add(1, std::memory_order_seq_cst);
        check(before < std::numeric_limits<std::int64_t>::max(), "plug-in reference count overflow");
        return static_cast<std::uint32_t>(before + 1);
    }

    static std::uint32_t release_block(Block& b) noexcept {
        const std::int64_t after = b.count.fetch_sub(1, std::memory_order_seq_cst) - 1;
        if (after == 0) {
            delete &b;
            return 0;
        }
        return static_cast<std::uint32_t>(after);
    }

    template <std::size_t K>
    static vst::tresult query_interface(vst::FUnknown* self, const vst::char8* iid, void** obj) noexcept {
        if (obj == nullptr) return vst::kInvalidArgument;
        *obj = nullptr;
        if (iid == nullptr) return vst::kInvalidArgument;
        const std::optional<std::size_t> found = lookup(iid);
        if (!found) return vst::kNoInterface;
        Block& b = block<K>(self);
        add_ref_block(b);
        *obj = &b.tables[*found];
        return vst::kResultOk;
    }
    template <std::size_t K>
    static std::uint32_t add_ref(vst::FUnknown* self) noexcept {
        return add_ref_block(block<K>(self));
    }
    template <std::size_t K>
    static std::uint32_t release(vst::FUnknown* self) noexcept {
        return release_block(block<K>(self));
    }

    // The three FUnknown slots of table K.
    template <std::size_t K>
    static constexpr vst::FUnknownVtbl unknown_slots() noexcept {
        static_assert(K < kTables);
        return {&query_interface<K>, &add_ref<K>, &release<K>};
    }
};

}  // namespace orrin::plugin
