#pragma once
// What publish checks before it compares anything: that the folders play the roles their
// places in the command give them, and that the version is the one the launcher asks for
// next, so that a swapped or rotated command line or a gap in the versions is refused
// instead of served.
#include <cstdint>
#include <string>
#include <vector>

struct PublishFolders {
    std::wstring oldGame;
    std::wstring newGame;
    std::wstring server;
    int32_t version = 0;
};

// False with the message when the folders are not two client folders and a server folder
// apart from them, or when their "ryn.ver" files and the server's versions do not make
// VERSION the next version. Warnings (a lone archive half in OLD_GAME) are added.
bool CheckPublishFolders(const PublishFolders& folders, const std::vector<std::wstring>& oldFiles,
                         const std::vector<std::wstring>& newFiles, std::wstring& problem,
                         std::vector<std::wstring>& warnings);
