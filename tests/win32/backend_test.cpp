// The Win32 backend on real windows of another process (win32_testclient.exe) in Wine's
// virtual desktop: the census, a switch away and back, Move To, the close's gather, the
// recovery after the pager is killed, program starts and the one-copy claim.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/census.h"
#include "engine/entry.h"
#include "engine/lines.h"
#include "engine/moving.h"
#include "engine/switching.h"
#include "engine/winsys/win32/singleinstance.h"
#include "engine/winsys/win32/switchrecordfile.h"
#include "engine/winsys/win32/utf16.h"
#include "engine/winsys/win32/win32windowsystem.h"
#include "tests/win32/win32testing.h"

namespace tav {
namespace {

using namespace tav::test;
using win32::HandleOf;
using win32::WindowOf;

// Drives the backend against windows that belong to helper processes and compares the rectangles
// the system itself reports before and after. A Client starts the helper and waits for its
// windows; a Pager joins one backend to the switcher and the mover over shared text lists, and
// flushes after every step so that a test can read positions at once. Screen 5 is home: the
// switching tests note the places, leave, check that the windows are off the display and come back
// to compare. Temporary files carry the process id, so two runs at once do not share a record.
std::wstring TempFile(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name + L"." + std::to_wstring(::GetCurrentProcessId());
}

// Folders count as existing too, and a path whose attributes can't be read for whatever reason
// counts as missing.
bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The helper's windows, each found by its title once it is shown.
class Client {
  public:
    // Specs as win32_testclient.exe takes them; a title must be unique on the desktop.
    explicit Client(const std::vector<std::wstring>& specs) : process_(CommandLine(specs)) {
        // The helper is already started by the initializer above, so this loop only waits for its
        // windows, one after another.
        for (const std::wstring& spec : specs) {
            // The title is all that follows the last comma, so it can't contain one. The spec
            // "350,350,200,100,-," gives an empty title.
            const std::wstring title = spec.substr(spec.rfind(L',') + 1);
            HWND found = nullptr;
            WaitFor([&] {
                // FindWindowW also returns hidden and minimized top-level windows, so specs of
                // those kinds are found as well.
                found = ::FindWindowW(L"TavrinthTestClient", title.c_str());
                return found != nullptr;
            });
            // After a timeout the entry is stored as null. The constructor reports nothing, so a
            // test has to ask AllFound before it uses a handle.
            windows_[title] = found;
        }
    }
    // at() throws for a title that was in none of the specs, so a mistyped title can't pass as a
    // null window.
    HWND operator[](const std::wstring& title) const { return windows_.at(title); }
    bool AllFound() const {
        for (const auto& [title, window] : windows_) {
            // A window without a title is excused, as a search by title can't be relied on to find
            // it.
            if (window == nullptr && !title.empty()) {
                return false;
            }
        }
        return process_.Started();
    }

  private:
    // Static because it runs while process_ is being initialized, before the object is complete.
    // Each spec is quoted, since titles contain spaces.
    static std::wstring CommandLine(const std::vector<std::wstring>& specs) {
        std::wstring line = L"\"" + BesideThisProgram(L"win32_testclient.exe") + L"\"";
        for (const std::wstring& spec : specs) {
            line += L" \"" + spec + L"\"";
        }
        return line;
    }
    Process process_;
    std::map<std::wstring, HWND> windows_;
};

// There is no pager window or timer in these tests, so two of the hooks do nothing and the width
// is a constant.
struct NoHooks : StepHooks {
    void TimerOn() override {}
    void ProcessMessages() override {}
    int PagerWidth() override { return 112; }
};

// A pager's lists and switcher over the backend, the record in a file of the test's own.
class Pager {
  public:
    Pager() : record_(TempFile(L"tavrinth-record")), ws_(win32::Narrow(record_)) {}
    ~Pager() { ::DeleteFileW(record_.c_str()); }
    Win32WindowSystem& Ws() { return ws_; }
    ScreenSwitcher& Switcher() { return switcher_; }
    const std::wstring& RecordPath() const { return record_; }
    // The window list's Move To of one window, on a census taken now.
    void MoveTo(HWND window, int screen) {
        // The census fills the same lists that mover_ was built with, so the row found below is
        // also the row the mover sees.
        TakeCensus(ws_, titles_, entries_);
        int index = -1;
        for (int i = 0; i < entries_.Count(); ++i) {
            if (ReadEntry(entries_.Get(i)).handle == HandleOf(window)) {
                index = i;
            }
        }
        // Without this check an index of -1 would match no row and the move would silently do
        // nothing. The ASSERT leaves only this method, not the test that called it.
        ASSERT_GE(index, 0);
        // The mover asks about each row whether it is selected; just the one row answers yes.
        mover_.MoveTo(screen, [index](int i) { return i == index; });
        ws_.Flush();
    }
    void Switch(int screen) {
        // Home is reached by its own method, ReturnHome, and not by a switch to screen 5.
        if (screen == 5) {
            switcher_.ReturnHome([](int) {});
        } else {
            switcher_.SwitchToScreen(screen, [](int) {});
        }
        ws_.Flush();
    }

