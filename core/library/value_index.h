#pragma once
// The database's value index (Database::ValueIndex): which items hold a value of an
// element, kept beside the document. Included by the database alone, with the readings
// of an item's nodes the two share.

#include "core/library/database.h"
#include "core/library/db_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <vector>

namespace korvi {

namespace db_nodes {

inline constexpr const char* kItem = "dbitem";

inline bool isItem(pugi::xml_node n)
{
    return n.type() == pugi::node_element && std::string_view(n.name()) == kItem;
}

inline bool isText(pugi::xml_node n)
{
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

// The text of an element as stored, without a copy when it is one text child (the
// usual case); otherwise the pieces are joined in `scratch`.
inline std::string_view storedView(pugi::xml_node element, std::string& scratch)
{
    pugi::xml_node c = element.first_child();
    if (!c)
        return {};
    if (!c.next_sibling())
        return isText(c) ? std::string_view(c.value()) : std::string_view();
    scratch.clear();
    for (; c; c = c.next_sibling())
        if (isText(c))
            scratch += c.value();
    return scratch;
}

// The value an index files a stored text under: the text as it reads back.
inline std::string_view keyView(pugi::xml_node element, std::string& scratch)
{
    std::string_view stored = storedView(element, scratch);
    if (stored.find('#') == std::string_view::npos)
        return stored;
    std::string unescaped;
    UnescapeDBTextInto(stored, unescaped);
    scratch.swap(unescaped);
    return scratch;
}

// Zeroed memory of `bytes` for an index's table, straight from the system, to be given
// back with munmap. Filling a table writes its pages in no order, and on a virtual
// machine a fault per 4 KB page costs more than the filling itself: a table of whole
// huge pages is had in huge pages, and any table is made present in one call.
inline void* mapTable(std::size_t bytes)
{
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    const bool huge = bytes % kHuge == 0;
    const std::size_t mapped = bytes + (huge ? kHuge : 0);
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    auto start = reinterpret_cast<std::uintptr_t>(p);
    if (huge) {
        const std::uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
        if (aligned > start)
            ::munmap(p, aligned - start);
        if (start + mapped > aligned + bytes)
            ::munmap(reinterpret_cast<void*>(aligned + bytes), start + mapped - aligned - bytes);
        start = aligned;
#ifdef MADV_HUGEPAGE
        ::madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
#endif
    }
#ifdef MADV_POPULATE_WRITE
    ::madvise(reinterpret_cast<void*>(start), bytes, MADV_POPULATE_WRITE);
#endif
    return reinterpret_cast<void*>(start);
}

} // namespace db_nodes

// Value (as it reads back) -> items holding it. An index covers the first `element`
// child of each item or, with `every`, all of them (one entry per child).
//
// The entries live in one open-addressed table: each holds the indexed element, its
// hash and the item's place in the document, and the value itself is read from the
// document when two hashes agree, so the table is one allocation however many items
// there are. Among items of one value, the first in document order is the one with the
// lowest place. The table is kept up to date where that order stays known (an item
// appended at the end, or a value no other item holds) and rebuilt with one pass over
// the items when it does not.
class Database::ValueIndex {
public:
    ValueIndex(const Database& db, const char* element, bool every)
        : db_(db), name_(element), every_(every)
    {}

    const char* element() const { return name_.data(); } // from a C string: ends in '\0'
    std::string_view name() const { return name_; }
    bool every() const { return every_; }
    void markDirty() { dirty_ = true; }
    // Room for `more` entries beyond those there are, made at once rather than by
    // doubling as they come. A table not built yet is sized when it is built.
    void reserve(std::size_t more)
    {
        if (!dirty_ && slotsFor(used_ + more) > slots_.size())
            rehash(slotsFor(used_ + more));
    }
    // Drops the table along with the document it pointed into.
    void release()
    {
        dirty_ = true;
        slots_ = {};
        used_ = 0;
    }

