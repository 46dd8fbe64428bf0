// The backend tests' main: GoogleTest's, ending the process at once once the results are
// written. Under Wine the ordinary end of a process that started and ended other programs'
// windows could wait for a minute in the libraries' detach (seen on fresh prefixes); nothing of
// the tests is left to do by then.
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
