// The call bridge against a scripted loader: templates, failures, look-up names, the table, the
// call with its window handles and its failure box, the exit step; then the real loader on libc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/trayicon/recordingplatform.h"
#include "trayicon/bridge.h"
#include "trayicon/loader.h"

namespace tav {
namespace {

using test::RecordingPlatform;

// Checks how Bridge turns a proc name, a library and a letter template into an entry that can be
// called, and what it gives back when a step fails. The fixture pairs one Bridge with a
// RecordingPlatform: a test declares a proc, calls it by the returned identifier, then reads the
// platform's log, counters and records. Tests that need a fresh or differently scripted platform
// build their own pair. platform_ stands before bridge_ so that it is constructed first and
// destroyed last. The RealLoader tests share the global bridge and loader, so they put that state
// back.
class BridgeTest : public ::testing::Test {
  protected:
    // The body runs after both members exist, so the export arrives once bridge_ is built. That is
    // early enough, because libraries are looked up at declaration time.
    BridgeTest() { platform_.AddExport("shell32", "Shell_NotifyIcon"); }
    RecordingPlatform platform_;
    Bridge bridge_{platform_};
};

TEST_F(BridgeTest, TemplatesGiveMasksAndCounts) {
    struct Case {
        std::string tmpl;
        std::uint32_t pointerMask, windowMask;
    };
    // Bit 0 stands for the last letter, so the first letter takes the highest bit: in "wpi" i is
    // bit 0, p is bit 1 (2) and w is bit 2 (4). Thirty-two letters fill the mask, which puts a
    // leading p at 0x80000000.
    const Case cases[] = {
        {"ip", 1, 0},
        {"wpi", 2, 4},
        {"", 0, 0},
        {"pii", 4, 0},
        {std::string(32, 'w'), 0, 0xFFFFFFFFu},
        {"p" + std::string(31, 'i'), 0x80000000u, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        // An identifier is the number of entries before it. One bridge serves the whole loop, so
        // the six cases get 0 to 5.
        const int before = bridge_.Count();
        std::int32_t id = bridge_.DeclareProc32("Shell_NotifyIcon", "shell32", c.tmpl.c_str());
        ASSERT_EQ(id, before);
        ProcEntry32 entry = bridge_.Entry(id);
        EXPECT_EQ(entry.PointerMask, c.pointerMask);
        EXPECT_EQ(entry.WindowMask, c.windowMask);
        EXPECT_EQ(entry.ArgCount, c.tmpl.size());
    }
    EXPECT_FALSE(bridge_.DeclareFailed());
}

TEST_F(BridgeTest, FailedDeclarationsReturnMinusLengthPlusOneAndLeaveNoEntry) {
    struct Case {
        const char* what;
        std::string proc, lib, tmpl;
        std::int32_t expected;
    };
    // The result is -(letters + 1): 33 letters give -34 and "ipw" gives -4. The extra one keeps
    // the failure of an empty template at -1, apart from the valid identifier 0.
    const Case cases[] = {
        {"33 letters", "Shell_NotifyIcon", "shell32", std::string(33, 'i'), -34},
        {"unknown letter", "Shell_NotifyIcon", "shell32", "ix", -3},
        {"library missing", "Shell_NotifyIcon", "nosuchlib", "ip", -3},
        {"function missing", "NoSuchFunction", "shell32", "ipw", -4},
        {"empty template, missing function", "NoSuchFunction", "shell32", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh pair per case, because DeclareFailed stays set after a failure and would hide a
        // later case that did not set it.
        RecordingPlatform platform;
        platform.AddExport("shell32", "Shell_NotifyIcon");
        Bridge bridge(platform);
        EXPECT_EQ(bridge.DeclareProc32(c.proc.c_str(), c.lib.c_str(), c.tmpl.c_str()), c.expected);
        EXPECT_TRUE(bridge.DeclareFailed());
        EXPECT_EQ(bridge.Count(), 0);
        // The count also covers the kernel32 load that set-up makes for its probe.
        EXPECT_EQ(platform.liveLoads, 0) << "a library loaded for a failed declaration stays";
    }
}

TEST_F(BridgeTest, SetUpFindsEntryPointsInOrderAndRunsOnce) {
    ASSERT_EQ(bridge_.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), 0);
    // The first declaration triggers set-up: it finds the four entry points in KERNEL, releases
    // KERNEL, then proves that the loader works by finding GetLastError in kernel32. The probe's
    // load is given back before the declared library is loaded.
    const std::vector<std::string> expected = {
        "LoadLibrary KERNEL",
        "GetProcAddress CALLPROC32W",
        "GetProcAddress FREELIBRARY32W",
        "GetProcAddress LOADLIBRARYEX32W",
        "GetProcAddress GETPROCADDRESS32W",
        "FreeLibrary",
        "LoadLibraryEx32W kernel32",
        "GetProcAddress32W GetLastError",
        "FreeLibrary32W kernel32",
        "LoadLibraryEx32W shell32",
        "GetProcAddress32W Shell_NotifyIcon",
    };
    EXPECT_EQ(platform_.log, expected);
    EXPECT_TRUE(bridge_.ThunksReady());
    platform_.log.clear();
    ASSERT_EQ(bridge_.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), 1);
    // Had set-up been repeated, the first line would be "LoadLibrary KERNEL" again.
    EXPECT_EQ(platform_.log.front(), "LoadLibraryEx32W shell32") << "set-up ran twice";
}

TEST(BridgeSetUp, EachMissingPieceFailsAndTheNextDeclarationTriesAgain) {
    struct Case {
        const char* what;
        std::function<void(RecordingPlatform&)> breakIt;
    };
    // By the 16-bit Windows convention a LoadLibrary result below 32 is an error code, so 31 is
    // the largest failing value. The other cases leave KERNEL loadable and withhold one entry
    // point.
    const Case cases[] = {
        {"KERNEL not loadable", [](RecordingPlatform& p) { p.kernelHandle = 31; }},
        {"no CALLPROC32W", [](RecordingPlatform& p) { p.missingEntryPoints = {"CALLPROC32W"}; }},
        {"no FREELIBRARY32W",
         [](RecordingPlatform& p) { p.missingEntryPoints = {"FREELIBRARY32W"}; }},
        {"no LOADLIBRARYEX32W",
         [](RecordingPlatform& p) { p.missingEntryPoints = {"LOADLIBRARYEX32W"}; }},
        {"no GETPROCADDRESS32W",
         [](RecordingPlatform& p) { p.missingEntryPoints = {"GETPROCADDRESS32W"}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPlatform platform;
        platform.AddExport("shell32", "Shell_NotifyIcon");
        c.breakIt(platform);
        Bridge bridge(platform);
        // A failed set-up has no code of its own: -3 is the usual failure value for two letters.
        EXPECT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), -3);
        EXPECT_FALSE(bridge.ThunksReady());
        // The declaration has to stop before it touches the library it names.
        EXPECT_TRUE(platform.LogOf("LoadLibraryEx32W shell32").empty());
        // The system got its thunks back: the next declaration sets up again and succeeds.
        platform.kernelHandle = 0x100;
        platform.missingEntryPoints.clear();
        EXPECT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), 0);
        // One KERNEL load per attempt; a bridge that remembered the first failure would show a
        // single one.
        EXPECT_EQ(platform.LogOf("LoadLibrary KERNEL").size(), 2u);
        EXPECT_TRUE(bridge.DeclareFailed()) << "a success cleared the earlier failure";
    }
}

