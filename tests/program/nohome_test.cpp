// The real program started with an empty environment: without HOME the password database's
// entry for the user names the settings folder, and a user without an entry is refused.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace tav::test {
namespace {

// The exit status of the child when execve fails: the binary is out of the user's reach.
constexpr int kCannotExecute = 98;

// Runs `binary` with an empty environment (no HOME, no XDG_CONFIG_HOME, no DISPLAY), as user
// `uid` when it is not -1; returns its exit status and what it wrote on stderr.
std::pair<int, std::string> RunWithoutEnvironment(const std::string& binary, uid_t uid) {
    int err[2];
    if (pipe(err) != 0) {
        return {-1, "pipe"};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        if (uid != static_cast<uid_t>(-1) &&
            (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
            _exit(99);
        }
        char* const argv[] = {const_cast<char*>(binary.c_str()), nullptr};
        char* const envp[] = {nullptr};
        execve(binary.c_str(), argv, envp);
        _exit(kCannotExecute);
    }
    close(err[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// A copy of the program in a fresh folder of the temporary directory that every user may enter:
// the build tree can lie where only its owner gets in (a clone in root's home folder, 0700).
class ReachableCopy {
  public:
    ReachableCopy() {
        namespace fs = std::filesystem;
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "tavrinth-start-XXXXXX").string();
        if (ec || mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder_ = pattern;
        const fs::perms open = fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec;
        fs::permissions(folder_, open, ec);
        const fs::path copy = folder_ / "tavrinth";
        if (!ec && fs::copy_file(TAVRINTH_BINARY, copy, ec)) {
            fs::permissions(copy, open, ec);
            if (!ec) {
                path_ = copy.string();
            }
        }
    }
    ~ReachableCopy() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;

    // Empty when the copy could not be made.
    const std::string& Path() const { return path_; }

  private:
    std::filesystem::path folder_;
    std::string path_;
};

TEST(ProgramStart, WithoutHomeTheUsersEntryDecidesAndWithoutOneItRefuses) {
    // A user with an entry in the password database gets past the settings folder and meets
    // the missing display; one without an entry is stopped before it.
    struct StartCase {
        bool asUserWithoutEntry;
        const char* firstLine;
    };
    const StartCase cases[] = {
        {false, "tavrinth: cannot open the X display \"\"\n"},
        {true,
         "tavrinth: no folder for the settings: HOME is not set and the password database has no "
         "home folder for this user\n"},
    };
    for (const StartCase& c : cases) {
        uid_t uid = static_cast<uid_t>(-1);
        std::string binary = TAVRINTH_BINARY;
        std::unique_ptr<ReachableCopy> copy;
        if (c.asUserWithoutEntry) {
            // Only root can become a user the password database does not know.
            uid = 54321;
            if (geteuid() != 0 || getpwuid(uid) != nullptr) {
                std::printf("skipped: running as a user without a password entry needs root\n");
                continue;
            }
            copy = std::make_unique<ReachableCopy>();
            ASSERT_FALSE(copy->Path().empty())
                << "no copy of " << TAVRINTH_BINARY << " in the temporary directory";
            binary = copy->Path();
        } else if (getpwuid(geteuid()) == nullptr) {
            continue;  // this user has no entry either
        }
        const auto [code, text] = RunWithoutEnvironment(binary, uid);
        if (code == kCannotExecute && uid != static_cast<uid_t>(-1)) {
            GTEST_SKIP() << "user " << uid << " cannot execute " << binary
                         << " (is the temporary directory mounted noexec, or out of its reach?)";
        }
        EXPECT_EQ(code, 1) << text;
        EXPECT_EQ(text, c.firstLine);
    }
}

}  // namespace
}  // namespace tav::test
