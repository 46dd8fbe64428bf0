// The settings folder the tests that run the real program start it with, as its run command
// seeds one: no start-up programs and a wallpaper line per screen, "(None)" unless named.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tav::test {

inline void SeedSettings(const std::string& folder, const std::vector<std::string>& backdrops =
                                                        std::vector<std::string>(9, "(None)")) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/progl1.dat", std::ios::binary);
    std::ofstream backdrop(folder + "/backdrop.dat", std::ios::binary);
    for (const std::string& line : backdrops) {
        backdrop << line << "\r\n";
    }
}

}  // namespace tav::test
