// Test helpers: a temporary folder with real files.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tav::testing {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    // create_directory refuses a name taken, so a folder made is this test's alone (the same
    // on POSIX and on Windows, which has no mkdtemp).
    TempDir() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                base / ("tavrinth-" + std::to_string(random() % 1000000000));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, error);
                path_ = candidate;
            }
        }
        if (path_.empty()) {
            ADD_FAILURE() << "no temporary folder could be made";
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // The folder with the system's separator, as a settings prefix (File's names start with it).
    std::string Prefix() const { return (path_ / "").string(); }
    std::string File(std::string_view name) const { return (path_ / name).string(); }

    void Write(std::string_view name, std::string_view bytes) const {
        std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Read(std::string_view name) const {
        std::ifstream in(File(name), std::ios::binary);
        std::string bytes;
        char chunk[4096];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        }
        return bytes;
    }
    bool Exists(std::string_view name) const { return std::filesystem::exists(File(name)); }

  private:
    std::filesystem::path path_;
};

}  // namespace tav::testing
