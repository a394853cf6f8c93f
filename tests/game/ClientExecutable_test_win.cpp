#include <gtest/gtest.h>

#include "launcher/game/ClientExecutable_win.h"
#include "tests/game/GameTestSupport_win.h"

namespace {

const std::wstring kUnsupported =
    L"Unsupported ryn.exe. This launcher supports only the official Varkon normal and freecam clients. Restore "
    L"ryn.exe from the official client download. The game has not been started.";

std::wstring OpenFailure(int code) {
    return L"Could not read ryn.exe (Windows error " + std::to_wstring(code) +
           L"). Close any updater and check that the client is installed beside this launcher.";
}

std::string HashOf(const std::wstring& path) {
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string digest = "prefix:";
    if (!file || !HashFileSha256Hex(file.get(), digest)) return "<failed>";
    return digest;
}

TEST(ClientExecutable, HashesKnownFiles) {
    TempFolder folder;
    std::string pattern(131072, '\0');  // two whole chunks: the last read returns 0 bytes
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i % 251);
    struct Row {
        const wchar_t* name;
        std::string content;
        std::string digest;
    } rows[] = {
        {L"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {L"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {L"two-chunks", pattern, "feb1e4409d009e0ec502eaabe321f86b5197a881e9b765252ec8a75d6957596d"},
        {L"two-chunks-and-one", pattern + "a", ""},
    };
    for (const Row& row : rows) {
        folder.Write(row.name, row.content);
        std::string digest = HashOf(folder.File(row.name));
        if (!row.digest.empty()) {
            EXPECT_EQ(digest, "prefix:" + row.digest) << game_test::Narrow(row.name);
        }
    }
    EXPECT_NE(HashOf(folder.File(L"two-chunks-and-one")), HashOf(folder.File(L"two-chunks")));
    EXPECT_EQ(HashOf(folder.File(L"two-chunks-and-one")).size(), 7u + 64u);
}

TEST(ClientExecutable, HashFailsOnAnUnreadableHandle) {
    TempFolder folder;
    folder.Write(L"file", "abc");
    UniqueFileHandle writeOnly(CreateFileW(folder.File(L"file").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writeOnly);
    std::string digest;
    EXPECT_FALSE(HashFileSha256Hex(writeOnly.get(), digest));
}

TEST(ClientExecutable, MissingOrWriteOpenClientCannotBeRead) {
    TempFolder folder;
    UniqueFileHandle lock;
    std::wstring error;
    EXPECT_FALSE(VerifyClientExecutable(lock, folder.File(L"ryn.exe"), error));
    EXPECT_EQ(error, OpenFailure(2));
    EXPECT_FALSE(lock);

    folder.Write(L"ryn.exe", "client");
    UniqueFileHandle writer(CreateFileW(folder.File(L"ryn.exe").c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_FALSE(VerifyClientExecutable(lock, folder.File(L"ryn.exe"), error));
    EXPECT_EQ(error, OpenFailure(32));
    EXPECT_FALSE(lock);
}

TEST(ClientExecutable, OtherFilesAreUnsupportedAndStayLocked) {
    TempFolder folder;
    folder.Write(L"old.exe", "previous lock");
    UniqueFileHandle lock(CreateFileW(folder.File(L"old.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    for (const std::string& content : {std::string(), std::string("MZ not the client")}) {
        folder.Write(L"ryn.exe", content);
        std::wstring error;
        EXPECT_FALSE(VerifyClientExecutable(lock, folder.File(L"ryn.exe"), error));
        EXPECT_EQ(error, kUnsupported);
        EXPECT_TRUE(lock);
        lock.reset();
    }
}

TEST(ClientExecutable, LockRefusesWritingAndDeletingUntilReleased) {
    TempFolder folder;
    ASSERT_TRUE(testkit::CopyFileTo(game_test::TestClientPath(), folder.File(L"ryn.exe")));
    UniqueFileHandle lock;
    std::wstring error;
    bool accepted = VerifyClientExecutable(lock, folder.File(L"ryn.exe"), error);
#ifdef RYN_ACCEPT_TEST_CLIENT
    EXPECT_TRUE(accepted) << game_test::Narrow(error);
#else
    EXPECT_FALSE(accepted);
#endif
    ASSERT_TRUE(lock);
    const std::wstring path = folder.File(L"ryn.exe");
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 32u);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileExW(game_test::TestClientPath().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    // Readers are still welcome.
    UniqueFileHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(reader);
    reader.reset();

    lock.reset();
    UniqueFileHandle writerAfter(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(writerAfter);
}

}  // namespace
