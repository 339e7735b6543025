// The record store: the zero-filled blocks every record and text of the
// compiler comes from, within a budget. It knows nothing of what is stored:
// when the budget is first spent it runs the hook its owner set.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace menucomp {

// Gives a chunk of the record store back to the system.
struct StorageChunkFree {
    std::size_t size = 0;  // bytes of the chunk
    bool mapped = false;   // it was mapped from the system, not taken from the heap
    void operator()(std::byte* chunk) const;
};

constexpr std::size_t maxReusedText = 128;  // texts up to this size (terminator included) are reused once given back

// A zero-filled block store with a budget. Every record and text of the
// compiler comes from here (allocateOrStop); nothing goes back before the end
// of the compilation except the menu texts that become built lines. Since
// records are never given back one by one, they are carved one after another
// from large zero-filled chunks, all freed together with the compilation; a
// given-back text waits, by its size, for the next text of the same size.
// Once the image is known to be too large for any menu program, the records
// and texts of a statement are needed only while it is read (the generator
// will only say that the image is too large): they are carved from this area,
// which every statement then uses again from its start, so that a large
// source costs its labels and not its records. Its chunks stay for reuse.
struct TransientArea {
    std::vector<std::unique_ptr<std::byte, StorageChunkFree>> chunks;       // chunks of equal size, in order of use
    std::vector<std::unique_ptr<std::byte, StorageChunkFree>> largeBlocks;  // blocks too large for a chunk
    std::size_t current = 0;                                                // index of the chunk being filled
    std::byte* unused = nullptr;    // start of its unused rest; absent until the first block after a restart
    std::byte* chunkEnd = nullptr;  // its end
};

struct Storage {
    std::size_t budget = 64u * 1024u * 1024u;                          // bytes the records and texts may take in all
    std::size_t used = 0;                                              // bytes taken so far, less those given back
    bool exhausted = false;                                            // the fatal memory stop has happened
    std::byte* unused = nullptr;                                       // start of the unused rest of the current chunk
    std::byte* chunkEnd = nullptr;                                     // end of the current chunk
    std::size_t nextChunkSize = 0;                                     // size of the next chunk; grows up to a limit
    std::vector<std::unique_ptr<std::byte, StorageChunkFree>> chunks;  // every chunk, freed with the compilation
    char* givenBackTexts[maxReusedText + 1] = {};  // given-back texts by size, each holding the link to the next
    bool transientRecords = false;                 // blocks other than lasting ones come from `transient`
    TransientArea transient;                       // the statement's records once the image is too large
    std::function<void()> onExhausted;  // the memory stop of the store's owner, run once when the budget is spent
};

// A new zero-filled block of `size` bytes, aligned for any record; once the
// store's records are transient (restartTransientRecords), a lasting block is
// still kept to the end of the compilation and any other is gone when the next
// statement begins. When the budget is spent this is the fatal memory stop:
// the store runs `onExhausted` once (the reader prints the two stop lines,
// silences the console and ends the source; the front end then ends with
// status 10). A block is still handed back so that the statement in progress
// can wind down.
// `charge` is what the budget counts for the block; 0: its size.
void* allocateOrStop(Storage& s, std::size_t size, bool lasting = false, std::size_t charge = 0);

// A zero-filled text of `length` characters and its terminator, with the same
// budget and stop as allocateOrStop; a text given back earlier may serve again.
char* allocateText(Storage& s, std::size_t length);

// Gives back the budget of a text that the compiler no longer keeps; its
// storage then serves the next text of the same length.
void releaseText(Storage& s, char* text);

// Blocks of the store are aligned for any record made by newRecord.
constexpr std::size_t recordAlignment = alignof(void*);

// A new zero-filled record of type Record from the store.
template <typename Record>
Record* newRecord(Storage& s) {
    static_assert(alignof(Record) <= recordAlignment);
    return static_cast<Record*>(allocateOrStop(s, sizeof(Record)));
}

// A new zero-filled record that is kept to the end of the compilation even
// when the store's records are transient (the label table's entries), with
// `charge` bytes counted against the budget.
template <typename Record>
Record* newLastingRecord(Storage& s, std::size_t charge) {
    static_assert(alignof(Record) <= recordAlignment);
    return static_cast<Record*>(allocateOrStop(s, sizeof(Record), true, charge));
}

// From here on every block but the lasting ones comes from the transient area,
// used again from its start: what was carved there before, and the given-back
// texts, are gone. The budget counts every block exactly as before, so the
// memory stop comes at the same place.
void restartTransientRecords(Storage& s);

// A copy of `length` bytes of `text` with a terminator, from the store.
char* storeText(Storage& s, const char* text, std::size_t length);

}  // namespace menucomp
