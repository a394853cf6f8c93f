#pragma once
// Replays the steps an archive operation recorded (ArchiveWriteRecorder) onto a copy of the
// pair as it was before, cut off at any point, the way a killed process or a power cut
// would leave the files:
// - the steps before the cut as they were made, the last write possibly torn after any byte;
// - or only what had been made durable: every file as of its last flush (moves, creations
//   and removals of files stay, since the code flushes a file before it moves it).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "launcher/archive/ArchiveJournal.h"
#include "tests/support/TempFolder.h"

class ArchiveCutOff {
public:
    // Takes the files of the pair at indexPath as they are before the operation.
    explicit ArchiveCutOff(const std::wstring& indexPath) {
        const ArchivePaths paths = PairPaths(indexPath);
        for (ArchiveFile file : kFiles) {
            std::vector<uint8_t> bytes;
            if (PathExists(paths.Of(file)) && ReadFileBytes(paths.Of(file), bytes)) {
                before_[file] = std::string(bytes.begin(), bytes.end());
            }
        }
    }

    // One cut-off state: the file contents of the pair's files that exist.
    using State = std::map<ArchiveFile, std::string>;

    // Every state a cut-off of steps can leave, from none made to all made.
    std::vector<State> States(const std::vector<ArchiveWrite>& steps) const {
        std::vector<State> states;
        Files files{before_, before_};
        for (size_t count = 0; count <= steps.size(); ++count) {
            states.push_back(files.current);
            states.push_back(files.durable);
            if (count == steps.size()) break;
            const ArchiveWrite& step = steps[count];
            if (step.step == ArchiveStep::Write && step.bytes.size() > 1) {
                for (size_t torn : {size_t{1}, step.bytes.size() / 2, step.bytes.size() - 1}) {
                    Files partial = files;
                    ArchiveWrite part = step;
                    part.bytes.resize(torn);
                    partial.Make(part);
                    states.push_back(partial.current);
                }
            }
            files.Make(step);
        }
        return states;
    }

    // Writes a state as the pair's files in folder; returns the index path there.
    static std::wstring Materialize(const State& state, const TempFolder& folder) {
        const ArchivePaths paths = PairPaths(folder.File(L"table.hed"));
        // Not flushed: the states are many, and only this process reads them back.
        for (const auto& [file, bytes] : state) {
            BinaryFile out;
            if (out.Open(paths.Of(file), FileMode::CreateAlways)) out.Write(bytes.data(), bytes.size());
        }
        return paths.index;
    }

private:
    static constexpr ArchiveFile kFiles[] = {ArchiveFile::Index,      ArchiveFile::Data,    ArchiveFile::StagedIndex,
                                             ArchiveFile::StagedData, ArchiveFile::Journal, ArchiveFile::PartialJournal};

    struct Files {
        State current;
        State durable;

        void Make(const ArchiveWrite& step) {
            switch (step.step) {
                case ArchiveStep::Write: {
                    std::string& bytes = current[step.file];
                    if (bytes.size() < step.position + step.bytes.size()) bytes.resize(step.position + step.bytes.size());
                    std::copy(step.bytes.begin(), step.bytes.end(), bytes.begin() + static_cast<ptrdiff_t>(step.position));
                    break;
                }
                case ArchiveStep::Flush: durable[step.file] = current[step.file]; break;
                case ArchiveStep::Create:
                    current[step.file].clear();
                    durable[step.file].clear();
                    break;
                case ArchiveStep::Move:
                    for (State* state : {&current, &durable}) {
                        (*state)[step.target] = (*state)[step.file];
                        state->erase(step.file);
                    }
                    break;
                case ArchiveStep::Remove:
                    current.erase(step.file);
                    durable.erase(step.file);
                    break;
            }
        }
    };

    State before_;
};
