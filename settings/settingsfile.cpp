// Reading and writing the settings files, and where they live.
#include "settings/settingsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "engine/errors.h"
#include "settings/linereader.h"

namespace tav {
namespace {

bool StartsWithDriveLetter(std::string_view dir) {
    return dir.size() >= 2 && std::isalpha(static_cast<unsigned char>(dir[0])) != 0 &&
           dir[1] == ':';
}

// Closes the descriptor when the load or save ends, however it ends.
class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }
    // Closes now and reports whether the system accepted the close (a delayed write error on
    // some file systems only shows here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Hands all of data to the file; false when the system takes fewer bytes than handed.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string SettingsPrefix(std::string_view windowsDirectory) {
    std::string prefix(windowsDirectory);
    if (prefix.empty()) {
        return prefix;  // no directory: the names alone, relative to the working folder
    }
    const bool drive = StartsWithDriveLetter(prefix);
    const char last = prefix.back();
    if (last == '/' || (drive && last == '\\')) {
        return prefix;  // a root directory comes with its separator
    }
    prefix += drive ? '\\' : '/';
    return prefix;
}

std::string SettingsPrefix(WindowSystem& ws) {
    // The directory is taken whole: a path cut at 255 bytes would name another folder.
    return SettingsPrefix(ws.GetWindowsDirectory());
}

std::string SettingsPath(std::string_view prefix, std::string_view name) {
    std::string path(prefix);
    path += name;
    return path;
}

void LoadFromFile(Lines& list, const std::string& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // A folder opens on POSIX but holds no lines; it is as unreadable as a missing file.
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        throw FileError::CannotOpen(path);
    }
    list.Clear();
    const int fd = file.Get();
    ReadLines(
        [fd](char* buffer, std::size_t size) -> std::size_t {
            for (;;) {
                const ssize_t n = ::read(fd, buffer, size);
                if (n >= 0) {
                    return static_cast<std::size_t>(n);
                }
                if (errno != EINTR) {
                    throw FileError("Stream read error");
                }
            }
        },
        list);
}

void SaveToFile(const Lines& list, const std::string& path) {
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.Get() < 0) {
        throw FileError::CannotCreate(path);
    }
    std::string buffer;
    for (int i = 0; i < list.Count(); ++i) {
        buffer += list.Get(i);
        buffer += "\r\n";
    }
    if (!WriteAll(file.Get(), buffer.data(), buffer.size()) || !file.Close()) {
        throw FileError::WriteError();
    }
}

}  // namespace tav
