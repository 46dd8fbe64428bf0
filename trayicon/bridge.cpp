// The call bridge's declaration, call and exit steps, and the program's one bridge.
#include "trayicon/bridge.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "trayicon/loader.h"

namespace tav {

namespace {

constexpr std::size_t kEntrySize = sizeof(ProcEntry32);
// Decorated names are formatted into a buffer of this size, so long names skip that form.
constexpr std::size_t kDecoratedBuffer = 128;
constexpr std::size_t kDecoratedNameLimit = 122;
constexpr std::size_t kSuffixedNameLimit = 126;

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

void Bridge::Reset(BridgePlatform& platform) {
    platform_ = &platform;
    declareFailed_ = false;
    thunksReady_ = 0;
    callProc32W_ = freeLibrary32W_ = getProcAddress32W_ = loadLibraryEx32W_ = 0;
    getLastError_ = getCapture_ = 0;
    tableHandle_ = 0;
    table_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

bool Bridge::SetUp() {
    std::uint16_t kernel = platform_->LoadLibrary("KERNEL");
    if (kernel < 32) {
        return false;
    }
    callProc32W_ = platform_->GetProcAddress(kernel, "CALLPROC32W");
    freeLibrary32W_ = platform_->GetProcAddress(kernel, "FREELIBRARY32W");
    loadLibraryEx32W_ = platform_->GetProcAddress(kernel, "LOADLIBRARYEX32W");
    getProcAddress32W_ = platform_->GetProcAddress(kernel, "GETPROCADDRESS32W");
    platform_->FreeLibrary(kernel);

    // A probe found by an earlier, failed set-up proves nothing about this one.
    getLastError_ = 0;
    if (freeLibrary32W_ != 0 && getProcAddress32W_ != 0 && loadLibraryEx32W_ != 0) {
        // The probe that the loader really reaches a system library.
        std::uint32_t kernel32 = platform_->LoadLibraryEx32W("kernel32");
        if (kernel32 != 0) {
            getLastError_ = platform_->GetProcAddress32W(kernel32, "GetLastError");
            platform_->FreeLibrary32W(kernel32);
        }
    }
    if (callProc32W_ == 0 || freeLibrary32W_ == 0 || loadLibraryEx32W_ == 0 ||
        getProcAddress32W_ == 0 || getLastError_ == 0) {
        return false;
    }
    thunksReady_ = 1;
    return true;
}

bool Bridge::GrowTable() {
    std::uint16_t block = 0;
    if (tableHandle_ == 0) {
        block = platform_->GlobalAlloc(kTableStep * kEntrySize);
    } else {
        platform_->GlobalUnlock(tableHandle_);
        block = platform_->GlobalReAlloc(tableHandle_, (capacity_ + kTableStep) * kEntrySize);
        if (block == 0) {
            // The former block still holds the entries: lock it again so calls keep working.
            table_ = static_cast<ProcEntry32*>(platform_->GlobalLock(tableHandle_));
            return false;
        }
        tableHandle_ = block;
    }
    if (block == 0) {
        return false;
    }
    void* address = platform_->GlobalLock(block);
    if (address == nullptr) {
        if (tableHandle_ == 0) {
            platform_->GlobalFree(block);
        } else {
            // The grown block still holds every entry; calls and the exit step lock it again.
            table_ = nullptr;
        }
        return false;
    }
    tableHandle_ = block;
    table_ = static_cast<ProcEntry32*>(address);
    capacity_ = static_cast<std::uint16_t>(capacity_ + kTableStep);
    return true;
}

std::int32_t Bridge::DeclareProc32(const char* procName, const char* libName,
                                   const char* argTemplate) {
    procName = OrEmpty(procName);
    libName = OrEmpty(libName);
    argTemplate = OrEmpty(argTemplate);

    const bool remembered = declareFailed_;
    declareFailed_ = true;
    const std::size_t letters = std::strlen(argTemplate);
    const auto failure = static_cast<std::int32_t>(-(static_cast<long long>(letters) + 1));

    if (thunksReady_ == 0 && !SetUp()) {
        return failure;
    }
    if (count_ == capacity_ && !GrowTable()) {
        return failure;
    }
    if (letters > kMaxTemplateLetters) {
        return failure;
    }
    std::uint32_t pointerMask = 0;
    std::uint32_t windowMask = 0;
    for (std::size_t i = 0; i < letters; ++i) {
        pointerMask <<= 1;
        windowMask <<= 1;
        switch (argTemplate[i]) {
            case 'i':
                break;
            case 'p':
                pointerMask |= 1;
                break;
            case 'w':
                windowMask |= 1;
                break;
            default:
                return failure;
        }
    }

    const std::uint32_t module = platform_->LoadLibraryEx32W(libName);
    if (module == 0) {
        return failure;
    }
    std::uint32_t proc = platform_->GetProcAddress32W(module, procName);
    const std::size_t nameLength = std::strlen(procName);
    if (proc == 0 && nameLength < kDecoratedNameLimit) {
        char decorated[kDecoratedBuffer];
        std::snprintf(decorated, sizeof decorated, "_%s@%d", procName,
                      static_cast<int>(4 * letters));
        proc = platform_->GetProcAddress32W(module, decorated);
    }
    if (proc == 0 && nameLength < kSuffixedNameLimit) {
        const std::string suffixed = std::string(procName) + "A";
        proc = platform_->GetProcAddress32W(module, suffixed.c_str());
    }
    if (proc == 0) {
        platform_->FreeLibrary32W(module);
        return failure;
    }

    table_[count_] =
        ProcEntry32{module, proc, pointerMask, windowMask, static_cast<std::uint32_t>(letters)};
    const std::int32_t identifier = count_;
    ++count_;
    declareFailed_ = remembered;
    return identifier;
}

void Bridge::WindowArgTo32(Cell& cell) {
    if ((cell >> 16) != 0) {
        return;
    }
    const auto window = static_cast<std::uint16_t>(cell);
    if (window != 0 && !platform_->IsWindow(window)) {
        return;
    }
    if (getCapture_ == 0) {
        const std::uint32_t user32 = platform_->LoadLibraryEx32W("user32");
        if (user32 != 0) {
            getCapture_ = platform_->GetProcAddress32W(user32, "GetCapture");
            platform_->FreeLibrary32W(user32);
        }
        if (getCapture_ == 0) {
            return;
        }
    }
    if (window == 0) {
        return;
    }
    // The capture is the one question both sides of the loader answer about the same window.
    const std::uint16_t before = platform_->SetCapture(window);
    const std::int32_t handle32 = platform_->CallProc32W(getCapture_, {}, 0);
    if (before != 0) {
        platform_->SetCapture(before);
    } else {
        platform_->ReleaseCapture();
    }
    if (handle32 != 0) {
        cell = static_cast<std::uint32_t>(handle32);
    }
}

std::int32_t Bridge::Call(std::span<Cell> args, std::int32_t identifier) {
    if (identifier < 0) {
        const int answer =
            platform_->MessageBox("Error calling 32 bit function, continue?", "Call32");
        if (answer == kIdNo) {
            platform_->Exit(1);
        }
        return 0;
    }
    // A typed call cannot hand over a wrong number of arguments by accident, but an identifier
    // from before the exit step or from nowhere could: such a call calls nothing.
    if (!LockTable() || identifier >= count_) {
        return 0;
    }
    const ProcEntry32 entry = table_[identifier];
    if (args.size() != entry.ArgCount) {
        return 0;
    }
    for (std::uint32_t bit = 0; bit < entry.ArgCount; ++bit) {
        if ((entry.WindowMask >> bit) & 1) {
            WindowArgTo32(args[entry.ArgCount - 1 - bit]);
        }
    }
    return platform_->CallProc32W(entry.Proc32, args, entry.PointerMask);
}

bool Bridge::LockTable() {
    if (table_ == nullptr && tableHandle_ != 0) {
        table_ = static_cast<ProcEntry32*>(platform_->GlobalLock(tableHandle_));
    }
    return table_ != nullptr;
}

void Bridge::Exit() {
    // Every entry owns one load of its library, even in a block that could not be locked when
    // it last grew.
    if (LockTable()) {
        for (int i = count_ - 1; i >= 0; --i) {
            platform_->FreeLibrary32W(table_[i].Module32);
        }
    }
    if (tableHandle_ != 0) {
        platform_->GlobalUnlock(tableHandle_);
        platform_->GlobalFree(tableHandle_);
    }
    table_ = nullptr;
    tableHandle_ = 0;
    count_ = 0;
    capacity_ = 0;
}

ProcEntry32 Bridge::Entry(int index) const {
    return table_[index];
}

Bridge& GlobalBridge() {
    static Bridge bridge(RealLoader());
    return bridge;
}

void Call32Init(BridgePlatform* platform) {
    Bridge& bridge = GlobalBridge();
    bridge.Reset(platform != nullptr ? *platform : RealLoader());
    static bool registered = false;
    if (platform == nullptr && !registered) {
        // Runs on std::exit too; after main's own Call32Exit it finds nothing left to release.
        std::atexit([] { GlobalBridge().Exit(); });
        registered = true;
    }
}

void Call32Exit() {
    GlobalBridge().Exit();
}

std::int32_t DeclareProc32(const char* procName, const char* libName, const char* argTemplate) {
    return GlobalBridge().DeclareProc32(procName, libName, argTemplate);
}

bool DeclareFailed() {
    return GlobalBridge().DeclareFailed();
}

}  // namespace tav
