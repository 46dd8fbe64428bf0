// The settings folder from the environment's values, without a display.
#include "engine/winsys/xcb/settingsfolder.h"

#include <gtest/gtest.h>

namespace tav::test {
namespace {

// Feeds a table of XDG_CONFIG_HOME and HOME values straight to SettingsFolder and compares the
// path it returns, so neither the process environment nor the disk is touched by the test itself.
struct FolderCase {
    const char* xdgConfigHome;  // nullptr: unset
    const char* home;
    const char* folder;
};

TEST(SettingsFolder, FromTheEnvironment) {
    // The rows run down the order of fallback: an absolute XDG_CONFIG_HOME, then HOME with
    // .config, then /tmp. Trailing slashes collapse, so a HOME of "//" gives "/.config/tavrinth".
    const FolderCase cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/tavrinth"},
        {"/x/cfg/", "/home/u", "/x/cfg/tavrinth"},
        {"/x/cfg//", nullptr, "/x/cfg/tavrinth"},
        // A relative or empty XDG_CONFIG_HOME is ignored.
        {"relative", "/home/u", "/home/u/.config/tavrinth"},
        {"", "/home/u", "/home/u/.config/tavrinth"},
        {nullptr, "/home/u", "/home/u/.config/tavrinth"},
        {nullptr, "/home/u//", "/home/u/.config/tavrinth"},
        {nullptr, "/", "/.config/tavrinth"},
        {nullptr, "//", "/.config/tavrinth"},
        {nullptr, "/home/with space", "/home/with space/.config/tavrinth"},
        {nullptr, nullptr, "/tmp/tavrinth"},
        {nullptr, "", "/tmp/tavrinth"},
        {"relative", nullptr, "/tmp/tavrinth"},
    };
    for (const FolderCase& c : cases) {
        // A null pointer must not be streamed as text, hence the "(unset)".
        EXPECT_EQ(SettingsFolder(c.xdgConfigHome, c.home), c.folder)
            << "XDG_CONFIG_HOME=" << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)")
            << " HOME=" << (c.home ? c.home : "(unset)");
    }
}

}  // namespace
}  // namespace tav::test
