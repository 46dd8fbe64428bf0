// The settings files on POSIX: open, read, and a replacement by rename after fsync.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "engine/errors.h"
#include "settings/atomicfile.h"
#include "settings/linereader.h"

namespace tav {
namespace {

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

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates an empty file in the folder of target under a name no other file has; its name goes
// to name. The mode 0666 is narrowed by the umask as for any new file. -1 when it cannot.
int CreateTemporaryBeside(const std::string& target, std::string& name) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder;
        name += '.';
        name += base;
        name += '.';
        name += std::to_string(::getpid());
        name += '.';
        name += std::to_string(++counter);
        name += ".new";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Removes the temporary file when the save fails, however it fails.
class TemporaryName {
  public:
    explicit TemporaryName(std::string name) : name_(std::move(name)) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (!name_.empty()) {
            ::unlink(name_.c_str());
        }
    }
    void Release() { name_.clear(); }

  private:
    std::string name_;
};

// The rename is an entry of the folder; syncing the folder makes it last through a power cut.
void SyncFolderOf(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The old way for what cannot be replaced: truncate, then write.
void WriteInPlace(const std::string& buffer, const std::string& target, const std::string& path) {
    FileHandle file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.Get() < 0) {
        throw FileError::CannotCreate(path);
    }
    if (!WriteAll(file.Get(), buffer.data(), buffer.size()) || !file.Close()) {
        throw FileError::WriteError();
    }
}

}  // namespace

void ReadFileLines(Lines& list, const std::string& path) {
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

void ReplaceFileBytes(const std::string& buffer, const std::string& path) {
    // A link is followed, so that a settings file kept elsewhere is replaced where it lives
    // rather than the link being swapped for a plain file.
    std::string target = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        throw FileError::CannotCreate(path);
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe cannot be replaced; it takes the bytes where it is.
        WriteInPlace(buffer, target, path);
        return;
    }
    // A file the user may not write stays refused, though its folder would let it be replaced.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        throw FileError::CannotCreate(path);
    }

    // The new contents go to a file of their own beside the old one and reach the disk before
    // they take its name: a full disk, a crash or a power cut in the middle leaves the old file
    // whole, never a file cut short.
    std::string temporary;
    FileHandle file(CreateTemporaryBeside(target, temporary));
    if (file.Get() < 0) {
        if (exists && errno == EACCES) {
            // A folder that takes no new file but holds a writable one: that file can only be
            // written where it is, as before.
            WriteInPlace(buffer, target, path);
            return;
        }
        throw FileError::CannotCreate(path);
    }
    TemporaryName cleanup(temporary);
    if (exists) {
        // The replacement keeps the old file's permissions and, where allowed, its owner.
        ::fchmod(file.Get(), info.st_mode & 07777);
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(file.Get(), info.st_uid, info.st_gid);
        }
    }
    if (!WriteAll(file.Get(), buffer.data(), buffer.size()) || ::fsync(file.Get()) != 0 ||
        !file.Close()) {
        throw FileError::WriteError();
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        throw FileError::CannotCreate(path);
    }
    cleanup.Release();
    SyncFolderOf(target);
}

}  // namespace tav