    // The first item, in document order, whose value is `value`.
    pugi::xml_node first(std::string_view value)
    {
        ensure();
        const Slot* best = nullptr;
        forEqual(value, [&](const Slot& s) {
            if (!best || s.place < best->place)
                best = &s;
        });
        return best ? pugi::xml_node(best->element).parent() : pugi::xml_node();
    }

    // Every item holding the value, once per element that holds it, in no set order.
    std::vector<pugi::xml_node> all(std::string_view value)
    {
        ensure();
        std::vector<pugi::xml_node> out;
        forEqual(value, [&](const Slot& s) { out.push_back(pugi::xml_node(s.element).parent()); });
        return out;
    }

    // `element` (of this index's name, in an item of the document) got its value.
    // `place`: the item's place, when its value was replaced.
    void add(pugi::xml_node element, std::optional<std::uint32_t> place = std::nullopt)
    {
        if (dirty_)
            return;
        const std::string_view key = db_nodes::keyView(element, scratch_);
        const std::uint32_t hash = hashOf(key);
        Slot slot{element.internal_object(), hash, 0};
        if (!every_) {
            const pugi::xml_node item = element.parent();
            bool shared = false;
            forEqual(key, hash, [&](const Slot&) { shared = true; });
            if (item == db_.root().last_child()) {
                slot.place = next_++; // after every other item
            } else if (!shared) {
                slot.place = place.value_or(0); // alone with its value: no order to keep
            } else {
                dirty_ = true;
                return;
            }
        }
        insert(slot);
    }

    // `element` is losing the value it holds now. Its item's place, when it had an entry.
    std::optional<std::uint32_t> remove(pugi::xml_node element)
    {
        if (dirty_ || slots_.empty())
            return std::nullopt;
        const std::uint32_t hash = hashOf(db_nodes::keyView(element, scratch_));
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask; slots_[i].element; i = (i + 1) & mask) {
            if (slots_[i].element == element.internal_object()) {
                const std::uint32_t place = slots_[i].place;
                eraseAt(i);
                return place;
            }
        }
        return std::nullopt;
    }

private:
    struct Slot {
        pugi::xml_node_struct* element = nullptr; // null: free
        std::uint32_t hash = 0;
        std::uint32_t place = 0;
    };

    // The table's memory comes straight from the system, already zeroed (every slot
    // free), and goes straight back: a table that grows leaves no holes in the heap
    // the document's own pages come from.
    class SlotTable {
    public:
        SlotTable() = default;
        explicit SlotTable(std::size_t n)
            : slots_(static_cast<Slot*>(db_nodes::mapTable(n * sizeof(Slot)))), size_(n)
        {}
        SlotTable(SlotTable&& o) noexcept : slots_(o.slots_), size_(o.size_)
        {
            o.slots_ = nullptr;
            o.size_ = 0;
        }
        SlotTable& operator=(SlotTable&& o) noexcept
        {
            std::swap(slots_, o.slots_);
            std::swap(size_, o.size_);
            return *this;
        }
        ~SlotTable()
        {
            if (slots_)
                ::munmap(slots_, bytes());
        }
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        Slot& operator[](std::size_t i) { return slots_[i]; }
        const Slot& operator[](std::size_t i) const { return slots_[i]; }

    private:
        std::size_t bytes() const { return size_ * sizeof(Slot); }
        Slot* slots_ = nullptr;
        std::size_t size_ = 0;
    };

    static std::uint32_t hashOf(std::string_view key)
    {
        const std::size_t h = std::hash<std::string_view>{}(key);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    template <class Fn> void forEqual(std::string_view value, Fn&& fn)
    {
        forEqual(value, hashOf(value), fn);
    }

    // Calls `fn` for each entry whose value is `value`.
    template <class Fn> void forEqual(std::string_view value, std::uint32_t hash, Fn&& fn)
    {
        if (slots_.empty())
            return;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask; slots_[i].element; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.hash == hash && db_nodes::keyView(pugi::xml_node(s.element), probe_) == value)
                fn(s);
        }
    }

