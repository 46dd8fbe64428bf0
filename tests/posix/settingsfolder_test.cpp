// The settings folder from the environment's values and the password database, without a
// display.
#include "engine/posix/settingsfolder.h"

#include <gtest/gtest.h>

namespace tav::test {
namespace {

struct FolderCase {
    const char* xdgConfigHome;  // nullptr: unset
    const char* home;
    const char* passwordHome;  // nullptr: no entry in the password database
    const char* folder;        // nullptr: no folder, the program refuses to start
};

TEST(SettingsFolder, FromTheEnvironment) {
    const FolderCase cases[] = {
        {"/x/cfg", "/home/u", "/home/pw", "/x/cfg/tavrinth"},
        {"/x/cfg/", "/home/u", nullptr, "/x/cfg/tavrinth"},
        {"/x/cfg//", nullptr, nullptr, "/x/cfg/tavrinth"},
        // A relative or empty XDG_CONFIG_HOME is ignored.
        {"relative", "/home/u", "/home/pw", "/home/u/.config/tavrinth"},
        {"", "/home/u", nullptr, "/home/u/.config/tavrinth"},
        {nullptr, "/home/u", "/home/pw", "/home/u/.config/tavrinth"},
        {nullptr, "/home/u//", nullptr, "/home/u/.config/tavrinth"},
        {nullptr, "/", nullptr, "/.config/tavrinth"},
        {nullptr, "//", nullptr, "/.config/tavrinth"},
        {nullptr, "/home/with space", nullptr, "/home/with space/.config/tavrinth"},
        // Without HOME the user's entry in the password database names the home folder.
        {nullptr, nullptr, "/home/pw", "/home/pw/.config/tavrinth"},
        {nullptr, "", "/home/pw/", "/home/pw/.config/tavrinth"},
        {"relative", nullptr, "/home/pw", "/home/pw/.config/tavrinth"},
        {nullptr, nullptr, "/", "/.config/tavrinth"},
        // Without any of them there is no folder of this user's, and never a shared one.
        {nullptr, nullptr, nullptr, nullptr},
        {nullptr, "", "", nullptr},
        {"relative", nullptr, nullptr, nullptr},
    };
    for (const FolderCase& c : cases) {
        const std::optional<std::string> expected =
            c.folder != nullptr ? std::optional<std::string>(c.folder) : std::nullopt;
        EXPECT_EQ(SettingsFolder(c.xdgConfigHome, c.home, c.passwordHome), expected)
            << "XDG_CONFIG_HOME=" << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)")
            << " HOME=" << (c.home ? c.home : "(unset)")
            << " entry's home=" << (c.passwordHome ? c.passwordHome : "(none)");
    }
}

}  // namespace
}  // namespace tav::test
