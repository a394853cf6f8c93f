// ryn_patch_tool: archive, codec and patch package tools for the people who publish
// client patches. Runs natively and as a Windows console program.
#include <cstdio>
#include <string>

#include "common/BinaryFile.h"
#include "common/Text.h"
#include "tools/patch_tool/Commands.h"

namespace {

const char kUsage[] =
    "usage: ryn_patch_tool GROUP COMMAND ...\n"
    "  archive list ARCHIVE.hed\n"
    "  archive extract ARCHIVE.hed NAME OUT\n"
    "  archive create ARCHIVE.hed [--pack] NAME=FILE ...\n"
    "  archive replace ARCHIVE.hed NAME=FILE ...\n"
    "  codec pack IN OUT\n"
    "  codec unpack IN OUT LENGTH\n"
    "  npatch create OUT.npatch ARCHIVE_PATH NAME=FILE ...\n"
    "  npatch list FILE.npatch\n"
    "  cab create OUT.cab ARCHIVE_PATH NAME=FILE ...\n"
    "  cab list FILE.cab\n"
    "  apply GAME_FOLDER PATCH_FOLDER\n"
    "  publish OLD_GAME NEW_GAME SERVER_DIR VERSION\n"
    "  verify GAME_FOLDER [--against SERVER_DIR/VERSION]\n";

struct Group {
    const char* name;
    int (*run)(const Arguments&);
};

const Group kGroups[] = {
    {"archive", RunArchiveCommand}, {"codec", RunCodecCommand}, {"npatch", RunNpatchCommand},
    {"cab", RunCabCommand},         {"apply", RunApplyCommand},  {"publish", RunPublishCommand},
    {"verify", RunVerifyCommand},
};

}  // namespace

int UsageError(const std::string& usage) {
    std::fprintf(stderr, "%s", usage.c_str());
    if (usage.empty() || usage.back() != '\n') std::fputc('\n', stderr);
    return kExitUsage;
}

bool ReadNamedFiles(const Arguments& arguments, size_t first, std::vector<EntrySource>& files, std::string& malformed,
                    std::wstring& error) {
    for (size_t i = first; i < arguments.size(); ++i) {
        const size_t equals = arguments[i].find('=');
        if (equals == std::string::npos) {
            malformed = arguments[i];
            return false;
        }
        EntrySource file;
        file.name = arguments[i].substr(0, equals);
        const std::wstring path = WideFromUtf8(arguments[i].substr(equals + 1));
        if (!WholeFileSource(path, file.source)) {
            error = L"Could not read " + path + L".";
            return false;
        }
        files.push_back(std::move(file));
    }
    return true;
}

int WriteStandardOutput(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

int Failure(const std::wstring& message) {
    std::fprintf(stderr, "%s\n", Utf8FromWide(message).c_str());
    return kExitFailure;
}

namespace {

// Arguments arrive as UTF-8 in both builds.
int Run(const Arguments& arguments) {
    if (arguments.empty()) return UsageError(kUsage);
    for (const Group& group : kGroups) {
        if (arguments[0] == group.name) return group.run(Arguments(arguments.begin() + 1, arguments.end()));
    }
    return UsageError(kUsage);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i]));
    return Run(arguments);
}
#else
int main(int argc, char** argv) { return Run(Arguments(argv + 1, argv + argc)); }
#endif
