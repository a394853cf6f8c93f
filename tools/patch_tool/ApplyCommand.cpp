// apply GAME_FOLDER PATCH_FOLDER: applies a version's patches to a copy of the client exactly
// as the launcher's update does, so that a publisher can try them before publishing.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Text.h"
#include "launcher/update/PatchApplication.h"
#include "tools/patch_tool/Commands.h"

namespace {

const char kUsage[] = "usage: ryn_patch_tool apply GAME_FOLDER PATCH_FOLDER\n";

std::string NameOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return Utf8FromWide(separator == std::wstring::npos ? path : path.substr(separator + 1));
}

}  // namespace

int RunApplyCommand(const Arguments& arguments) {
    if (arguments.size() != 2) return UsageError(kUsage);
    const std::wstring game = WideFromUtf8(arguments[0]);
    const std::wstring patches = WideFromUtf8(arguments[1]);
    if (!IsDirectoryPath(game)) return Failure(L"Game folder not found: " + game);
    try {
        // The same order ApplyPatches uses, to name each patch as it starts.
        const std::vector<std::wstring> order =
            IsDirectoryPath(patches) ? ListPatchFiles(patches) : std::vector<std::wstring>{};
        size_t started = 0;
        PatchProgress progress;
        progress.setStatus = [&](const std::wstring&) {
            if (started < order.size()) std::printf("applying %s\n", NameOf(order[started]).c_str());
            ++started;
            std::fflush(stdout);
        };
        std::wstring error;
        if (!ApplyPatches(game, patches, error, progress)) return Failure(error);
        std::printf("%zu patch%s applied\n", order.size(), order.size() == 1 ? "" : "es");
        return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
    } catch (const std::exception& failure) {
        return Failure(WideFromUtf8(failure.what()));
    }
}
