// The Win32 front end in Wine's virtual desktop: tavrinth.exe started as the user starts it,
// its pager found and clicked from here, a helper program's window sent away and brought back
// exactly, and the close gathering; and the pager window in this process, for what only the
// process that owns a menu can read (its check marks) and the clock line.
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/winsys/win32/utf16.h"
#include "engine/winsys/win32/win32windowsystem.h"
#include "pager/win32/win32boxes.h"
#include "pager/win32/win32pager.h"
#include "tests/win32/win32testing.h"

namespace tav {
namespace {

using namespace tav::test;

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}
HWND Button(HWND pager, int screen) {
    return ::GetDlgItem(pager, pagerid::kScreenButton + screen);
}
// The captions of the nine buttons, "-" after a disabled one's.
std::wstring Buttons(HWND pager) {
    std::wstring shown;
    for (int screen = 1; screen <= 9; ++screen) {
        const HWND button = Button(pager, screen);
        shown +=
            (screen > 1 ? L" " : L"") + TextOf(button) + (::IsWindowEnabled(button) ? L"" : L"-");
    }
    return shown;
}

TEST(Win32Program, SwitchesAwayAndBackExactlyComesBackOnASecondStartAndCloseGathers) {
    Process client(L"\"" + BesideThisProgram(L"win32_testclient.exe") +
                   L"\" \"100,100,300,200,-,Front A\"");
    HWND front = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (front = ::FindWindowW(L"TavrinthTestClient", L"Front A")); }));
    const RECT home = RectOf(front);

    Process program(L"\"" + BesideThisProgram(L"tavrinth.exe") + L"\"");
    ASSERT_TRUE(program.Started());
    HWND pager = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (pager = ::FindWindowW(kPagerWindowClass, nullptr)); }, 20000));
    // Shown and activated: home marked, in the corner of the 1280x1024 desktop's work area.
    ASSERT_TRUE(WaitFor([&] { return Buttons(pager) == L"1 2 3 4 X 6 7 8 9"; }));
    EXPECT_TRUE(::IsWindowVisible(pager));
    const RECT placed = RectOf(pager);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(placed.left, work.right - 112 - 5);
    EXPECT_EQ(placed.bottom - placed.top, 132);
    EXPECT_EQ(placed.top, work.bottom - 132 - 56);

    ::SendMessageW(Button(pager, 3), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return OffDisplay(front); }));
    EXPECT_EQ(Buttons(pager), L"1 2 X- 4 5 6 7 8 9");
    ::SendMessageW(Button(pager, 5), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return Same(RectOf(front), home); }));
    EXPECT_EQ(Buttons(pager), L"1 2 3 4 X 6 7 8 9");

    // Hidden with the menu's Show, the pager comes back when the program is started again;
    // that second copy ends at once.
    ::SendMessageW(pager, WM_COMMAND, pagerid::kShow, 0);
    EXPECT_FALSE(::IsWindowVisible(pager));
    {
        Process second(L"\"" + BesideThisProgram(L"tavrinth.exe") + L"\"");
        EXPECT_TRUE(second.Ended(10000));
        EXPECT_EQ(second.ExitCode(), 0u);
    }
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(pager) != 0; }));
    EXPECT_EQ(::FindWindowExW(nullptr, pager, kPagerWindowClass, nullptr), nullptr);

    // Away again, then the menu's Close: the program ends with the window home.
    ::SendMessageW(Button(pager, 9), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return OffDisplay(front); }));
    ::PostMessageW(pager, WM_COMMAND, pagerid::kClose, 0);
    EXPECT_TRUE(program.Ended(10000));
    EXPECT_TRUE(Same(RectOf(front), home));
}

// Boxes that record instead of waiting for a click.
struct RecordingBoxes : Win32MessageBoxes {
    std::vector<std::string> shown;
    void ShowMessage(std::string_view text) override { shown.emplace_back(text); }
    void ShowError(std::string_view message) override { shown.emplace_back(message); }
};