TEST(BridgeSetUp, MissingProbeFails) {
    // A loader that cannot find GetLastError in kernel32 does not reach the system.
    struct NoProbe : RecordingPlatform {
        // Withholds that one name and passes other lookups on. The four entry points come through
        // GetProcAddress, so they are still found and the probe alone is missing.
        std::uint32_t GetProcAddress32W(std::uint32_t module, const char* name) override {
            return std::string(name) == "GetLastError"
                       ? 0
                       : RecordingPlatform::GetProcAddress32W(module, name);
        }
    } platform;
    platform.AddExport("shell32", "Shell_NotifyIcon");
    Bridge bridge(platform);
    EXPECT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), -3);
    EXPECT_FALSE(bridge.ThunksReady());
    EXPECT_EQ(platform.liveLoads, 0) << "the probe's kernel32 load was not released";
}

TEST(BridgeSetUp, ProbeFromAnEarlierFailedSetUpDoesNotCount) {
    // The first set-up finds GetLastError but misses an entry point; the second finds every
    // entry point but cannot load kernel32, so it has no probe of its own and must fail.
    struct Kernel32Gone : RecordingPlatform {
        bool kernel32Gone = false;
        std::uint32_t LoadLibraryEx32W(const char* name) override {
            if (kernel32Gone && std::string(name) == "kernel32") {
                // Logged here because the base method is bypassed; liveLoads stays unchanged, as
                // nothing was loaded.
                log.push_back(std::string("LoadLibraryEx32W ") + name);
                return 0;
            }
            return RecordingPlatform::LoadLibraryEx32W(name);
        }
    } platform;
    platform.AddExport("shell32", "Shell_NotifyIcon");
    platform.missingEntryPoints = {"CALLPROC32W"};
    Bridge bridge(platform);
    EXPECT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), -3);
    // Confirms that the first round did look up the probe. Without that there would be no earlier
    // result to carry over and the second round would prove nothing.
    ASSERT_EQ(platform.LogOf("GetProcAddress32W GetLastError").size(), 1u);
    platform.missingEntryPoints.clear();
    platform.kernel32Gone = true;
    EXPECT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), -3);
    EXPECT_FALSE(bridge.ThunksReady());
    EXPECT_TRUE(platform.LogOf("LoadLibraryEx32W shell32").empty());
}

