#pragma once
// Before every game start the font rows of the client's string table ("strtable.csv" in the
// table archive data\xls\table.hed + table.dat) are made to name the Windows system fonts.
// When the table needs no change nothing is written. Otherwise the live pair is changed
// only through a verified backup, a staged copy and two atomic renames, and nothing is
// published when the live index changed meanwhile.
#include <functional>
#include <string>

// On failure error holds the message for the user. Exceptions (out of memory, path errors)
// pass to the caller.
bool PrepareClientFonts(const std::wstring& launcherFolder, std::wstring& error);

// The points from staging to publishing, in order.
enum class FontPreparationStep {
    Staged,          // both staged copies exist
    EntryReplaced,   // the new table is written into the staged pair
    EntryVerified,   // and reads back equal
    DataFlushed,     // the staged data file is on disk
    IndexFlushed,    // the staged index is on disk
    ChangeChecked,   // the live index still equals the snapshot
    DataPublished,   // the staged data file replaced the live one
    IndexPublished,  // the staged index replaced the live one
};
// Called after each of those points; returning false stops the preparation there as a
// failure, which lets tests cut the publish off at every point.
using FontStepObserver = std::function<bool(FontPreparationStep)>;
bool PrepareClientFonts(const std::wstring& launcherFolder, std::wstring& error, const FontStepObserver& observer);

// message, a line feed, the path, then the thread's last-error code and the advice. The
// code is read when the text is formed, so it must still be the failed call's.
std::wstring FormatFileError(const std::wstring& message, const std::wstring& path);

// Opens a staged file for writing and flushes it to disk.
bool FlushStagedFile(const std::wstring& path, std::wstring& error);