    // At most 70% of the slots are in use, so probe runs stay short.
    static std::size_t slotsFor(std::size_t entries)
    {
        return std::bit_ceil(std::max<std::size_t>(16, entries + entries / 2 + 1));
    }

    void insert(const Slot& slot)
    {
        if ((used_ + 1) * 10 > slots_.size() * 7)
            rehash(slotsFor(used_ + 1));
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot.hash & mask;
        while (slots_[i].element)
            i = (i + 1) & mask;
        slots_[i] = slot;
        ++used_;
    }

    void rehash(std::size_t size)
    {
        SlotTable old(size);
        std::swap(old, slots_);
        used_ = 0;
        for (std::size_t i = 0; i < old.size(); ++i)
            if (old[i].element)
                insert(old[i]);
    }

    // Linear probing without tombstones: the entries after the freed slot that could
    // not sit at their home slot move back into it.
    void eraseAt(std::size_t i)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t j = i;
        for (;;) {
            j = (j + 1) & mask;
            if (!slots_[j].element)
                break;
            const std::size_t home = slots_[j].hash & mask;
            // Moves back unless its home lies cyclically in (i, j].
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!stays) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = Slot{};
        --used_;
    }

    void ensure()
    {
        if (!dirty_)
            return;
        // Every index not filed yet is filed in the same walk over the items, so that
        // none of them is built later by a command (the first deletion asking which
        // groups list an item): from then on each change keeps them current.
        ValueIndex* built[3] = {this, nullptr, nullptr};
        std::size_t count = 1;
        for (ValueIndex* i : {db_.byId_.get(), db_.byPath_.get(), db_.byMember_.get()})
            if (i != this && i->dirty_)
                built[count++] = i;
        build(built, count);
    }

    // Fills the tables of `built` (count of them, of distinct element names) from the
    // items, going through each item's elements once for all of them.
    static void build(ValueIndex* const* built, std::size_t count)
    {
        const Database& db = built[0]->db_;
        const pugi::xml_node root = db.root();
        std::size_t items = 0;
        for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
            ++items;
        bool anyEvery = false;
        std::size_t firsts = 0;
        for (std::size_t k = 0; k < count; ++k) {
            // One entry per item is the usual case; an index of every element grows.
            built[k]->slots_ = SlotTable(slotsFor(built[k]->every_ ? items / 4 : items));
            built[k]->used_ = 0;
            anyEvery = anyEvery || built[k]->every_;
            firsts += built[k]->every_ ? 0 : 1;
        }
        std::string& scratch = built[0]->scratch_;
        std::uint32_t place = 1;
        for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling(), ++place) {
            if (!db_nodes::isItem(n))
                continue;
            bool found[3] = {false, false, false};
            std::size_t firstsLeft = firsts;
            // Past the first element of each name, only an index of every element of its
            // name has more to file.
            for (pugi::xml_node e = n.first_child(); e && (anyEvery || firstsLeft > 0);
                 e = e.next_sibling()) {
                const char* name = e.name();
                for (std::size_t k = 0; k < count; ++k) {
                    ValueIndex& index = *built[k];
                    if (found[k] || std::strcmp(name, index.element()) != 0)
                        continue;
                    index.insert(
                        Slot{e.internal_object(), hashOf(db_nodes::keyView(e, scratch)), place});
                    if (!index.every_) {
                        found[k] = true;
                        --firstsLeft;
                    }
                    break;
                }
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            built[k]->next_ = place;
            built[k]->dirty_ = false;
        }
    }

    const Database& db_;
    std::string_view name_; // the element's name, with its length known
    bool every_;
    bool dirty_ = true;
    SlotTable slots_;
    std::size_t used_ = 0;
    std::uint32_t next_ = 1; // the place of the next item appended at the end
    // Buffers for values that are not one plain text child.
    std::string scratch_;
    std::string probe_;
};

} // namespace korvi