TEST(BridgeNames, DecoratedAndSuffixedNamesWithTheirLengthLimits) {
    struct Case {
        std::string name;
        std::string tmpl;
        std::string exported;  // the only name the library exports
        std::vector<std::string> lookups;
        bool found;
    };
    const std::string n121(121, 'f'), n122(122, 'f'), n125(125, 'f'), n126(126, 'f');
    // The plain name is tried first, then _name@bytes at four bytes per argument ("ip" gives @8),
    // then the name with A. The lengths show the limits: 121 letters make a decorated name of 1 +
    // 121 + 2 = 124 characters, which is tried, while 122 would make 125 and are skipped. With A,
    // 125 letters make 126 and are tried, while 126 would make 127 and are skipped.
    const Case cases[] = {
        {"Foo", "ip", "_Foo@8", {"Foo", "_Foo@8"}, true},
        {"Foo", "", "_Foo@0", {"Foo", "_Foo@0"}, true},
        {"Foo", "ip", "FooA", {"Foo", "_Foo@8", "FooA"}, true},
        {"Foo", "ip", "Bar", {"Foo", "_Foo@8", "FooA"}, false},
        {n121, "i", "_" + n121 + "@4", {n121, "_" + n121 + "@4"}, true},
        {n122, "i", "_" + n122 + "@4", {n122, n122 + "A"}, false},
        {n125, "i", n125 + "A", {n125, n125 + "A"}, true},
        {n126, "i", n126 + "A", {n126}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size() < 10 ? c.name + " exporting " + c.exported
                                        : std::to_string(c.name.size()) + " characters");
        RecordingPlatform platform;
        platform.AddExport("lib", c.exported);
        Bridge bridge(platform);
        // kernel32 does not export "prime", so this declaration fails after set-up has run and
        // adds no entry.
        bridge.DeclareProc32("prime", "kernel32", "");  // set-up out of the log's way
        platform.log.clear();
        std::int32_t id = bridge.DeclareProc32(c.name.c_str(), "lib", c.tmpl.c_str());
        std::vector<std::string> lookups;
        // The trailing blank in the prefix is cut off with it, which leaves the bare name that was
        // looked up.
        for (const auto& line : platform.LogOf("GetProcAddress32W ")) {
            lookups.push_back(line.substr(std::string("GetProcAddress32W ").size()));
        }
        EXPECT_EQ(lookups, c.lookups);
        if (c.found) {
            EXPECT_GE(id, 0);
        } else {
            EXPECT_EQ(id, -static_cast<std::int32_t>(c.tmpl.size()) - 1);
            // The library did load, so a search that finds nothing has to give it back exactly
            // once.
            EXPECT_EQ(platform.LogOf("FreeLibrary32W lib").size(), 1u);
        }
    }
}

