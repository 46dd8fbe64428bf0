// Test helper: a real file system of a few pages that a test can fill to the last byte, so that
// writes fail the way they do on a full disk. A tmpfs mounted in the test process's own mount
// namespace: it is seen by no other process and goes away with the test, even one that crashes.
#pragma once

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tav::testing {

class SmallFileSystem {
  public:
    // size as tmpfs takes it ("64k"). Needs the right to mount (root); Problem() says why not.
    explicit SmallFileSystem(const char* size = "64k") {
        static const bool ownNamespace =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!ownNamespace) {
            problem_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavrinth-fullfs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            problem_ = "mkdtemp failed";
            return;
        }
        path_ = pattern;
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("tavrinth-test", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            problem_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    ~SmallFileSystem() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
        if (!path_.empty()) {
            ::rmdir(path_.c_str());
        }
    }

    bool Ready() const { return mounted_; }
    const std::string& Problem() const { return problem_; }
    const std::string& Path() const { return path_; }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Takes every free block with one file; true when the file system then refuses a byte.
    bool Fill() const {
        std::ofstream filler(File("filler"), std::ios::binary);
        const std::string chunk(512, 'f');
        while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
            filler.flush();
        }
        filler.close();
        std::ofstream probe(File("probe"), std::ios::binary);
        probe << 'p';
        probe.flush();
        const bool refused = !probe;
        probe.close();
        std::filesystem::remove(File("probe"));
        return refused;
    }
    // Frees the space Fill() took.
    void Empty() const { std::filesystem::remove(File("filler")); }

  private:
    std::string path_;
    std::string problem_;
    bool mounted_ = false;
};

}  // namespace tav::testing
