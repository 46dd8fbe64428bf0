// win32_testclient.exe: the other program of the backend tests. Each argument makes one
// top-level window, "left,top,width,height,flags,title", flags a string of:
//   o  owned by the window made before it     t  a tool window
//   h  never shown                            m  shown, then minimized by its user
//   -  none of them
// It runs until every window it made is closed, or it is ended.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

int open = 0;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY && --open == 0) {
        ::PostQuitMessage(0);
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"TavrinthTestClient";
    ::RegisterClassW(&windowClass);

    HWND previous = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::wstring spec = argv[i];
        std::vector<std::wstring> fields;
        std::size_t start = 0;
        for (int f = 0; f < 5; ++f) {
            const std::size_t comma = spec.find(L',', start);
            fields.push_back(spec.substr(start, comma - start));
            start = comma == std::wstring::npos ? spec.size() : comma + 1;
        }
        const std::wstring title = spec.substr(start);
        const std::wstring& flags = fields[4];
        auto flag = [&flags](wchar_t c) { return flags.find(c) != std::wstring::npos; };
        const DWORD exStyle = flag(L't') ? WS_EX_TOOLWINDOW : 0;
        const HWND window = ::CreateWindowExW(
            exStyle, windowClass.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
            std::stoi(fields[0]), std::stoi(fields[1]), std::stoi(fields[2]), std::stoi(fields[3]),
            flag(L'o') ? previous : nullptr, nullptr, windowClass.hInstance, nullptr);
        if (window == nullptr) {
            return 1;
        }
        ++open;
        if (!flag(L'h')) {
            // The first window takes the show state the starter asked for, as a program's
            // main window does.
            ::ShowWindow(window, open == 1 ? showCommand : SW_SHOWNOACTIVATE);
        }
        if (flag(L'm')) {
            ::ShowWindow(window, SW_SHOWMINNOACTIVE);
        }
        previous = window;
    }
    ::LocalFree(argv);
    if (open == 0) {
        return 0;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
