/*
 * Turns the NAME=FILE arguments from index first onward into entry sources, in argument order. A
 * malformed argument sets usage, and a file that cannot be read sets error with the system's
 * reason when FileProblem finds one, or else the bare path.
 */
#include <string>

#include "common/Text.h"
#include "tools/patch_tool/Commands.h"
#include "tools/patch_tool/FileProblems.h"

bool ReadNamedFiles(const Arguments& arguments, size_t first, std::vector<EntrySource>& files, std::string& usage,
                    std::wstring& error) {
    for (size_t i = first; i < arguments.size(); ++i) {
        // Splits at the first "=", so a name cannot hold "=" but the path can: "a=b=c" gives name
        // "a" and file "b=c".
        const size_t equals = arguments[i].find('=');
        if (equals == std::string::npos) {
            usage = "expected NAME=FILE: " + arguments[i];
            return false;
        }
        // An entry without a name is written but can never be looked up; it is nearly
        // always an empty shell variable.
        if (equals == 0) {
            usage = "the entry name before \"=\" is empty: " + arguments[i];
            return false;
        }
        EntrySource file;
        file.name = arguments[i].substr(0, equals);
        const std::wstring path = WideFromUtf8(arguments[i].substr(equals + 1));
        if (!WholeFileSource(path, file.source)) {
            const std::wstring problem = FileProblem(path, FileMode::Read);
            error = L"Could not read " + (problem.empty() ? path : problem) + L".";
            return false;
        }
        files.push_back(std::move(file));
    }
    return true;
}
