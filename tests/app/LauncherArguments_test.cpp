/*
 * Checks ParseLauncherArguments against a table of argument lists, and checks that
 * FormatLauncherArguments text, split on spaces, parses back to the values it was made from.
 */
#include "launcher/app/LauncherArguments.h"

#include <gtest/gtest.h>

namespace {

struct ArgumentsCase {
    std::vector<std::wstring> arguments;
    uint32_t restartedFrom;
    bool restored;
};

TEST(LauncherArguments, HandOverArgumentsAndEverythingElse) {
    // Only an exact, case-sensitive --restarted-from=N token counts, with N a plain decimal up to
    // 4294967295; an empty, signed, non-numeric or too-large value gives 0, and a value placed in
    // the next token is ignored.
    const ArgumentsCase cases[] = {
        {{}, 0, false},
        {{L"--restarted-from=4242"}, 4242, false},
        {{L"--restarted-from=4242", L"--restored"}, 4242, true},
        {{L"--restored"}, 0, true},
        {{L"--restarted-from=4294967295"}, 4294967295u, false},
        {{L"--restarted-from=4294967296"}, 0, false},
        {{L"--restarted-from=0"}, 0, false},
        {{L"--restarted-from="}, 0, false},
        {{L"--restarted-from=12a"}, 0, false},
        {{L"--restarted-from=-5"}, 0, false},
        {{L"--Restored", L"/restored", L"--restored=1"}, 0, false},
        {{L"game.exe", L"--restarted-from", L"17"}, 0, false},
    };
    for (const ArgumentsCase& c : cases) {
        const LauncherArguments parsed = ParseLauncherArguments(c.arguments);
        // Failure messages name the row by its first argument.
        const std::wstring shown = c.arguments.empty() ? L"(none)" : c.arguments.front();
        EXPECT_EQ(parsed.restartedFrom, c.restartedFrom) << shown.c_str();
        EXPECT_EQ(parsed.restored, c.restored) << shown.c_str();
    }
}

TEST(LauncherArguments, FormattedArgumentsReadBackTheSame) {
    for (const LauncherArguments& arguments :
         {LauncherArguments{}, LauncherArguments{77, false}, LauncherArguments{77, true}, LauncherArguments{0, true}}) {
        std::vector<std::wstring> split;
        const std::wstring text = FormatLauncherArguments(arguments);
        // Splits on each single space; an empty text gives no arguments, and two spaces in a row
        // would give an empty one.
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find(L' ', start);
            if (end == std::wstring::npos) end = text.size();
            split.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        const LauncherArguments parsed = ParseLauncherArguments(split);
        EXPECT_EQ(parsed.restartedFrom, arguments.restartedFrom) << text.c_str();
        EXPECT_EQ(parsed.restored, arguments.restored) << text.c_str();
    }
}

}  // namespace
