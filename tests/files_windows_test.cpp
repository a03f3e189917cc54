// tests/files_windows_test.cpp — the Windows OS layer's promises, where they differ from the
// POSIX ones hiscore_test holds: bytes kept as they are, names exact in UTF-16, long paths, a
// save that waits out another program's hold on the table, links that count as read-only,
// locks on the lock file, leftovers swept, and the host's own files. Built for Windows only.
#include <gtest/gtest.h>

#include "platform/os/windows/win.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/os/os.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
namespace pf = platform;  // never `using`: ReadFile, WriteFile and ExitProcess are Win32's too

class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        pf::headless::Install();
        old = fs::current_path();
        dir = fs::temp_directory_path() /
              (std::string("tessarin-win-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Remove(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        Remove(dir);
    }
    // Through the long form, which reaches past MAX_PATH as the game's own calls do (the C++
    // library's remove_all does not).
    static void Remove(const fs::path& tree) { RemoveTree(L"\\\\?\\" + fs::absolute(tree).wstring()); }
    static void RemoveTree(const std::wstring& path) {
        WIN32_FIND_DATAW found;
        HANDLE list = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (list != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName, inner = path + L"\\" + name;
                if (name == L"." || name == L"..") continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(inner);
                } else {
                    SetFileAttributesW(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(inner.c_str());
                }
            } while (FindNextFileW(list, &found));
            FindClose(list);
        }
        RemoveDirectoryW(path.c_str());
    }
    fs::path dir, old;
};

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteAll(std::string_view name, const std::string& bytes) {
    pf::FileHandle h = -1;
    std::uint16_t done = 0;
    if (!pf::CreateOrTruncateFile(name, h)) return false;
    bool ok = pf::WriteFile(h, bytes.data(), static_cast<std::uint16_t>(bytes.size()), done) && done == bytes.size();
    return pf::CloseFile(h) && ok;
}

std::string ReadAll(std::string_view name) {
    pf::FileHandle h = -1;
    if (!pf::OpenFile(name, h)) return "<none>";
    char buffer[4096];
    std::uint16_t done = 0;
    pf::ReadFile(h, buffer, sizeof buffer, done);
    pf::CloseFile(h);
    return {buffer, done};
}

