// The settings folder from the environment's values and the password database.
#include "engine/posix/settingsfolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tav {

namespace {

// Works out the settings folder from three candidates in a fixed order, the last being the home in
// the password database. SettingsFolder judges only the strings it is given;
// ThisUsersSettingsFolder calls it with the environment's values first, and again with the result
// of PasswordHome only when those decide nothing.
void DropTrailingSlashes(std::string& path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
}

std::string ConfigUnder(const char* home) {
    std::string h = home;
    DropTrailingSlashes(h);
    // Root keeps its slash when trimmed, so it is swapped for an empty string: / gives /.config,
    // not //.config.
    return (h == "/" ? "" : h) + "/.config";
}

}  // namespace

std::optional<std::string> SettingsFolder(const char* xdgConfigHome, const char* home,
                                          const char* passwordHome) {
    std::string base;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        base = xdgConfigHome;
    } else if (home != nullptr && home[0] != '\0') {
        base = ConfigUnder(home);
    } else if (passwordHome != nullptr && passwordHome[0] != '\0') {
        base = ConfigUnder(passwordHome);
    } else {
        return std::nullopt;
    }
    DropTrailingSlashes(base);
    return base + "/tavrinth";
}

std::optional<std::string> PasswordHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit, and the buffer then starts at 1024 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 1024u);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. Doubling stops once the buffer has reached 1048576
        // bytes, so the loop ends, and a further ERANGE returns nullopt below.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr ||
            found->pw_dir[0] == '\0') {
            return std::nullopt;
        }
        // pw_dir points into buffer, which goes away on return, so the caller gets a copy.
        return std::string(found->pw_dir);
    }
}

std::optional<std::string> ThisUsersSettingsFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (auto folder = SettingsFolder(xdg, home, nullptr)) {
        return folder;
    }
    const std::optional<std::string> passwordHome = PasswordHome();
    return SettingsFolder(xdg, home, passwordHome ? passwordHome->c_str() : nullptr);
}

}  // namespace tav
