// The pager's menus and their commands, the about box, the configuration's stand-in and the
// tray icon.
#include "pager/win32/win32pager.h"

#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/winsys/win32/utf16.h"
#include "settings/settingsfile.h"

namespace tav {

namespace {

// Builds the pager's two popup menus and turns chosen command ids into calls on model_ or into
// this class's own boxes. BuildMenus has to run before ShowChecked or PopUpMenu, which work on the
// pagerMenu_ it creates. MakeIcon likewise comes before AddTrayIcon, which hands icon_ to the
// shell. The shell knows the tray icon by window_ together with this id, so adding and removing
// must use the same pair, and trayAdded_ keeps the two in step. Mouse messages from the icon reach
// the model through TrayEvent.
constexpr UINT kTrayId = 1;

void Append(HMENU menu, int id, const wchar_t* caption) {
    ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(id), caption);
}

// There is no default case, so a compiler can warn when a new MenuEntry has no id here.
int MenuIdOf(MenuEntry entry) {
    switch (entry) {
        case MenuEntry::Show:
            return pagerid::kShow;
        case MenuEntry::List:
            return pagerid::kList;
        case MenuEntry::Clock:
            return pagerid::kClock;
        case MenuEntry::Top:
            return pagerid::kTop;
    }
    return 0;
}

}  // namespace

void Win32Pager::BuildMenus() {
    pagerMenu_ = ::CreatePopupMenu();
    Append(pagerMenu_, pagerid::kShow, L"&Show");
    ::AppendMenuW(pagerMenu_, MF_SEPARATOR, 0, nullptr);
    Append(pagerMenu_, pagerid::kList, L"&List");
    Append(pagerMenu_, pagerid::kConfigure, L"Co&nfigure...");
    ::AppendMenuW(pagerMenu_, MF_SEPARATOR, 0, nullptr);
    Append(pagerMenu_, pagerid::kClock, L"&Clock");
    Append(pagerMenu_, pagerid::kScreenSaver, L"&ScreenSaver");
    Append(pagerMenu_, pagerid::kTop, L"&Top");
    ::AppendMenuW(pagerMenu_, MF_SEPARATOR, 0, nullptr);
    Append(pagerMenu_, pagerid::kAbout, L"About");
    ::AppendMenuW(pagerMenu_, MF_SEPARATOR, 0, nullptr);
    Append(pagerMenu_, pagerid::kClose, L"&Close");
    // Append makes every item unticked, so the model's present state is copied once the items
    // exist.
    for (MenuEntry entry : {MenuEntry::Show, MenuEntry::List, MenuEntry::Clock, MenuEntry::Top}) {
        ShowChecked(entry, model_.Checked(entry));
    }

    // The window list's menu: Move To by rows of the grid, and Cancel.
    listMenu_ = ::CreatePopupMenu();
    // A submenu belongs to the menu it is attached to, so destroying listMenu_ destroys this one
    // and the row menus too; their handles need not be kept.
    const HMENU moveTo = ::CreatePopupMenu();
    const wchar_t* const rows[] = {L"&Top", L"M&iddle", L"&Bottom"};
    for (int row = 0; row < 3; ++row) {
        const HMENU rowMenu = ::CreatePopupMenu();
        // Row 0 holds screens 1 to 3, row 1 holds 4 to 6 and row 2 holds 7 to 9.
        for (int screen = row * 3 + 1; screen <= row * 3 + 3; ++screen) {
            // MenuCommand subtracts kMoveTo again to get the screen, so both places must agree on
            // this sum. The ampersand makes the digit the access key.
            Append(rowMenu, pagerid::kMoveTo + screen,
                   (L"Screen &" + std::to_wstring(screen)).c_str());
        }
        ::AppendMenuW(moveTo, MF_POPUP, reinterpret_cast<UINT_PTR>(rowMenu), rows[row]);
    }
    ::AppendMenuW(listMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(moveTo), L"&Move To");
    Append(listMenu_, pagerid::kCancel, L"C&ancel");
}

