// ryn_patch_tool: archive, codec and patch package tools for the people who publish
// client patches. Runs natively and as a Windows console program.
#include <exception>
#include <string>

#include "common/Text.h"
#include "tools/patch_tool/Commands.h"

namespace {

const char kUsage[] =
    "usage: ryn_patch_tool GROUP COMMAND ...\n"
    "  archive list ARCHIVE.hed\n"
    "  archive extract ARCHIVE.hed NAME OUT\n"
    "  archive create ARCHIVE.hed [--pack] [--force] NAME=FILE ...\n"
    "  archive replace ARCHIVE.hed NAME=FILE ...\n"
    "  codec pack IN OUT\n"
    "  codec unpack IN OUT LENGTH\n"
    "  npatch create OUT.npatch ARCHIVE_PATH NAME=FILE ...\n"
    "  npatch list FILE.npatch\n"
    "  cab create OUT.cab ARCHIVE_PATH NAME=FILE ...\n"
    "  cab list FILE.cab\n"
    "  apply [--dry-run] GAME_FOLDER PATCH_FOLDER\n"
    "  publish OLD_GAME NEW_GAME SERVER_DIR VERSION\n"
    "  verify GAME_FOLDER [--against SERVER_DIR/VERSION]\n"
    "  verify SERVER_DIR/VERSION\n"
    "  install [--dry-run] GAME_FOLDER SERVER_DIR/VERSION\n"
    "  --help, GROUP --help, --version\n";

// The runner receives only the arguments that follow the group word.
struct Group {
    const char* name;
    int (*run)(const Arguments&);
};

// The groups are searched in this order, and the first name that equals the word wins.
const Group kGroups[] = {
    {"archive", RunArchiveCommand}, {"codec", RunCodecCommand}, {"npatch", RunNpatchCommand},
    {"cab", RunCabCommand},         {"apply", RunApplyCommand},  {"publish", RunPublishCommand},
    {"verify", RunVerifyCommand},   {"install", RunInstallCommand},
};

// Arguments arrive as UTF-8 in both builds.
int Run(const Arguments& arguments) {
    // Running with no arguments prints the usage to standard error and exits with 2.
    if (arguments.empty()) return UsageError(kUsage);
    if (IsHelpArgument(arguments[0])) return PrintHelp(kUsage);
    // RYN_TOOL_VERSION is pasted next to the literals, so it must expand to a string literal.
    if (arguments[0] == "--version") return WriteStandardOutput("ryn_patch_tool " RYN_TOOL_VERSION "\n");
    for (const Group& group : kGroups) {
        // The group word is dropped, so "verify GAME" hands RunVerifyCommand just {"GAME"}.
        if (arguments[0] == group.name) return group.run(Arguments(arguments.begin() + 1, arguments.end()));
    }
    // An unknown group prints the message and the usage to standard error and exits with 2.
    return UsageError("unknown command group \"" + arguments[0] + "\"", kUsage);
}

// Whatever a command did not expect ends as a message and exit code 1, never as an abort.
int RunCaught(const Arguments& arguments) {
    try {
        return Run(arguments);
    } catch (const std::exception& failure) {
        return Failure(L"Unexpected failure: " + WideFromUtf8(failure.what()));
    } catch (...) {
        // This catches throws that are not std::exception, which carry no text to show.
        return Failure(L"Unexpected failure.");
    }
}

}  // namespace

bool IsHelpArgument(const std::string& argument) { return argument == "--help" || argument == "-h"; }

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    Arguments arguments;
    // The UTF-16 arguments are converted to UTF-8, so commands compare and print the same text as
    // in the native build. argv[0] is skipped.
    for (int i = 1; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i]));
    return RunCaught(arguments);
}
#else
// The argv bytes are taken as they are, after the program name.
int main(int argc, char** argv) { return RunCaught(Arguments(argv + 1, argv + argc)); }
#endif
