#pragma once
// The journal that makes every change of an archive pair's index, and the swap of a whole
// pair, survive a cut-off (a killed process, a power cut) at any moment.
//
// The index file is patched in place, and one 12-byte item header can cross a sector or page
// boundary: a write torn there keeps a new offset with an old size, and the pair would never
// open again. So no byte of a live pair is changed before a journal describing the complete
// change lies durable beside the pair; the change is then made, flushed, and the journal
// removed. Opening a pair with a journal present completes the change first (it is written
// again from the journal, which yields the same bytes however far it had come), so a reader
// finds the state before the journal or the state after it, never a mixture.
//
// Journal file, the index path + ".journal" (for example "table.hed.journal"); all integers
// little-endian:
//
//   0   8  magic "RYNJRNL1"
//   8   4  record count
//   12     records, one after another:
//            u8 1 (index write), u64 position, u32 length, then length bytes to write into the
//                 index file at position;
//            u8 2 (move staged file), u8 file (0 the index file, 1 the data file), u64 size:
//                 the staged copy of that file (the staged paths below) replaces it; size is
//                 the staged file's length, which a staged file must have to be moved.
//   end 4  FNV-1a (32 bits) of every byte before it
//
// A journal is written complete under the index path + ".journal.partial", flushed and then
// renamed into place, so a file named ".journal" is always whole; one that does not check out
// was not written by this code and is discarded. Completing a journal is idempotent: an index
// write writes the same bytes again, a move whose staged file is gone has been made already.
//
// The staged pair of a swap lies beside the live one: the index path + ".swap.hed" and the
// index path + ".swap.dat" ("table.hed.swap.hed", "table.hed.swap.dat"). It is written and
// flushed before the journal that moves it names it; until then the live pair is untouched.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The files of one pair as the journal and its recorder name them.
enum class ArchiveFile { Index, Data, StagedIndex, StagedData, Journal, PartialJournal };

// One step the archive code takes on a file, as a recorder sees it (used by tests that replay
// a sequence cut off at every point): bytes written at a position, a flush, a file created
// empty (or truncated), a file moved over another (target), a file removed.
enum class ArchiveStep { Write, Flush, Create, Move, Remove };
struct ArchiveWrite {
    ArchiveFile file;
    uint64_t position = 0;
    std::vector<uint8_t> bytes;
    ArchiveStep step = ArchiveStep::Write;
    ArchiveFile target = ArchiveFile::Index;
};
using ArchiveWriteRecorder = std::function<void(const ArchiveWrite&)>;

struct ArchivePaths {
    std::wstring index;
    std::wstring data;
    std::wstring stagedIndex;
    std::wstring stagedData;
    std::wstring journal;
    std::wstring partialJournal;

    const std::wstring& Of(ArchiveFile file) const;
};
ArchivePaths PairPaths(const std::wstring& indexPath);

class ArchiveJournal {
public:
    void AddIndexWrite(uint64_t position, std::vector<uint8_t> bytes);
    // The staged copy of file (Index or Data) replaces it; size is the staged file's length.
    void AddMove(ArchiveFile file, uint64_t size);
    bool Empty() const { return records_.empty(); }

    // Writes the journal and puts it in place, durable. Nothing of the pair changes.
    bool Commit(const ArchivePaths& paths, const ArchiveWriteRecorder& recorder) const;
    // Makes every change the journal describes, flushed. Safe to repeat.
    bool Apply(const ArchivePaths& paths, const ArchiveWriteRecorder& recorder) const;
    // Commit, Apply and the removal of the journal: the whole change, crash-safe.
    bool Run(const ArchivePaths& paths, const ArchiveWriteRecorder& recorder) const;

    std::vector<uint8_t> Serialize() const;
    // False when bytes are not a whole journal.
    bool Parse(const std::vector<uint8_t>& bytes);

private:
    struct Record {
        ArchiveFile file;  // Index for a write; Index or Data for a move
        bool move = false;
        uint64_t position = 0;  // of a write; the staged size of a move
        std::vector<uint8_t> bytes;
    };
    std::vector<Record> records_;
};

// Completes and removes a journal left beside the pair by a change that was cut off. True
// when there was none, or it is complete now (or was not whole, and is discarded).
bool RecoverArchiveJournal(const ArchivePaths& paths, const ArchiveWriteRecorder& recorder, std::wstring& error);

// Completes the journal of every pair below folder whose index file ends in ".hed", so that
// the game never reads a pair whose change a launcher ended in the middle of. A journal that
// cannot be completed now stays for the next open of its pair, which reports it.
void RecoverArchiveJournals(const std::wstring& folder);
