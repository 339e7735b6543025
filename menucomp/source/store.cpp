#include "menucomp/source/store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// AddressSanitizer builds check the record store block by block (see carve).
#if defined(__SANITIZE_ADDRESS__)
#define MENUCOMP_CHECKED_STORE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MENUCOMP_CHECKED_STORE 1
#endif
#endif
#ifdef MENUCOMP_CHECKED_STORE
#include <sanitizer/asan_interface.h>
#endif
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace menucomp {

namespace {

// A chunk of the store is at first this large and doubles up to the limit; a
// block of more than a quarter of the limit has a chunk of its own. The limit
// is also the most that the unused rest of the last chunk costs.
constexpr std::size_t firstChunkSize = 64u * 1024u;
constexpr std::size_t maxChunkSize = 512u * 1024u;

// In an AddressSanitizer build every block is followed by a poisoned gap, and
// the unused rest of a chunk and the given-back texts stay poisoned, so that
// a write past a record or into a released text is caught as it would be with
// one heap block per record.
#ifdef MENUCOMP_CHECKED_STORE
constexpr std::size_t blockGap = 16;
void poison(void* block, std::size_t size) { __asan_poison_memory_region(block, size); }
void unpoison(void* block, std::size_t size) { __asan_unpoison_memory_region(block, size); }
#else
constexpr std::size_t blockGap = 0;
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
#endif

// A zero-filled chunk. Where the system can hand over all pages of a mapping
// at once, chunks are mapped that way: every block of the store is used soon
// after its chunk is made, and taking the pages one fault at a time cost a
// third of the compilation's time on large sources. Elsewhere, and in the
// checked build, calloc.
std::byte* newChunk(std::vector<std::unique_ptr<std::byte, StorageChunkFree>>& chunks, std::size_t size) {
    StorageChunkFree release{size, false};
    void* chunk = nullptr;
#if defined(MAP_POPULATE) && !defined(MENUCOMP_CHECKED_STORE)
    chunk = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (chunk == MAP_FAILED) chunk = nullptr;
    release.mapped = chunk != nullptr;
#endif
    if (chunk == nullptr) chunk = std::calloc(1, size);
    if (chunk == nullptr) {
        // Not the memory stop: the host itself has no memory left for the budget.
        std::fputs("menucomp: the host has no memory left\n", stderr);
        std::abort();
    }
    chunks.emplace_back(static_cast<std::byte*>(chunk), release);
    poison(chunk, size);
    return static_cast<std::byte*>(chunk);
}

// A block of `size` bytes, aligned, from the rest of a chunk from `unused` to
// `chunkEnd`, with the gap behind it; nullptr (nothing taken) when the rest
// is too small or there is no chunk yet. A new chunk is aligned for any block.
std::byte* takeFromChunk(std::byte*& unused, std::byte* chunkEnd, std::size_t size, std::size_t alignment) {
    if (unused == nullptr) return nullptr;
    std::size_t padding = (alignment - reinterpret_cast<std::uintptr_t>(unused) % alignment) % alignment;
    if (static_cast<std::size_t>(chunkEnd - unused) < padding + size + blockGap) return nullptr;
    std::byte* block = unused + padding;
    unused = block + size + blockGap;
    unpoison(block, size);
    return block;
}

// A block too large to share a chunk: a chunk of its own, kept in `chunks`.
std::byte* ownChunk(std::vector<std::unique_ptr<std::byte, StorageChunkFree>>& chunks, std::size_t size) {
    std::byte* block = newChunk(chunks, size + blockGap);
    unpoison(block, size);
    return block;
}

// The transient area's chunks are all this large; a block of more than a
// quarter of it has a chunk of its own, let go at the next restart.
constexpr std::size_t transientChunkSize = 64u * 1024u;

// A zero-filled block of `size` bytes from the transient area: from its
// current chunk, or the next one (made when there is none yet).
std::byte* carveTransient(TransientArea& t, std::size_t size, std::size_t alignment) {
    if (size + blockGap > transientChunkSize / 4) return ownChunk(t.largeBlocks, size);
    std::byte* block = takeFromChunk(t.unused, t.chunkEnd, size, alignment);
    if (block == nullptr) {
        std::size_t next = t.unused == nullptr ? 0 : t.current + 1;
        if (next == t.chunks.size()) newChunk(t.chunks, transientChunkSize);
        t.current = next;
        t.unused = t.chunks[next].get();
        t.chunkEnd = t.unused + transientChunkSize;
        block = takeFromChunk(t.unused, t.chunkEnd, size, alignment);
    }
    std::memset(block, 0, size);  // the chunk may hold an earlier statement's records
    return block;
}

// A block of `size` bytes from the current chunk, or from a new one; from the
// transient area when the records are transient and the block is not lasting.
std::byte* carve(Storage& s, std::size_t size, std::size_t alignment, bool lasting = false) {
    if (s.transientRecords && !lasting) return carveTransient(s.transient, size, alignment);
    if (size + blockGap > maxChunkSize / 4) return ownChunk(s.chunks, size);
    std::byte* block = takeFromChunk(s.unused, s.chunkEnd, size, alignment);
    if (block == nullptr) {
        s.nextChunkSize = s.nextChunkSize == 0 ? firstChunkSize : std::min(2 * s.nextChunkSize, maxChunkSize);
        s.unused = newChunk(s.chunks, s.nextChunkSize);
        s.chunkEnd = s.unused + s.nextChunkSize;
        block = takeFromChunk(s.unused, s.chunkEnd, size, alignment);
    }
    return block;
}

// Takes `size` bytes of the budget; the first time they are not there, the
// fatal memory stop.
void takeBudget(Storage& s, std::size_t size) {
    if (!s.exhausted && (size > s.budget || s.used > s.budget - size)) {
        s.exhausted = true;
        if (s.onExhausted) s.onExhausted();
    }
    s.used += size;
}

// A given-back text keeps the link to the next one of its size in its first
// bytes, so only texts that can hold a link are kept for reuse.
bool reusable(std::size_t size) { return size >= sizeof(char*) && size <= maxReusedText; }

}  // namespace

void StorageChunkFree::operator()(std::byte* chunk) const {
#if defined(MAP_POPULATE) && !defined(MENUCOMP_CHECKED_STORE)
    if (mapped) {
        munmap(chunk, size);
        return;
    }
#endif
    std::free(chunk);
}

void* allocateOrStop(Storage& s, std::size_t size, bool lasting, std::size_t charge) {
    takeBudget(s, charge != 0 ? charge : size);
    return carve(s, size == 0 ? 1 : size, recordAlignment, lasting);
}

void restartTransientRecords(Storage& s) {
    TransientArea& t = s.transient;
    s.transientRecords = true;
    for (const auto& chunk : t.chunks) poison(chunk.get(), transientChunkSize);
    t.largeBlocks.clear();
    t.current = 0;
    t.unused = nullptr;
    t.chunkEnd = nullptr;
    // A given-back text may lie in the transient area; the budget does not
    // depend on which storage serves the next text.
    for (char*& text : s.givenBackTexts) text = nullptr;
}

char* allocateText(Storage& s, std::size_t length) {
    std::size_t size = length + 1;
    takeBudget(s, size);
    if (reusable(size) && s.givenBackTexts[size] != nullptr) {
        char* text = s.givenBackTexts[size];
        unpoison(text, size);
        std::memcpy(&s.givenBackTexts[size], text, sizeof(char*));
        std::memset(text, 0, size);
        return text;
    }
    return reinterpret_cast<char*>(carve(s, size, 1));
}

void releaseText(Storage& s, char* text) {
    if (text == nullptr) return;
    std::size_t size = std::strlen(text) + 1;
    s.used = size > s.used ? 0 : s.used - size;
    if (reusable(size)) {
        std::memcpy(text, &s.givenBackTexts[size], sizeof(char*));
        s.givenBackTexts[size] = text;
        poison(text, size);
    }
}

char* storeText(Storage& s, const char* text, std::size_t length) {
    char* copy = allocateText(s, length);
    std::memcpy(copy, text, length);
    return copy;
}

}  // namespace menucomp