bool Checked(HMENU menu, int id) {
    return (::GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
}

TEST(Win32PagerWindow, MenuMarksClockLineListMoveToAndTrayClicks) {
    Process client(L"\"" + BesideThisProgram(L"win32_testclient.exe") +
                   L"\" \"200,200,300,200,-,Front B\"");
    HWND front = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (front = ::FindWindowW(L"TavrinthTestClient", L"Front B")); }));
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    Win32WindowSystem ws(win32::Narrow(std::wstring(temp) + L"tavrinth-front-record.txt"));
    RecordingBoxes boxes;
    Win32Pager pager(ws, boxes);
    const HWND window = pager.Window();
    ASSERT_NE(window, nullptr);
    pager.SetIdleHook([&ws] { ws.Flush(); });
    pager.Start();
    ASSERT_TRUE(WaitFor([&] { return TextOf(Button(window, 5)) == L"X"; }));
    const HMENU menu = pager.PagerMenu();
    auto marks = [&] {
        std::string shown;
        for (const auto& [id, name] :
             {std::pair{pagerid::kShow, "show"}, std::pair{pagerid::kList, "list"},
              std::pair{pagerid::kClock, "clock"}, std::pair{pagerid::kTop, "top"}}) {
            if (Checked(menu, id)) {
                shown += std::string(shown.empty() ? "" : " ") + name;
            }
        }
        return shown;
    };
    auto command = [&](int id) { ::SendMessageW(window, WM_COMMAND, static_cast<WPARAM>(id), 0); };
    auto height = [&] { return RectOf(window).bottom - RectOf(window).top; };
    auto topmost = [&] { return (::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    EXPECT_EQ(marks(), "show clock top");
    EXPECT_TRUE(topmost());

    // The clock line: the time in the user's format, as the system writes it now.
    const HWND clock = ::GetDlgItem(window, pagerid::kClockLine);
    EXPECT_TRUE(WaitFor(
        [&] {
            wchar_t now[64] = {};
            ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, now, 64);
            return TextOf(clock) == now;
        },
        2500))
        << win32::Narrow(TextOf(clock));
    // Hidden, the pager is 102 pixels high and its top 28 pixels lower; shown again it is one
    // pixel less than at the start, its top where it was.
    const int top = RectOf(window).top;
    command(pagerid::kClock);
    EXPECT_EQ(marks(), "show top");
    EXPECT_EQ(height(), 102);
    EXPECT_EQ(RectOf(window).top, top + 28);
    command(pagerid::kClock);
    EXPECT_EQ(marks(), "show clock top");
    EXPECT_EQ(height(), 131);
    EXPECT_EQ(RectOf(window).top, top);

    command(pagerid::kTop);
    EXPECT_EQ(marks(), "show clock");
    EXPECT_FALSE(topmost());
    command(pagerid::kTop);
    EXPECT_TRUE(topmost());

    // The list widens the pager to x = 100 and lists the window on the home screen; its line
    // chosen, Move To sends it to screen 3.
    command(pagerid::kList);
    EXPECT_EQ(marks(), "show list clock top");
    EXPECT_EQ(RectOf(window).left, 100);
    EXPECT_EQ(RectOf(window).right - RectOf(window).left, 464);
    const HWND list = ::GetDlgItem(window, pagerid::kWindowList);
    const LRESULT line = ::SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(L"5 Front B"));
    ASSERT_NE(line, LB_ERR);
    ::SendMessageW(list, LB_SETSEL, TRUE, line);
    command(pagerid::kMoveTo + 3);
    EXPECT_TRUE(WaitFor([&] { return OffDisplay(front); }));
    command(pagerid::kList);
    EXPECT_EQ(marks(), "show clock top");
    EXPECT_EQ(RectOf(window).right - RectOf(window).left, 112);

    // A left double click on the tray icon hides the pager, the next one shows it; a right
    // double click changes nothing.
    ::SendMessageW(window, kTrayMessage, 1, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(marks(), "clock top");
    ::SendMessageW(window, kTrayMessage, 1, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(marks(), "show clock top");
    ::SendMessageW(window, kTrayMessage, 1, WM_RBUTTONDBLCLK);
    EXPECT_EQ(marks(), "show clock top");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{});
}

}  // namespace
}  // namespace tav