TEST_F(BridgeTest, OneLoadPerDeclarationReleasedLastFirstAtExit) {
    ASSERT_EQ(bridge_.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), 0);
    ASSERT_EQ(bridge_.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), 1);
    ASSERT_EQ(bridge_.DeclareProc32("GetLastError", "kernel32", ""), 2);
    EXPECT_EQ(platform_.liveLoads, 3);
    // Read before Exit, which empties the table.
    const std::uint32_t modules[] = {bridge_.Entry(0).Module32, bridge_.Entry(1).Module32,
                                     bridge_.Entry(2).Module32};
    // Two declarations on one library get separate handles, so each entry owns a load and can
    // release it independently.
    EXPECT_NE(modules[0], modules[1]);
    // Drops the kernel32 release that set-up's probe has already recorded.
    platform_.freed32.clear();
    bridge_.Exit();
    EXPECT_EQ(platform_.freed32, (std::vector<std::uint32_t>{modules[2], modules[1], modules[0]}));
    EXPECT_EQ(platform_.liveLoads, 0);
    EXPECT_EQ(platform_.LiveBlocks(), 0u);
    EXPECT_EQ(bridge_.Count(), 0);
    // A second exit (the one at process end after main's own) releases nothing more.
    bridge_.Exit();
    EXPECT_EQ(platform_.freed32.size(), 3u);
}

TEST_F(BridgeTest, ExitWithoutDeclarationsFreesNothing) {
    bridge_.Exit();
    // Library loads and GlobalFree are logged as well, so an empty log shows that Exit did not
    // start set-up either.
    EXPECT_TRUE(platform_.log.empty());
}

TEST_F(BridgeTest, EleventhDeclarationGrowsTheTableAndKeepsEntries) {
    // The templates alternate, "pw" on even and "ip" on odd identifiers, so their pointer masks
    // are 2 and 1 and an entry lost or shifted by the move would show.
    for (int i = 0; i < 11; ++i) {
        ASSERT_EQ(bridge_.DeclareProc32("Shell_NotifyIcon", "shell32", i % 2 ? "ip" : "pw"), i);
    }
    // Ten entries of 20 bytes fill the first 200; the eleventh doubles the block to 400 bytes,
    // room for 20.
    EXPECT_EQ(platform_.blockSizes, (std::vector<std::size_t>{200, 400}));
    EXPECT_EQ(bridge_.Capacity(), 20);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(bridge_.Entry(i).PointerMask, i % 2 ? 1u : 2u) << i;
    }
    // Entry 0 must still be callable after the move.
    Cell args[] = {0x1234, 0};
    // Entry 0 is "pw": 0x1234 goes through as the pointer, which the recording platform does not
    // follow, and the zero window needs no conversion.
    bridge_.Call(args, 0);
    ASSERT_EQ(platform_.calls.size(), 1u);
    EXPECT_EQ(platform_.calls[0].pointerMask, 2u);
    bridge_.Exit();
    EXPECT_EQ(platform_.liveLoads, 0);
    EXPECT_EQ(platform_.LiveBlocks(), 0u);
}

