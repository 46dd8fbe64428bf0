// The settings files on Windows: names reach the system in UTF-16, a replacement keeps the old
// file's attributes and lets a reader that holds the old file finish it, and read-only files
// and devices are treated as on POSIX.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "settings/settingsfile.h"
#include "settingstestutil.h"

namespace tav {
namespace {

using testing::TempDir;
using Strings = std::vector<std::string>;

std::set<std::wstring> NamesIn(const std::filesystem::path& folder) {
    std::set<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().wstring());
    }
    return names;
}

std::wstring WideFile(const TempDir& dir, const wchar_t* name) {
    return std::filesystem::path(dir.File("")).wstring() + name;
}

TEST(SaveToFileWin32, UnicodeNamesAreTheFilesOwn) {
    TempDir dir;
    const struct {
        const char* utf8;
        const wchar_t* utf16;
    } cases[] = {
        {"j\xc3\xbcrgen.dat", L"j\u00fcrgen.dat"},
        {"\xe5\xa3\x81\xe7\xba\xb8.dat", L"\u58c1\u7eb8.dat"},
        {"\xf0\x9f\x96\xbc.dat", L"\U0001F5BC.dat"},  // outside the BMP: a surrogate pair
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        SaveToFile(TextList({"line"}), dir.Prefix() + c.utf8);
        EXPECT_NE(::GetFileAttributesW(WideFile(dir, c.utf16).c_str()), INVALID_FILE_ATTRIBUTES);
        TextList loaded;
        LoadFromFile(loaded, dir.Prefix() + c.utf8);
        EXPECT_EQ(loaded.ToVector(), Strings{"line"});
    }
    EXPECT_EQ(NamesIn(dir.File("")).size(), std::size(cases));  // nothing else left behind
}

TEST(SaveToFileWin32, BytesThatAreNoUtf8NameNoFile) {
    TempDir dir;
    // Built by hand: a std::filesystem::path would take the bytes in the ANSI code page.
    const std::string path = dir.Prefix() + "bad\xff.dat";
    EXPECT_THROW(SaveToFile(TextList({"x"}), path), FileError);
    TextList list({"kept"});
    EXPECT_THROW(LoadFromFile(list, path), FileError);
    EXPECT_EQ(list.ToVector(), Strings{"kept"});
    EXPECT_TRUE(NamesIn(dir.File("")).empty());
}

TEST(SaveToFileWin32, ReplacementKeepsAttributesAndTheOpenReadersFile) {
    TempDir dir;
    dir.Write("progl1.dat", "old\r\n");
    const std::wstring wide = WideFile(dir, L"progl1.dat");
    ASSERT_NE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN), 0);

    // A reader that shares the file for deletion, as the settings reader itself does.
    const HANDLE reader = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    SaveToFile(TextList({"new line"}), dir.File("progl1.dat"));
    char buffer[16] = {};
    DWORD got = 0;
    EXPECT_NE(::ReadFile(reader, buffer, sizeof buffer, &got, nullptr), 0);
    EXPECT_EQ(std::string(buffer, got), "old\r\n");
    ::CloseHandle(reader);

    EXPECT_EQ(dir.Read("progl1.dat"), "new line\r\n");
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(NamesIn(dir.File("")), std::set<std::wstring>{L"progl1.dat"});
}

TEST(SaveToFileWin32, ReadOnlyFileAndDevices) {
    TempDir dir;
    dir.Write("scrsve.dat", "old\r\n");
    const std::wstring wide = WideFile(dir, L"scrsve.dat");
    ASSERT_NE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY), 0);
    try {
        SaveToFile(TextList({"x"}), dir.File("scrsve.dat"));
        FAIL() << "a read-only file was replaced";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir.File("scrsve.dat"));
    }
    EXPECT_EQ(dir.Read("scrsve.dat"), "old\r\n");
    EXPECT_EQ(NamesIn(dir.File("")), std::set<std::wstring>{L"scrsve.dat"});
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);

    // NUL takes the bytes where it is: no file beside it is made or renamed over it.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.File(""));
    EXPECT_NO_THROW(SaveToFile(TextList({"x"}), "NUL"));
    std::filesystem::current_path(before);
    EXPECT_EQ(NamesIn(dir.File("")), std::set<std::wstring>{L"scrsve.dat"});
}

}  // namespace
}  // namespace tav