// A handle of another program's on `file`, as an indexer or a scanner opens it: reading, and
// sharing reading alone, so nothing may replace or delete the file while it is held.
HANDLE HoldAsReader(const fs::path& file) {
    return CreateFileW(fs::absolute(file).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// msvcrt's text mode would write 0Ah as 0D 0Ah and end a read at 1Ah; the game's handles keep
// every byte, as DOS's do.
TEST_F(WindowsFiles, EveryByteIsKeptAsItIs) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    bytes += "\n\r\n\x1a\n";
    ASSERT_TRUE(WriteAll("bytes.dat", bytes));
    EXPECT_EQ(Read(dir / "bytes.dat"), bytes);
    EXPECT_EQ(ReadAll("BYTES.DAT"), bytes);  // and the name is matched without case, as on DOS
}

// A name goes between UTF-8 and UTF-16 exactly: what the game names is what Windows shows, and
// bytes that are no UTF-8 name no file at all rather than some other one.
TEST_F(WindowsFiles, NamesAreExactOrRefused) {
    const std::string name = "\xd1\x81\xd1\x87\xd1\x91\xd1\x82.dat";  // счёт.dat
    ASSERT_TRUE(WriteAll(name, "x"));
    EXPECT_TRUE(fs::exists(dir / fs::path(L"\u0441\u0447\u0451\u0442.dat")));
    for (const char* bad : {"\xff.dat", "a\xc3.dat", "\xed\xa0\x80.dat"}) {  // stray, cut short, a surrogate
        pf::FileHandle h = -1;
        EXPECT_FALSE(pf::CreateOrTruncateFile(bad, h)) << bad;
        EXPECT_EQ(pf::GetExtendedError(), pf::kErrorPathNotFound) << bad;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Far past MAX_PATH (260), every call of a save works: the names go to Windows whole, as \\?\.
TEST_F(WindowsFiles, PathsOfAnyLengthWork) {
    std::string deep;
    fs::path where = dir;
    for (int i = 0; i < 12; ++i) {
        std::string part(30, static_cast<char>('a' + i));
        deep += part + "\\";
        where /= part;
    }
    std::wstring made = L"\\\\?\\" + fs::absolute(dir).wstring();
    for (fs::path p = fs::path(deep); const auto& part : p) {
        if (part.empty()) continue;
        made += L"\\" + part.wstring();
        ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(fs::absolute(where).wstring().size(), 360u);
    pf::FileHandle h = -1;
    std::string temp;
    std::uint16_t done = 0;
    ASSERT_TRUE(WriteAll(deep + "hiscore.dat", "old"));
    ASSERT_TRUE(pf::CreateUniqueFile(deep, temp, h));
    ASSERT_TRUE(pf::WriteFile(h, "new", 3, done));
    ASSERT_TRUE(pf::CommitFile(h));
    ASSERT_TRUE(pf::CloseFile(h));
    ASSERT_TRUE(pf::RenameFile(temp, deep + "hiscore.dat"));
    EXPECT_EQ(ReadAll(deep + "hiscore.dat"), "new");
    std::uint16_t attributes = 0;
    ASSERT_TRUE(pf::GetAttributes(deep + "hiscore.dat", attributes));
    EXPECT_EQ(attributes, pf::kAttrArchive);
}

// Another program reading the table, sharing no deletion, holds up the save's swap only as long
// as it holds the file: the swap is tried again until it lets go. Our own reader never blocks it.
TEST_F(WindowsFiles, TheSaveWaitsOutAnotherProgramsHold) {
    ASSERT_TRUE(WriteAll("hiscore.dat", "old"));
    pf::FileHandle ours = -1;
    ASSERT_TRUE(pf::OpenFile("hiscore.dat", ours));  // the save reads the table it replaces
    HANDLE theirs = HoldAsReader(dir / "hiscore.dat");
    ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteAll("~SAVE000.TMP", "new"));
    std::atomic<bool> released{false};
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;
        CloseHandle(theirs);
    });
    bool swapped = pf::RenameFile("~SAVE000.TMP", "hiscore.dat");
    bool afterRelease = released;
    letGo.join();
    ASSERT_TRUE(swapped) << pf::LastErrorText();
    EXPECT_TRUE(afterRelease);
    EXPECT_EQ(Read(dir / "hiscore.dat"), "new");
    EXPECT_FALSE(fs::exists(dir / "~SAVE000.TMP"));
    pf::CloseFile(ours);
}

// A hold that outlasts the save's 5 s fails it with the host's word, and both files stay whole.
TEST_F(WindowsFiles, AHoldLongerThanTheSaveFailsItAndLosesNothing) {
    ASSERT_TRUE(WriteAll("hiscore.dat", "old"));
    ASSERT_TRUE(WriteAll("~SAVE000.TMP", "new"));
    HANDLE theirs = HoldAsReader(dir / "hiscore.dat");
    ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(pf::RenameFile("~SAVE000.TMP", "hiscore.dat"));
    EXPECT_EQ(pf::GetExtendedError(), pf::kErrorAccessDenied);
    EXPECT_FALSE(pf::LastErrorText().empty());
    CloseHandle(theirs);
    EXPECT_EQ(Read(dir / "hiscore.dat"), "old");
    EXPECT_EQ(Read(dir / "~SAVE000.TMP"), "new");
}

// A table marked read-only is said so; a save then leaves it alone (faulty_files_e2e_test).
TEST_F(WindowsFiles, AReadOnlyMarkIsReadOnly) {
    ASSERT_TRUE(WriteAll("hiscore.dat", "old"));
    ASSERT_TRUE(SetFileAttributesW((dir / "hiscore.dat").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    std::uint16_t attributes = 0;
    ASSERT_TRUE(pf::GetAttributes("hiscore.dat", attributes));
    EXPECT_EQ(attributes, pf::kAttrArchive | pf::kAttrReadOnly);
    SetFileAttributesW((dir / "hiscore.dat").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(pf::GetAttributes("hiscore.dat", attributes));
    EXPECT_EQ(attributes, pf::kAttrArchive);
}

// The player's own symbolic link is the file it leads to; nothing is ever created or opened to
// write through a link.
TEST_F(WindowsFiles, LinksAreFollowedOnlyWhereTheyMayBe) {
    fs::create_directory(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "hiscore.dat", std::ios::binary) << "table";
    if (!CreateSymbolicLinkW((dir / "hiscore.dat").wstring().c_str(),
                             (dir / "elsewhere" / "hiscore.dat").wstring().c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "this Windows makes no symbolic links for this user (developer mode is off)";
    if (!(GetFileAttributesW((dir / "hiscore.dat").wstring().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) ||
        GetFileAttributesW((dir / "hiscore.dat").wstring().c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this Windows makes symbolic links nobody sees (wine 8's)";
    std::string real;
    ASSERT_TRUE(pf::TrueName("hiscore.dat", real));
    EXPECT_TRUE(fs::equivalent(fs::path(real), dir / "elsewhere" / "hiscore.dat")) << real;
    std::uint16_t attributes = 0;
    ASSERT_TRUE(pf::GetAttributes("hiscore.dat", attributes));
    EXPECT_EQ(attributes, pf::kAttrArchive);  // the player's own link: the file it leads to
    pf::FileHandle h = -1;
    EXPECT_FALSE(pf::OpenFileToWrite("hiscore.dat", h));
    EXPECT_EQ(pf::GetExtendedError(), pf::kErrorAccessDenied);
    EXPECT_FALSE(pf::CreateNewFile("hiscore.dat", h));
    EXPECT_EQ(ReadAll("hiscore.dat"), "table");  // reading follows it, as DOS reads any file
    EXPECT_EQ(pf::FollowOwnLinks((dir / "hiscore.dat").string()).empty(), false);

    // A link that leads nowhere is read-only, and is itself.
    fs::remove(dir / "elsewhere" / "hiscore.dat");
    ASSERT_TRUE(pf::GetAttributes("hiscore.dat", attributes));
    EXPECT_EQ(attributes, pf::kAttrArchive | pf::kAttrReadOnly);
    EXPECT_EQ(pf::FollowOwnLinks((dir / "hiscore.dat").string()), "");
    ASSERT_TRUE(pf::TrueName("hiscore.dat", real));
    EXPECT_EQ(real, "hiscore.dat");

    // A lock file that is a link is replaced by a lock file of the game's; what it led to stays.
    std::ofstream(dir / "elsewhere" / "precious", std::ios::binary) << "kept";
    ASSERT_TRUE(CreateSymbolicLinkW((dir / "hiscore.lck").wstring().c_str(),
                                    (dir / "elsewhere" / "precious").wstring().c_str(),
                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    pf::FileHandle lock = -1;
    ASSERT_TRUE(pf::OpenLockFile("hiscore.lck", "hiscore.dat", lock)) << pf::LastErrorText();
    EXPECT_FALSE(GetFileAttributesW((dir / "hiscore.lck").wstring().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(Read(dir / "elsewhere" / "precious"), "kept");
    pf::CloseFile(lock);
}

// The lock file's lock is LockFileEx's: another holder keeps a save out for its retries, and
// a lock file removed and made again while it was held keeps nobody out, so the rename refuses.
TEST_F(WindowsFiles, TheLockFilesLockKeepsOtherSavesOut) {
    pf::FileHandle lock = -1;
    ASSERT_TRUE(pf::OpenLockFile("hiscore.lck", "hiscore.dat", lock));
    HANDLE other = CreateFileW((dir / "hiscore.lck").wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at));
    pf::SetSharingRetry(3, 10);
    EXPECT_FALSE(pf::LockRegion(lock, 0, 1));
    EXPECT_EQ(pf::GetExtendedError(), pf::kErrorLockViolation);
    UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &at);
    CloseHandle(other);
    ASSERT_TRUE(pf::LockRegion(lock, 0, 1)) << pf::LastErrorText();

    // Another program's doing: moved away (a deleted file keeps its name while it is open).
    ASSERT_TRUE(MoveFileW((dir / "hiscore.lck").wstring().c_str(), (dir / "old.lck").wstring().c_str()));
    ASSERT_TRUE(WriteAll("hiscore.lck", ""));
    ASSERT_TRUE(WriteAll("~SAVE000.TMP", "new"));
    EXPECT_FALSE(pf::RenameFile("~SAVE000.TMP", "hiscore.dat"));
    EXPECT_EQ(pf::GetExtendedError(), pf::kErrorLockViolation);
    EXPECT_FALSE(fs::exists(dir / "hiscore.dat"));
    ASSERT_TRUE(pf::UnlockRegion(lock, 0, 1));
    ASSERT_TRUE(pf::CloseFile(lock));
}

// A killed save's temporary, untouched for a minute and held by nobody, goes with the next
// save; a live save's, or a fresh one, stays.
TEST_F(WindowsFiles, LeftoversOfKilledSavesAreSweptAndLiveOnesKept) {
    auto age = [&](const char* name) {
        HANDLE h = CreateFileW((dir / name).wstring().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
        t.QuadPart -= 120ull * 10'000'000;  // two minutes ago
        FILETIME then{t.LowPart, t.HighPart};
        SetFileTime(h, nullptr, nullptr, &then);
        CloseHandle(h);
    };
    for (const char* name : {"~DEAD000.TMP", "~LIVE000.TMP", "~NEW0000.TMP", "~OTHER.TMP"}) WriteAll(name, "x");
    for (const char* name : {"~DEAD000.TMP", "~LIVE000.TMP", "~OTHER.TMP"}) age(name);
    HANDLE live = CreateFileW((dir / "~LIVE000.TMP").wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(live, INVALID_HANDLE_VALUE);
    pf::FileHandle h = -1;
    std::string temp;
    ASSERT_TRUE(pf::CreateUniqueFile("", temp, h));
    pf::CloseFile(h);
    CloseHandle(live);
    EXPECT_FALSE(fs::exists(dir / "~DEAD000.TMP"));
    EXPECT_TRUE(fs::exists(dir / "~LIVE000.TMP"));
    EXPECT_TRUE(fs::exists(dir / "~NEW0000.TMP"));
    EXPECT_TRUE(fs::exists(dir / "~OTHER.TMP"));  // not of the save's naming
    EXPECT_TRUE(fs::exists(dir / temp));
}

// The preferences: in %APPDATA% as the environment gives it, written whole or not at all.
TEST_F(WindowsFiles, TheHostsOwnFilesLiveInAppDataAndAreReplacedWhole) {
    const wchar_t* kept = _wgetenv(L"APPDATA");
    std::wstring before = kept ? kept : L"";
    ASSERT_EQ(_wputenv_s(L"APPDATA", fs::absolute(dir).wstring().c_str()), 0);
    EXPECT_TRUE(fs::equivalent(fs::path(pf::HostConfigHome()), dir));
    ASSERT_EQ(_wputenv_s(L"APPDATA", L"relative"), 0);  // no whole path: the known folder then
    EXPECT_FALSE(pf::HostConfigHome().empty());
    EXPECT_NE(pf::HostConfigHome(), "relative");
    _wputenv_s(L"APPDATA", before.c_str());

    std::string file = (dir / "tessarin" / "tessarin.conf").string(), text, why;
    pf::MakeHostDirectories(file);
    ASSERT_TRUE(fs::is_directory(dir / "tessarin"));
    ASSERT_TRUE(pf::ReplaceHostFile(file, "volume = 50\n", why)) << why;
    HANDLE reader = HoldAsReader(file);  // a reader that shares no deletion: the swap fails, the file stays
    EXPECT_FALSE(pf::ReplaceHostFile(file, "volume = 0\n", why));
    EXPECT_FALSE(why.empty());
    CloseHandle(reader);
    EXPECT_EQ(pf::ReadHostFile(file, 64 * 1024, text, why), pf::HostRead::kRead);
    EXPECT_EQ(text, "volume = 50\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "tessarin"), fs::directory_iterator()), 1);  // no temporary
    std::ofstream(dir / "big.conf") << std::string(64 * 1024 + 1, '#');
    EXPECT_EQ(pf::ReadHostFile((dir / "big.conf").string(), 64 * 1024, text, why), pf::HostRead::kUnreadable);
    EXPECT_EQ(why, "larger than 64 KB");
    EXPECT_EQ(pf::ReadHostFile((dir / "none.conf").string(), 64 * 1024, text, why), pf::HostRead::kMissing);
    EXPECT_EQ(pf::ReadHostFile((dir / "tessarin").string(), 64 * 1024, text, why), pf::HostRead::kUnreadable);
}