  private:
    // Members are built in this order. record_ names the file ws_ is given, and switcher_ and
    // mover_ are made from ws_, the lists and hooks_, so they must stay below them.
    std::wstring record_;
    Win32WindowSystem ws_;
    TextList titles_, entries_, parked_, brought_;
    NoHooks hooks_;
    ScreenSwitcher switcher_{ws_, {titles_, entries_, parked_, brought_}, hooks_};
    WindowMover mover_{ws_, {titles_, entries_, parked_, brought_}, hooks_};
};

// A set drops the order of the census, so tests can compare which windows were counted without
// caring how they are stacked.
std::set<WindowHandle> CensusHandles(Win32WindowSystem& ws) {
    TextList titles, entries;
    TakeCensus(ws, titles, entries);
    std::set<WindowHandle> handles;
    for (int i = 0; i < entries.Count(); ++i) {
        handles.insert(ReadEntry(entries.Get(i)).handle);
    }
    return handles;
}

// Wine's ntdll exports this function and the one in Windows does not.
bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(Win32Census, CountsVisibleUnownedTitledWindowsWithTheirPlaces) {
    // 200 letters of two bytes each in UTF-8, so that a limit counted in bytes would give another
    // result than one counted in characters.
    const std::wstring longTitle(200, L'\u00e9');
    Client client({L"100,100,300,200,-,Census main", L"150,150,200,100,o,Census owned",
                   L"200,200,200,100,t,Census tool", L"250,250,200,100,h,Census hidden",
                   L"300,300,200,100,m,Census minimized", L"350,350,200,100,-,",
                   L"400,400,200,100,-," + longTitle});
    ASSERT_TRUE(client.AllFound());
    Win32WindowSystem ws(win32::Narrow(TempFile(L"tavrinth-census")));
    const std::set<WindowHandle> counted = CensusHandles(ws);
    // Two of the seven windows count. The owned one, the tool window, the hidden one, the
    // minimized one and the one without a title each fall out for a different reason.
    EXPECT_EQ(counted, (std::set<WindowHandle>{HandleOf(client[L"Census main"]),
                                               HandleOf(client[longTitle])}));

    Rect rect;
    ASSERT_TRUE(ws.GetWindowRect(HandleOf(client[L"Census main"]), rect));
    // Specs give a place and a size, a Rect gives two corners: 100 + 300 = 400 and 100 + 200 =
    // 300.
    EXPECT_EQ(rect, (Rect{100, 100, 400, 300}));
    // A minimized window is no census's.
    const WindowHandle minimized = HandleOf(client[L"Census minimized"]);
    EXPECT_TRUE(ws.IsIconic(minimized));
    // Windows itself calls a minimized window visible, so the backend's answer differs here from
    // that of the system call of the same name.
    EXPECT_FALSE(ws.IsWindowVisible(minimized));

    // Titles come as UTF-8, cut by characters, never inside one.
    std::string text;
    // The limit of 133 includes the closing zero, which leaves 132 characters. The result counts
    // characters too, although the text holds 264 bytes.
    EXPECT_EQ(ws.GetWindowText(HandleOf(client[longTitle]), text, 133), 132);
    std::string expected;
    for (int i = 0; i < 132; ++i) {
        expected += "\xc3\xa9";
    }
    EXPECT_EQ(text, expected);
    EXPECT_EQ(ws.GetWindowText(HandleOf(client[L"Census owned"]), text, 5), 4);
    EXPECT_EQ(text, "Cens");
    // A window that has gone has no place.
    EXPECT_FALSE(ws.GetWindowRect(0x7ffff0, rect));
}

TEST(Win32Census, AMinimizedWindowsPlaceIsTheOneItIsRestoredTo) {
    if (UnderWine()) {
        // Wine keeps the restored place of a window only in the process that owns it: another
        // process reads the icon's rectangle, and a place set from outside is pulled onto the
        // display.
        GTEST_SKIP() << "Wine does not show another process's restored place";
    }
    Client client({L"300,300,200,100,m,Placed minimized"});
    ASSERT_TRUE(client.AllFound());
    Win32WindowSystem ws(win32::Narrow(TempFile(L"tavrinth-minimized")));
    const WindowHandle minimized = HandleOf(client[L"Placed minimized"]);
    Rect rect;
    ASSERT_TRUE(ws.GetWindowRect(minimized, rect));
    // The place is the one the window would be restored to, not that of its icon: 300 + 200 = 500
    // and 300 + 100 = 400.
    EXPECT_EQ(rect, (Rect{300, 300, 500, 400}));
    // Moved, it stays an icon and is restored to the new place.
    ws.MoveWindow(minimized, -3700, 1300, 200, 100, true);
    ws.Flush();
    EXPECT_TRUE(ws.IsIconic(minimized));
    ASSERT_TRUE(ws.GetWindowRect(minimized, rect));
    // The corners follow from the move: -3700 + 200 = -3500 and 1300 + 100 = 1400. Negative places
    // must survive, since windows on other screens lie off the display.
    EXPECT_EQ(rect, (Rect{-3700, 1300, -3500, 1400}));
}

TEST(Win32Census, TheRevisionMovesWithEveryChangeOfAnotherProgramsWindows) {
    Client client({L"100,100,300,200,-,Revision one", L"500,100,300,200,-,Revision two"});
    ASSERT_TRUE(client.AllFound());
    const HWND one = client[L"Revision one"];
    const HWND two = client[L"Revision two"];
    Win32WindowSystem ws(win32::Narrow(TempFile(L"tavrinth-revision")));
    if (UnderWine()) {
        // Wine tells no process of another's window events: a revision would stay put while
        // windows change, so there is none, and every census reads the windows.
        EXPECT_FALSE(ws.CensusRevision().has_value());
        return;
    }
    ASSERT_TRUE(ws.CensusRevision().has_value());
    // Declared outside the table so that the new client lives until the test ends and is not gone
    // again as soon as its step returns.
    std::unique_ptr<Client> later;
    // The order matters. Restoring needs the minimized window of the step before, and the last
    // step moves the second window because the first has been closed by then.
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"moved by its program",
         [&] { ::SetWindowPos(one, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
        {"renamed", [&] { ::SetWindowTextW(one, L"Revision renamed"); }},
        {"minimized", [&] { ::ShowWindowAsync(one, SW_SHOWMINNOACTIVE); }},
        {"restored", [&] { ::ShowWindowAsync(one, SW_SHOWNOACTIVATE); }},
        {"restacked",
         [&] {
             ::SetWindowPos(two, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
         }},
        {"hidden", [&] { ::ShowWindowAsync(two, SW_HIDE); }},
        {"a new window",
         [&] {
             later = std::make_unique<Client>(
                 std::vector<std::wstring>{L"300,300,200,100,-,Revision new"});
         }},
        {"closed", [&] { ::PostMessageW(one, WM_CLOSE, 0, 0); }},
        {"moved by the pager",
         [&] {
             // The backend's own moves must change the revision as well, or a census after them
             // could be taken as still fresh.
             ws.MoveWindow(HandleOf(two), 10, 10, 300, 200, true);
             ws.Flush();
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        // Whatever the last change still reports has arrived before the next one is made.
        WaitFor([] { return false; }, 100);
        const std::uint64_t before = *ws.CensusRevision();
        c.make();
        // Events from another process arrive a little after the change, so the revision is polled.
        // It only has to differ; no size of step is assumed.
        EXPECT_TRUE(WaitFor([&] { return *ws.CensusRevision() != before; }, 3000));
    }
}

TEST(Win32Switching, AwayAndBackPutsEveryWindowExactlyWhereItWas) {
    Client client({L"10,20,300,200,-,Switch one", L"500,400,250,150,-,Switch two",
                   L"900,700,320,240,-,Switch three"});
    ASSERT_TRUE(client.AllFound());
    const std::vector<HWND> windows = {client[L"Switch one"], client[L"Switch two"],
                                       client[L"Switch three"]};
    // The places are read from the system before the pager exists, so the comparison does not rest
    // on anything the pager stored.
    std::vector<RECT> before;
    for (HWND w : windows) {
        before.push_back(RectOf(w));
    }
    Pager pager;
    // One pager makes all three trips, so an error left by one return home would show up in the
    // next.
    for (int screen : {3, 7, 9}) {
        SCOPED_TRACE(screen);
        pager.Switch(screen);
        for (HWND w : windows) {
            EXPECT_TRUE(OffDisplay(w));
        }
        // The switch record names every window moved, with its place at home.
        const auto kept = SwitchRecordFile(win32::Narrow(pager.RecordPath())).Read();
        ASSERT_TRUE(kept.has_value());
        // The record names the process that wrote it, which is this one because the backend runs
        // inside the test.
        EXPECT_EQ(kept->pid, ::GetCurrentProcessId());
        std::set<WindowHandle> recorded;
        for (const RecordedMove& m : kept->moves) {
            // Entries marked as staying belong to windows that were not sent away, so they don't
            // count as moved.
            if (!m.stays) {
                recorded.insert(m.window);
            }
        }
        for (HWND w : windows) {
            // The set may also hold other windows of the desktop, so each of ours is looked up
            // instead of comparing whole sets.
            EXPECT_EQ(recorded.count(HandleOf(w)), 1u);
        }
        pager.Switch(5);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            EXPECT_TRUE(Same(RectOf(windows[i]), before[i])) << i;
        }
        // Home: a record may stay, but one that a recovery would act on puts every window
        // where it is now, none away.
        if (const auto left = SwitchRecordFile(win32::Narrow(pager.RecordPath())).Read()) {
            for (const RecordedMove& m : left->moves) {
                EXPECT_TRUE(m.stays) << m.window;
                for (std::size_t i = 0; i < windows.size(); ++i) {
                    // Other windows may be listed too, and their places are unknown here, so only
                    // ours are compared.
                    if (m.window == HandleOf(windows[i])) {
                        EXPECT_EQ(m.home, (Rect{before[i].left, before[i].top, before[i].right,
                                                before[i].bottom}))
                            << i;
                    }
                }
            }
        }
    }
}

// A hundred windows away and back within a few seconds: one batch per step, and the virtual
// desktop of the test prefix (without it Wine spends 2 s on each move off the display).
TEST(Win32Switching, AHundredWindowsGoAwayAndComeBackInOneBatchEach) {
    std::vector<std::wstring> specs;
    for (int i = 0; i < 100; ++i) {
        // Windows are spread in steps: number 49 lies at 490,392 and number 50 starts again at the
        // left, at 0,400. Different places make a mix-up between two windows show.
        specs.push_back(std::to_wstring(10 * (i % 50)) + L"," + std::to_wstring(8 * i) +
                        L",300,200,-,Many " + std::to_wstring(i));
    }
    Client client(specs);
    ASSERT_TRUE(client.AllFound());
    std::vector<std::pair<HWND, RECT>> before;
    for (int i = 0; i < 100; ++i) {
        const HWND w = client[L"Many " + std::to_wstring(i)];
        before.emplace_back(w, RectOf(w));
    }
    Pager pager;
    const auto start = std::chrono::steady_clock::now();
    pager.Switch(3);
    // Switch flushes before it returns, so the time measured includes the moves themselves and not
    // only the asking for them.
    const auto away = std::chrono::steady_clock::now();
    pager.Switch(5);
    const auto back = std::chrono::steady_clock::now();
    const auto ms = [](auto d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    std::printf("100 windows: away %lld ms, back %lld ms\n",
                static_cast<long long>(ms(away - start)), static_cast<long long>(ms(back - away)));
    // The limit covers both ways together, for all hundred windows.
    EXPECT_LT(ms(back - start), 5000);
    int misplaced = 0;
    for (const auto& [w, r] : before) {
        // Counting gives one failure with a number instead of up to a hundred separate ones.
        misplaced += Same(RectOf(w), r) ? 0 : 1;
    }
    EXPECT_EQ(misplaced, 0);
}

// Programs no one here wrote (Wine's notepad and minesweeper, where they exist): every screen
// in turn hides their windows, and home brings them back exactly.
TEST(Win32Switching, OtherProgramsWindowsHideOnEveryScreenAndComeBackExactly) {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    std::vector<std::string> programs;
    for (const wchar_t* name : {L"notepad.exe", L"winemine.exe"}) {
        const std::wstring path = std::wstring(system) + L"\\" + name;
        if (Exists(path)) {
            programs.push_back(win32::Narrow(path));
        }
    }
    if (programs.size() < 2) {
        GTEST_SKIP() << "notepad.exe and winemine.exe are Wine's; this system lacks one";
    }
    Pager pager;
    // Taken before the programs start; whatever the later census has beyond this set is theirs.
    const std::set<WindowHandle> before = CensusHandles(pager.Ws());
    for (const std::string& program : programs) {
        // WinExec reports success with a value above 31; smaller values are error codes.
        ASSERT_GE(pager.Ws().WinExec(program, SW_SHOWNOACTIVATE), 32u) << program;
    }
    std::set<WindowHandle> theirs;
    ASSERT_TRUE(WaitFor([&] {
        // The set is rebuilt on each try, so a window that was only there for a moment, such as
        // one shown during the start, does not stay in it.
        theirs.clear();
        for (WindowHandle w : CensusHandles(pager.Ws())) {
            if (before.count(w) == 0) {
                theirs.insert(w);
            }
        }
        // At least as many windows as programs, since a program may show more than one.
        return theirs.size() >= programs.size();
    }));
    std::map<WindowHandle, RECT> home;
    for (WindowHandle w : theirs) {
        home[w] = RectOf(WindowOf(w));
    }
    // 5 is left out because it is home, where the windows are visible.
    for (int screen : {1, 2, 3, 4, 6, 7, 8, 9}) {
        SCOPED_TRACE(screen);
        pager.Switch(screen);
        for (WindowHandle w : theirs) {
            EXPECT_TRUE(OffDisplay(WindowOf(w)));
        }
        pager.Switch(5);
        for (WindowHandle w : theirs) {
            EXPECT_TRUE(Same(RectOf(WindowOf(w)), home[w]));
        }
    }
    for (WindowHandle w : theirs) {
        ::PostMessageW(WindowOf(w), WM_CLOSE, 0, 0);
    }
}

TEST(Win32Moving, MoveToSendsTheWindowToItsScreenAndTheScreenBringsItBack) {
    Client client({L"100,100,300,200,-,Move kept", L"600,300,300,200,-,Move sent"});
    ASSERT_TRUE(client.AllFound());
    const HWND kept = client[L"Move kept"];
    const HWND sent = client[L"Move sent"];
    const RECT keptBefore = RectOf(kept);
    const RECT sentBefore = RectOf(sent);
    Pager pager;
    // The move happens while home is shown, so the sent window has to leave the display and the
    // other must not stir.
    pager.MoveTo(sent, 7);
    EXPECT_TRUE(OffDisplay(sent));
    EXPECT_TRUE(Same(RectOf(kept), keptBefore));

    pager.Switch(7);
    // On screen 7 the sent window has the same place it had at home: a move changes the screen,
    // not the position within it.
    EXPECT_TRUE(Same(RectOf(sent), sentBefore));
    EXPECT_TRUE(OffDisplay(kept));
    pager.Switch(5);
    EXPECT_TRUE(Same(RectOf(kept), keptBefore));
    // Coming home does not fetch the sent window back; it still belongs to screen 7.
    EXPECT_TRUE(OffDisplay(sent));
}

TEST(Win32Switching, CloseGathersEveryWindowOntoTheDisplay) {
    Client client({L"100,100,300,200,-,Gather home", L"600,300,300,200,-,Gather other"});
    ASSERT_TRUE(client.AllFound());
    const HWND home = client[L"Gather home"];
    const HWND other = client[L"Gather other"];
    const RECT homeBefore = RectOf(home);
    const RECT otherBefore = RectOf(other);
    // The other window lies on screen 1; the pager shows screen 3.
    Pager pager;
    pager.MoveTo(other, 1);
    // Now neither window is on the shown screen: one lies on home and one on screen 1. Close has
    // to bring windows in from two different screens.
    pager.Switch(3);
    ASSERT_TRUE(OffDisplay(home));
    ASSERT_TRUE(OffDisplay(other));

    pager.Switcher().Close();
    pager.Ws().Flush();
    EXPECT_TRUE(Same(RectOf(home), homeBefore));
    EXPECT_TRUE(Same(RectOf(other), otherBefore));
    // With everything on the display there is nothing left to recover, so closing also removes the
    // record.
    EXPECT_FALSE(Exists(pager.RecordPath()));
}

TEST(Win32Recovery, AKilledPagersWindowsComeBackExactly) {
    Client client({L"100,100,300,200,-,Killed one", L"700,500,300,200,-,Killed two"});
    ASSERT_TRUE(client.AllFound());
    const std::vector<HWND> windows = {client[L"Killed one"], client[L"Killed two"]};
    const std::vector<RECT> before = {RectOf(windows[0]), RectOf(windows[1])};
    const std::wstring record = TempFile(L"tavrinth-killed");
    // The helper pager makes this file once it has switched, which tells the test when the windows
    // can be expected to be away.
    const std::wstring marker = record + L".switched";
    ::DeleteFileW(marker.c_str());

    // The pager needs a process of its own here, because the test is going to kill it.
    Process pagerProcess(L"\"" + BesideThisProgram(L"win32_testpager.exe") + L"\" \"" + record +
                         L"\" \"" + marker + L"\"");
    ASSERT_TRUE(pagerProcess.Started());
    ASSERT_TRUE(WaitFor([&] { return Exists(marker); }, 15000));
    for (HWND w : windows) {
        EXPECT_TRUE(OffDisplay(w));
    }
    // The record has to be on disk before the kill, as a killed process gets no chance to write
    // it.
    EXPECT_TRUE(Exists(record));

    pagerProcess.Kill();
    // Nothing in this test moves the windows back; it only waits for the recovery to do so.
    EXPECT_TRUE(WaitFor(
        [&] { return Same(RectOf(windows[0]), before[0]) && Same(RectOf(windows[1]), before[1]); },
        10000));
    // Waited for separately, since the file may go a little later than the last window comes back.
    EXPECT_TRUE(WaitFor([&] { return !Exists(record); }));
    ::DeleteFileW(marker.c_str());
}

TEST(Win32Programs, WinExecStartsMinimizedAndSaysWhyNot) {
    Win32WindowSystem ws(win32::Narrow(TempFile(L"tavrinth-exec")));
    const std::string client = win32::Narrow(BesideThisProgram(L"win32_testclient.exe"));
    // The program's path is quoted inside the command line because it may contain spaces, and so
    // is the spec, whose title does.
    EXPECT_GE(ws.WinExec("\"" + client + "\" \"20,20,200,100,-,Exec started\"", kShowMinimized),
              32u);
    HWND started = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        started = ::FindWindowW(L"TavrinthTestClient", L"Exec started");
        // Finding the window is not enough, as it exists before it is shown. A minimized window
        // passes this check, because IsWindowVisible looks at the style and not at what is on the
        // screen.
        return started != nullptr && ::IsWindowVisible(started);
    }));
    EXPECT_TRUE(::IsIconic(started));
    ::PostMessageW(started, WM_CLOSE, 0, 0);

    // The codes are the system's own: 3 for a path that was not found, 2 for a file that was not
    // found. A missing folder gives 3, a bare name that no search finds gives 2, and an empty
    // command line counts as a missing file.
    const struct {
        std::string commandLine;
        unsigned code;
    } failures[] = {
        {"C:\\no\\such\\folder\\program.exe", 3},
        {"no-such-program-anywhere.exe", 2},
        {"", 2},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(ws.WinExec(f.commandLine, kShowMinimized), f.code) << f.commandLine;
    }
}

TEST(Win32SingleInstanceTest, ALaterCopyFindsTheFirstAndAsksIt) {
    // The process id keeps this name apart from that of another run, which would otherwise be
    // found as the first copy.
    const std::wstring name = L"TavrinthTest" + std::to_wstring(::GetCurrentProcessId());
    // Held by pointer so that the first copy can be ended in the middle of the test, while the
    // later one still exists.
    auto first = std::make_unique<Win32SingleInstance>(name);
    ASSERT_TRUE(first->Owner());
    EXPECT_FALSE(first->PreviousInstance());
    std::vector<Win32SingleInstance::Request> asked;
    first->SetRequestHandler([&asked](Win32SingleInstance::Request r) { asked.push_back(r); });

    Win32SingleInstance later(name);
    EXPECT_TRUE(later.PreviousInstance());
    EXPECT_FALSE(later.Owner());
    EXPECT_TRUE(later.Ask(Win32SingleInstance::Request::Activate));
    EXPECT_TRUE(later.Ask(Win32SingleInstance::Request::Close));
    // Ask may return before the handler has run, so the requests are waited for. Both must arrive,
    // and in the order they were asked.
    EXPECT_TRUE(WaitFor([&asked] { return asked.size() == 2; }));
    EXPECT_EQ(asked,
              (std::vector<Win32SingleInstance::Request>{Win32SingleInstance::Request::Activate,
                                                         Win32SingleInstance::Request::Close}));
    // The first copy is still alive, so the short wait has to run out and say so.
    EXPECT_FALSE(later.WaitUntilReleased(std::chrono::milliseconds(50)));
    first.reset();
    EXPECT_TRUE(later.WaitUntilReleased(std::chrono::milliseconds(1000)));
    EXPECT_FALSE(later.Ask(Win32SingleInstance::Request::Activate));  // none runs
}

// A 2x2 24-bit bitmap.
void WriteBitmap(const std::wstring& path) {
    // Two pixels of three bytes make a row of 6, and bitmap rows are filled up to a multiple of 4,
    // so each takes 8.
    const unsigned char bytes[] = {
        'B', 'M', 70,  0, 0,   0, 0, 0, 0,   0, 54, 0, 0,   0,                       // file header
        40,  0,   0,   0, 2,   0, 0, 0, 2,   0, 0,  0, 1,   0,   24, 0, 0, 0, 0, 0,  // info header
        16,  0,   0,   0, 0,   0, 0, 0, 0,   0, 0,  0, 0,   0,   0,  0, 0, 0, 0, 0,
        0,   0,   255, 0, 255, 0, 0, 0, 255, 0, 0,  0, 255, 255, 0,  0};  // two rows, padded
    // CREATE_ALWAYS replaces a file that an earlier run left behind.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes, sizeof bytes, &written, nullptr);
    ::CloseHandle(file);
}

// Asks the system, not the backend, so a backend that merely reported success would be caught. If
// the call fails, the zeroed buffer gives an empty path.
std::wstring ShownWallpaper() {
    wchar_t path[MAX_PATH] = {};
    ::SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
    return path;
}

TEST(Win32Wallpaper, SetsTheNamedBitmapAndNoneTakesItAway) {
    Win32WindowSystem ws(win32::Narrow(TempFile(L"tavrinth-wallpaper")));
    // The letter outside ASCII checks that the path survives the way from UTF-8 back to UTF-16; a
    // conversion through the wrong code page would name another file.
    const std::wstring bitmap = TempFile(L"tavrinth-w\u00e4llpaper") + L".bmp";
    WriteBitmap(bitmap);
    EXPECT_EQ(ws.SystemParametersInfo(kSetDeskWallpaper, 0, win32::Narrow(bitmap), 0), 1);
    EXPECT_EQ(ShownWallpaper(), bitmap);
    // The spaces around the word must not matter, and the word itself must not be taken for a file
    // name.
    EXPECT_EQ(ws.SystemParametersInfo(kSetDeskWallpaper, 0, " (none) ", 0), 1);
    EXPECT_EQ(ShownWallpaper(), L"");
    // Only the wallpaper action is one of the backend's.
    EXPECT_EQ(ws.SystemParametersInfo(kSetDeskWallpaper + 1, 0, win32::Narrow(bitmap), 0), 0);
    EXPECT_EQ(ShownWallpaper(), L"");
    ::DeleteFileW(bitmap.c_str());
}

TEST(Win32Settings, TheFolderIsTheUsersAppDataAndExists) {
    Win32WindowSystem ws(win32::Narrow(TempFile(L"tavrinth-folder")));
    // Despite the method's name the answer is a folder under APPDATA, not the Windows folder.
    const std::string folder = ws.GetWindowsDirectory();
    wchar_t appData[MAX_PATH] = {};
    ASSERT_GT(::GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
    EXPECT_EQ(folder, win32::Narrow(std::wstring(appData) + L"\\Tavrinth"));
    // The folder is looked up only after the backend has been asked for it, so it is enough that
    // it exists by the time its name is handed out.
    const DWORD attributes = ::GetFileAttributesW(win32::Widen(folder)->c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

}  // namespace
}  // namespace tav
