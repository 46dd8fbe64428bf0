// The settings files on Windows: paths go to the system in UTF-16; a save writes a new file
// beside the old one, flushes it to the disk and puts it in the old one's place with
// ReplaceFileW (which keeps the old file's attributes and security), or MoveFileExW where there
// is no old file or ReplaceFileW refuses.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <utility>

#include "engine/errors.h"
#include "settings/atomicfile.h"
#include "settings/linereader.h"

namespace tav {
namespace {

// The UTF-16 form of a UTF-8 path in wide; false for bytes that are no UTF-8, which name no
// file the user could have meant.
bool Wide(const std::string& utf8, std::wstring& wide) {
    wide.clear();
    if (utf8.empty()) {
        return true;
    }
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    if (size <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(size));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                 static_cast<int>(utf8.size()), wide.data(), size) == size;
}

// Closes the handle when the load or save ends, however it ends.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (Valid()) {
            ::CloseHandle(handle_);
        }
    }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const { return handle_; }
    bool Close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) != 0;
    }

  private:
    HANDLE handle_;
};

// Hands all of data to the file; false when the system takes fewer bytes than handed.
bool WriteAll(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (::WriteFile(file, data, chunk, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Creates an empty file in the folder of target under a name no other file has; its name goes
// to name. INVALID_HANDLE_VALUE when it cannot (GetLastError tells why).
HANDLE CreateTemporaryBeside(const std::wstring& target, std::wstring& name) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder;
        name += L".";
        name += base;
        name += L".";
        name += std::to_wstring(::GetCurrentProcessId());
        name += L".";
        name += std::to_wstring(++counter);
        name += L".new";
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Removes the temporary file when the save fails, however it fails.
class TemporaryName {
  public:
    explicit TemporaryName(std::wstring name) : name_(std::move(name)) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (!name_.empty()) {
            ::DeleteFileW(name_.c_str());
        }
    }
    void Release() { name_.clear(); }

  private:
    std::wstring name_;
};

// The old way for what cannot be replaced (a device such as NUL): truncate, then write.
void WriteInPlace(const std::string& buffer, const std::wstring& target, const std::string& path) {
    FileHandle file(::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        throw FileError::CannotCreate(path);
    }
    ::SetEndOfFile(file.Get());
    if (!WriteAll(file.Get(), buffer.data(), buffer.size()) || !file.Close()) {
        throw FileError::WriteError();
    }
}

// Whether the name is one of a device rather than a file on a disk.
bool IsDevice(const std::wstring& target) {
    FileHandle file(::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() && ::GetFileType(file.Get()) != FILE_TYPE_DISK;
}

}  // namespace

void ReadFileLines(Lines& list, const std::string& path) {
    std::wstring wide;
    if (!Wide(path, wide) || wide.empty()) {
        throw FileError::CannotOpen(path);
    }
    // Other programs may read, write or replace the file meanwhile, as on POSIX. A folder does
    // not open without backup semantics: it is as unreadable as a missing file.
    FileHandle file(::CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        throw FileError::CannotOpen(path);
    }
    list.Clear();
    const HANDLE handle = file.Get();
    ReadLines(
        [handle](char* buffer, std::size_t size) -> std::size_t {
            const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
            DWORD got = 0;
            if (::ReadFile(handle, buffer, want, &got, nullptr) == 0) {
                if (::GetLastError() == ERROR_BROKEN_PIPE) {
                    return 0;  // the writer of a pipe has gone: the end of the lines
                }
                throw FileError("Stream read error");
            }
            return got;
        },
        list);
}

void ReplaceFileBytes(const std::string& buffer, const std::string& path) {
    std::wstring target;
    if (!Wide(path, target) || target.empty()) {
        throw FileError::CannotCreate(path);
    }
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw FileError::CannotCreate(path);
    }
    // A read-only file stays refused, though its folder would let it be replaced.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw FileError::CannotCreate(path);
    }
    if (IsDevice(target)) {
        WriteInPlace(buffer, target, path);
        return;
    }

    std::wstring temporary;
    FileHandle file(CreateTemporaryBeside(target, temporary));
    if (!file.Valid()) {
        if (exists && ::GetLastError() == ERROR_ACCESS_DENIED) {
            // A folder that takes no new file but holds a writable one: that file can only be
            // written where it is.
            WriteInPlace(buffer, target, path);
            return;
        }
        throw FileError::CannotCreate(path);
    }
    TemporaryName cleanup(temporary);
    if (exists) {
        // The new file wears the old one's attributes (hidden, system, archive) whichever way
        // it takes the name: not every ReplaceFileW carries them over.
        ::SetFileAttributesW(
            temporary.c_str(),
            attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    }
    if (!WriteAll(file.Get(), buffer.data(), buffer.size()) ||
        ::FlushFileBuffers(file.Get()) == 0 || !file.Close()) {
        throw FileError::WriteError();
    }
    // ReplaceFileW keeps the old file's attributes and security; it needs an old file, and a
    // file system that supports it. MoveFileExW, written through, does the rest.
    const bool replaced =
        exists && ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    if (!replaced && ::MoveFileExW(temporary.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        throw FileError::CannotCreate(path);
    }
    cleanup.Release();
}

}  // namespace tav