// The item is found by its command id, not its position, so items can be reordered in BuildMenus
// without touching this.
void Win32Pager::ShowChecked(MenuEntry entry, bool checked) {
    ::CheckMenuItem(pagerMenu_, static_cast<UINT>(MenuIdOf(entry)),
                    MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void Win32Pager::PopUpMenu(int x, int y) {
    // The menu closes when the user clicks elsewhere only while the pager is the foreground
    // window; the empty message after it lets a second opening work.
    ::SetForegroundWindow(window_);
    ::TrackPopupMenu(pagerMenu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, x, y, 0, window_,
                     nullptr);
    ::PostMessageW(window_, WM_NULL, 0, 0);
}

void Win32Pager::MenuCommand(int id) {
    // The ids kMoveTo + 1 to kMoveTo + 9 are the nine screens: kMoveTo + 5 moves to screen 5. This
    // test runs before the switch, so a new command with an id in that range would be taken for a
    // move.
    if (id > pagerid::kMoveTo && id <= pagerid::kMoveTo + 9) {
        model_.MoveTo(id - pagerid::kMoveTo);
        return;
    }
    switch (id) {
        case pagerid::kShow:
            model_.ToggleShown();
            break;
        case pagerid::kList:
            model_.ToggleList();
            break;
        case pagerid::kConfigure:
            Configure();
            break;
        case pagerid::kClock:
            model_.ToggleClock();
            break;
        case pagerid::kScreenSaver:
            model_.RunScreenSaver();
            break;
        case pagerid::kTop:
            model_.ToggleTop();
            break;
        case pagerid::kAbout:
            About();
            break;
        case pagerid::kClose:
            model_.Quit();
            break;
        default:  // Cancel only closes the menu
            break;
    }
}

void Win32Pager::Configure() {
    RunHandler(boxes_, [&] {
        // The Windows build has no configuration dialog yet: the settings are plain text files.
        boxes_.ShowMessage(
            "The configuration dialog is not part of the Windows version yet.\r\n"
            "The settings are the text files progl1.dat (start-up programs), backdrop.dat (the "
            "nine wallpapers) and scrsve.dat (the screen saver) in\r\n" +
            ws_.GetWindowsDirectory() +
            "\r\nEdit them with a text editor; Tavrinth reads them when it starts.");
    });
}

void Win32Pager::About() {
    // Modal: the handler waits, while the timers tick on in the box's own message loop.
    ::MessageBoxW(window_, L"Tavrinth 2.5 \r\nfor\r\nWindows '95\r\n\r\nBuild: 2.5.02",
                  L"Tavrinth 2.5 ", MB_OK | MB_TOPMOST);
}

// --- the tray icon ---

void Win32Pager::MakeIcon() {
    // The nine screens as a 3x3 grid, the home screen marked.
    constexpr int kSize = 32;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = kSize;
    // A negative height makes the bitmap top-down, so row 0 of the pixels is the top of the icon.
    header.bV5Height = -kSize;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    // The four masks below apply only with this setting; they make each pixel 0xAARRGGBB.
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const HDC screen = ::GetDC(nullptr);
    const HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                             DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    // On failure icon_ keeps the value it had.
    if (color == nullptr || bits == nullptr) {
        return;
    }
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Lines fall on 0, 10, 20, 30 and 31, leaving cells of nine pixels: 1 to 9, 11 to 19
            // and 21 to 29. For x = 15, (15 - 1) / 10 gives cell 1. At x = 0 the division gives 0,
            // but that pixel is a line anyway.
            const int cellX = (x - 1) / 10;
            const int cellY = (y - 1) / 10;
            const bool line =
                x == 0 || y == 0 || (x - 1) % 10 == 9 || (y - 1) % 10 == 9 || x >= 31 || y >= 31;
            std::uint32_t pixel = 0xFF202020;  // the grid's lines
            if (!line) {
                pixel = cellX == 1 && cellY == 1 ? 0xFF1E50B4 : 0xFFC8C8C8;
            }
            pixels[y * kSize + x] = pixel;
        }
    }
    // ICONINFO needs a mask bitmap even for a colour icon.
    const HBITMAP mask = ::CreateBitmap(kSize, kSize, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    // The icon gets its own copies of both bitmaps, which is why they can be deleted right after.
    icon_ = ::CreateIconIndirect(&info);
    ::DeleteObject(color);
    ::DeleteObject(mask);
}

// A second call while the icon is there does nothing. If the shell refuses the icon, trayAdded_
// stays false and a later call tries again.
void Win32Pager::AddTrayIcon() {
    if (trayAdded_) {
        return;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kTrayId;
    // The shell reads only the fields flagged here, so a new field needs its flag as well.
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon_;
    // One character less than the array holds is copied, so the last one stays zero from data{}
    // and ends the text.
    std::wcsncpy(data.szTip, L"Tavrinth 2.0", std::size(data.szTip) - 1);
    trayAdded_ = ::Shell_NotifyIconW(NIM_ADD, &data) != 0;
}

void Win32Pager::RemoveTrayIcon() {
    if (!trayAdded_) {
        return;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kTrayId;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    // Cleared whatever the shell answered, so AddTrayIcon can add the icon anew.
    trayAdded_ = false;
}

void Win32Pager::TrayEvent(UINT event) {
    // A press and a release at the same cursor position make a click, with the button
    // released; after each release the press position is forgotten (0, 0).
    POINT at{};
    ::GetCursorPos(&at);
    switch (event) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // All three buttons share this one position; a second button's press overwrites the
            // first's.
            trayDown_ = at;
            return;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            // The match is exact: pressed at (500, 700) and released at (501, 700) is no click.
            const bool click = at.x == trayDown_.x && at.y == trayDown_.y;
            trayDown_ = {};
            if (click) {
                model_.TrayClick(event == WM_LBUTTONUP   ? MouseButton::Left
                                 : event == WM_RBUTTONUP ? MouseButton::Right
                                                         : MouseButton::Middle);
            }
            return;
        }
        // The second press of a double click arrives as this message instead of a button-down, so
        // trayDown_ stays (0, 0) and the release that follows is not compared with a fresh press
        // position.
        case WM_LBUTTONDBLCLK:
            model_.TrayDoubleClick(MouseButton::Left);
            return;
        case WM_RBUTTONDBLCLK:
            model_.TrayDoubleClick(MouseButton::Right);
            return;
        case WM_MBUTTONDBLCLK:
            model_.TrayDoubleClick(MouseButton::Middle);
            return;
        default:
            return;
    }
}

}  // namespace tav
