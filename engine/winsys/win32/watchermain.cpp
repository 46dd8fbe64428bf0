// tavrinth-watch.exe: started by the program with a handle of its process, it waits for the
// program's end and puts back the windows of a switch the program did not finish.
#include "engine/winsys/win32/watcher.h"

#include <windows.h>

#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return 2;
    }
    const int status = tav::WatcherMain(argc, argv);
    ::LocalFree(argv);
    return status;
}