TEST(BridgeTable, TableThatCannotGrowFailsAndKeepsItsEntries) {
    struct Case {
        const char* what;
        bool RecordingPlatform::*knob;
    };
    // The failures leave different blocks behind. When the reallocation is refused the old block
    // still stands; when the lock is refused the platform has already moved the entries to a new
    // handle and dropped the old one.
    const Case cases[] = {
        {"reallocation fails", &RecordingPlatform::failReAlloc},
        {"the grown block cannot be locked", &RecordingPlatform::failLock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPlatform platform;
        platform.AddExport("shell32", "Shell_NotifyIcon");
        Bridge bridge(platform);
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), i);
        }
        // Ten declarations fit into the first block, so the eleventh is the first to need a larger
        // one.
        platform.*c.knob = true;
        EXPECT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), -3);
        EXPECT_TRUE(bridge.DeclareFailed());
        EXPECT_EQ(bridge.Count(), 10);
        EXPECT_EQ(platform.liveLoads, 10) << "the failed declaration kept its load";
        platform.*c.knob = false;
        Cell args[] = {7, 0};
        // Identifier 9 is the last entry of the old table. In the lock case the block has to be
        // locked anew before that entry can be read.
        bridge.Call(args, 9);
        ASSERT_EQ(platform.calls.size(), 1u);
        EXPECT_EQ(platform.calls[0].args[0], 7u);
        // The refused declaration used up no identifier, so the next success gets 10.
        EXPECT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), 10);
        bridge.Exit();
        EXPECT_EQ(platform.liveLoads, 0);
        EXPECT_EQ(platform.LiveBlocks(), 0u);
    }
}

TEST(BridgeTable, EntriesOfABlockLeftUnlockedAreStillReleasedAtExit) {
    RecordingPlatform platform;
    platform.AddExport("shell32", "Shell_NotifyIcon");
    Bridge bridge(platform);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), i);
    }
    platform.failLock = true;
    EXPECT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), -3);
    platform.failLock = false;
    // No call comes between the refused lock and this one, so Exit itself has to regain access to
    // the entries before it can release their modules.
    bridge.Exit();
    // Ten entries, ten releases: a refused declaration that loaded shell32 and gave it back would
    // add an eleventh.
    EXPECT_EQ(platform.LogOf("FreeLibrary32W shell32").size(), 10u);
    EXPECT_EQ(platform.liveLoads, 0);
}

TEST(BridgeTable, FirstBlockMissingFails) {
    for (bool lockFails : {false, true}) {
        SCOPED_TRACE(lockFails ? "lock fails" : "allocation fails");
        RecordingPlatform platform;
        platform.AddExport("shell32", "Shell_NotifyIcon");
        (lockFails ? platform.failLock : platform.failAlloc) = true;
        Bridge bridge(platform);
        EXPECT_EQ(bridge.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), -3);
        EXPECT_EQ(platform.liveLoads, 0);
        // If only the lock fails, a block has been allocated and must be freed again; if the
        // allocation fails, there is none.
        EXPECT_EQ(platform.LiveBlocks(), 0u);
    }
}

TEST_F(BridgeTest, SuccessAfterFailureLeavesDeclareFailedSet) {
    EXPECT_EQ(bridge_.DeclareProc32("Shell_NotifyIcon", "shell32", "iy"), -3);
    EXPECT_EQ(bridge_.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), 0);
    EXPECT_TRUE(bridge_.DeclareFailed());
}

