#include "core/library/xml_pages.h"

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace korvi {

namespace {

// One huge page: the kernel can back a block aligned to it with a single page.
constexpr std::size_t kBlock = std::size_t(2) << 20;
// Larger requests (a document's text read whole, a long text given a page of its own)
// get a mapping of their own.
constexpr std::size_t kLargest = kBlock / 4;

struct Block {
    char* base = nullptr;
    std::size_t size = 0; // mapped bytes
    std::size_t used = 0; // handed out, from the start
    std::size_t live = 0; // allocations not freed yet
    bool filling = true;  // a scope may still carve from it
};

struct State {
    std::mutex mutex;
    std::vector<Block*> blocks;
    // Read without the lock: while it is 0, a freed pointer is malloc's.
    std::atomic<std::size_t> count{0};
};

// Never destroyed: a document freed during the program's exit still finds it.
State& state()
{
    static State* s = new State;
    return *s;
}

thread_local int tScopes = 0;
thread_local Block* tFilling = nullptr;

std::uintptr_t roundUp(std::uintptr_t v, std::size_t to)
{
    return (v + to - 1) & ~(to - 1);
}

std::uintptr_t roundDown(std::uintptr_t v, std::size_t to)
{
    return v & ~(to - 1);
}

std::size_t pageSize()
{
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::atomic<XmlPagePolicy> gPolicy{XmlPagePolicy::HugeOnFault};

// Asks for huge pages over a block of `size` bytes and, by the policy, makes them
// present in one call. Faulting them in as they are written is the faster: the block is
// written from its start as pugixml fills it, and no more of it is made present than the
// document takes.
void askHugePages(char* base, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    ::madvise(base, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    if (gPolicy.load(std::memory_order_relaxed) == XmlPagePolicy::HugePrefault)
        ::madvise(base, size, MADV_POPULATE_WRITE);
#endif
}

bool addBlock(State& s, Block* b)
{
    try {
        s.blocks.push_back(b);
    } catch (const std::bad_alloc&) {
        return false;
    }
    s.count.fetch_add(1, std::memory_order_release);
    return true;
}

// A new block, aligned to its size. Null when there is no memory.
Block* mapBlock(State& s)
{
    void* p =
        ::mmap(nullptr, 2 * kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const auto aligned = roundUp(start, kBlock);
    if (aligned > start)
        ::munmap(p, aligned - start);
    if (start + 2 * kBlock > aligned + kBlock)
        ::munmap(reinterpret_cast<void*>(aligned + kBlock), start + kBlock - aligned);
    auto* base = reinterpret_cast<char*>(aligned);
    askHugePages(base, kBlock);
    auto* b = new (std::nothrow) Block{base, kBlock, 0, 0, true};
    if (b && !addBlock(s, b)) {
        delete b;
        b = nullptr;
    }
    if (!b)
        ::munmap(base, kBlock);
    return b;
}

void unmapBlock(State& s, Block* b)
{
    ::munmap(b->base, b->size);
    s.blocks.erase(std::find(s.blocks.begin(), s.blocks.end(), b));
    s.count.fetch_sub(1, std::memory_order_release);
    delete b;
}

// No more pages are carved from the block. `trim`: its unused end goes back to the
// system (a full block's few unused kilobytes are not worth splitting its huge page).
void finishBlock(State& s, Block* b, bool trim)
{
    b->filling = false;
    if (b->live == 0) {
        unmapBlock(s, b);
        return;
    }
    if (!trim)
        return;
    const std::size_t keep = roundUp(b->used, pageSize());
    if (keep < b->size) {
        ::munmap(b->base + keep, b->size - keep);
        b->size = keep;
    }
}

// A mapping of its own for a large allocation (the text of a document read whole),
// aligned to huge pages, its unused end given back.
void* allocateLarge(State& s, std::size_t size)
{
    const std::size_t mapped = roundUp(size, kBlock);
    void* p = ::mmap(nullptr, mapped + kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
    if (p == MAP_FAILED)
        return std::malloc(size);
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const auto aligned = roundUp(start, kBlock);
    const std::size_t keep = roundUp(size, pageSize());
    if (aligned > start)
        ::munmap(p, aligned - start);
    if (start + mapped + kBlock > aligned + keep)
        ::munmap(reinterpret_cast<void*>(aligned + keep), start + mapped + kBlock - aligned - keep);
    auto* base = reinterpret_cast<char*>(aligned);
    askHugePages(base, keep);
    auto* b = new (std::nothrow) Block{base, keep, keep, 1, false};
    if (b && !addBlock(s, b)) {
        delete b;
        b = nullptr;
    }
    if (!b) {
        ::munmap(base, keep);
        return std::malloc(size);
    }
    return base;
}

void* allocate(std::size_t size)
{
    if (tScopes == 0)
        return std::malloc(size);
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (size > kLargest)
        return allocateLarge(s, size);
    // 16 bytes: the alignment malloc gives.
    const std::size_t need = roundUp(size, 16);
    if (!tFilling || tFilling->size - tFilling->used < need) {
        if (tFilling)
            finishBlock(s, tFilling, false);
        tFilling = mapBlock(s);
        if (!tFilling)
            return std::malloc(size);
    }
    char* p = tFilling->base + tFilling->used;
    tFilling->used += need;
    ++tFilling->live;
    return p;
}

void deallocate(void* ptr)
{
    State& s = state();
    if (!ptr || s.count.load(std::memory_order_acquire) == 0) {
        std::free(ptr);
        return;
    }
    const auto p = reinterpret_cast<std::uintptr_t>(ptr);
    std::unique_lock lock(s.mutex);
    const auto base = reinterpret_cast<char*>(roundDown(p, kBlock));
    // A block's unused end was given back, and the system may have mapped it again. A
    // large allocation's block starts where it does.
    const auto it = std::find_if(s.blocks.begin(), s.blocks.end(), [&](const Block* b) {
        return b->base == base && ptr < static_cast<void*>(b->base + b->size);
    });
    if (it == s.blocks.end()) {
        lock.unlock();
        std::free(ptr);
        return;
    }
    // The memory stays with the block until all of it is freed: giving single pages
    // back would split the huge page, which costs more than it saves.
    Block* b = *it;
    if (--b->live == 0 && !b->filling)
        unmapBlock(s, b);
}

// Installed before main, while no other thread can be using pugixml: every allocation
// of the program's documents goes through here from the start.
const bool gInstalled = [] {
    pugi::set_memory_management_functions(allocate, deallocate);
    return true;
}();

} // namespace

XmlPageScope::XmlPageScope(bool bulk) : bulk_(bulk)
{
    (void)gInstalled;
    if (bulk_)
        ++tScopes;
}

XmlPageScope::~XmlPageScope()
{
    if (!bulk_ || --tScopes > 0 || !tFilling)
        return;
    State& s = state();
    std::lock_guard lock(s.mutex);
    finishBlock(s, tFilling, true);
    tFilling = nullptr;
}

void SetXmlPagePolicy(XmlPagePolicy policy)
{
    gPolicy.store(policy, std::memory_order_relaxed);
}

XmlPageStats CurrentXmlPageStats()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    XmlPageStats stats;
    stats.blocks = s.blocks.size();
    for (const Block* b : s.blocks)
        stats.bytes += b->size;
    return stats;
}

} // namespace korvi