TEST_F(BridgeTest, NegativeIdentifierAsksAndYesReturnsZero) {
    bridge_.DeclareProc32("Shell_NotifyIcon", "shell32", "ip");
    // 99 would come back as the result if the function were called in spite of the bad identifier.
    platform_.onCall = [](const auto&) { return 99; };
    platform_.boxAnswer = kIdYes;
    Cell args[] = {1, 2};
    // -3 is what a failed two-letter declaration returns, so this is the call of a program that
    // did not check it.
    EXPECT_EQ(bridge_.Call(args, -3), 0);
    ASSERT_EQ(platform_.boxes.size(), 1u);
    EXPECT_EQ(platform_.boxes[0].first, "Error calling 32 bit function, continue?");
    EXPECT_EQ(platform_.boxes[0].second, "Call32");
    EXPECT_TRUE(platform_.calls.empty());
    EXPECT_TRUE(platform_.exitCodes.empty());

    platform_.boxAnswer = kIdNo;
    // The recorded Exit returns, so control comes back here, and even then the function must not
    // be reached.
    bridge_.Call(args, -3);
    EXPECT_EQ(platform_.exitCodes, std::vector<int>{1});
    EXPECT_TRUE(platform_.calls.empty());
}

TEST_F(BridgeTest, CallPassesArgumentsInOrderWithThePointerMask) {
    std::uint32_t proc = platform_.AddExport("lib", "f");
    ASSERT_EQ(bridge_.DeclareProc32("f", "lib", "ipi"), 0);
    // Handing back the third argument tests the order of the arguments and the way of the result
    // at once.
    platform_.onCall = [](const auto& call) { return static_cast<std::int32_t>(call.args[2]); };
    int target = 0;
    Cell args[] = {11, reinterpret_cast<std::uintptr_t>(&target), 33};
    EXPECT_EQ(bridge_.Call(args, 0), 33);
    ASSERT_EQ(platform_.calls.size(), 1u);
    EXPECT_EQ(platform_.calls[0].proc, proc);
    EXPECT_EQ(platform_.calls[0].args, (std::vector<Cell>{11, args[1], 33}));
    // The p is the middle of three letters, so it sits at bit 1, value 2.
    EXPECT_EQ(platform_.calls[0].pointerMask, 2u);
}

// To convert a w argument the bridge gives that window the capture, asks the 32-bit GetCapture who
// holds it, and then restores the capture. The platform answers from handles32 by the current
// holder, so 0x42 becomes 0x00A10042 while 0x42 has the capture.
TEST_F(BridgeTest, WindowArgumentsAreConvertedThroughTheCapture) {
    platform_.AddExport("lib", "f");
    ASSERT_EQ(bridge_.DeclareProc32("f", "lib", "wiw"), 0);
    platform_.windows = {0x42, 0x43};
    platform_.handles32 = {{0x42, 0x00A10042}};  // 0x43 has no 32-bit handle
    struct Case {
        const char* what;
        Cell first, last, expectedFirst, expectedLast;
    };
    // The last argument converts in each case, so a first one left unchanged does not stop the
    // second. 0x00010042 has a known window in its low word but is too wide for a 16-bit handle.
    const Case cases[] = {
        {"window converted", 0x42, 0x42, 0x00A10042, 0x00A10042},
        {"high word set: unchanged", 0x00010042, 0x42, 0x00010042, 0x00A10042},
        {"not a window: unchanged", 0x77, 0x42, 0x77, 0x00A10042},
        {"zero stays zero", 0, 0x42, 0, 0x00A10042},
        {"no 32-bit handle: unchanged", 0x43, 0x42, 0x43, 0x00A10042},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform_.calls.clear();
        Cell args[] = {c.first, 5, c.last};
        bridge_.Call(args, 0);
        ASSERT_EQ(platform_.calls.size(), 1u);
        EXPECT_EQ(platform_.calls[0].args, (std::vector<Cell>{c.expectedFirst, 5, c.expectedLast}));
        EXPECT_EQ(platform_.capture, 0) << "the capture was not released";
    }
    // A window that had the capture gets it back.
    platform_.capture = 0x43;
    Cell args[] = {0x42, 5, 0};
    bridge_.Call(args, 0);
    EXPECT_EQ(platform_.capture, 0x43);
    // Six calls have converted a window by now, five in the loop and the one above, on a single
    // user32 load.
    EXPECT_EQ(platform_.LogOf("LoadLibraryEx32W user32").size(), 1u)
        << "GetCapture looked up again";
}

TEST_F(BridgeTest, IdentifiersThatNameNoEntryCallNothing) {
    ASSERT_EQ(bridge_.DeclareProc32("Shell_NotifyIcon", "shell32", "ip"), 0);
    Cell two[] = {1, 2};
    // With one entry, identifier 1 is just past the end.
    EXPECT_EQ(bridge_.Call(two, 1), 0);
    // "ip" needs two cells and the span holds one, so the call is refused instead of reading
    // beyond it.
    EXPECT_EQ(bridge_.Call(std::span<Cell>(two, 1), 0), 0);
    bridge_.Exit();
    EXPECT_EQ(bridge_.Call(two, 0), 0);
    EXPECT_TRUE(platform_.calls.empty());
    // The question box belongs to negative identifiers; the ones tried here return 0 without
    // asking.
    EXPECT_TRUE(platform_.boxes.empty());
}

// The real loader: a C library function reached through dlopen, dlsym and libffi.
TEST(RealLoader, CallsCLibraryFunctionsThroughTheGlobalBridge) {
    Call32Init();
    const std::int32_t strlenId = DeclareProc32("strlen", "libc.so.6", "p");
    const std::int32_t absId = DeclareProc32("abs", "libc.so.6", "i");
    const std::int32_t missing = DeclareProc32("no_such_function_here", "libc.so.6", "ii");
    const std::int32_t noLib = DeclareProc32("strlen", "libnosuchlibrary.so.9", "p");
    // 0 and 1 hold as long as the global bridge is empty when this test starts.
    ASSERT_EQ(strlenId, 0);
    ASSERT_EQ(absId, 1);
    EXPECT_EQ(missing, -3);
    EXPECT_EQ(noLib, -2);
    EXPECT_TRUE(DeclareFailed());

    const char text[] = "Tavrinth 2.0";
    // The identifier travels as the last parameter, after the function's own arguments, and the
    // typed pointer picks the Call32 instantiation.
    std::int32_t (*callStrlen)(const char*, std::int32_t) = &Call32<const char*, std::int32_t>;
    std::int32_t (*callAbs)(std::int32_t, std::int32_t) = &Call32<std::int32_t, std::int32_t>;
    EXPECT_EQ(callStrlen(text, strlenId), 12);
    // -2147483647 is the lowest value whose absolute value fits 32 bits, so it checks that sign
    // and width survive the call.
    EXPECT_EQ(callAbs(-2147483647, absId), 2147483647);
    EXPECT_EQ(callAbs(-5, absId), 5);
    Call32Exit();
    EXPECT_EQ(GlobalBridge().Count(), 0);
}

TEST(RealLoader, BuiltInModulesAndCapture) {
    RealLoaderPlatform loader;
    // The built-in module is found whatever its case and with the .DLL ending.
    std::uint32_t user32 = loader.LoadLibraryEx32W("USER32.DLL");
    ASSERT_NE(user32, 0u);
    std::uint32_t getCapture = loader.GetProcAddress32W(user32, "GetCapture");
    ASSERT_NE(getCapture, 0u);
    // The loader matches the name as given; trying an A suffix is the bridge's work.
    EXPECT_EQ(loader.GetProcAddress32W(user32, "GetCaptureA"), 0u);
    // GetCapture answers the one real loader's capture.
    RealLoader().SetCapture(0x55);
    EXPECT_EQ(loader.CallProc32W(getCapture, {}, 0), 0x55);
    // The capture belongs to the shared loader, so it is cleared for whatever runs next.
    RealLoader().ReleaseCapture();
    loader.FreeLibrary32W(user32);
    EXPECT_EQ(loader.GetProcAddress32W(user32, "GetCapture"), 0u) << "a released load still works";
    EXPECT_EQ(loader.LoadLibrary("kernel"), loader.LoadLibrary("KERNEL"));
    EXPECT_LT(loader.LoadLibrary("krnl386"), 32);
}

}  // namespace
}  // namespace tav
