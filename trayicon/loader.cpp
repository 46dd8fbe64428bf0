// The real loader: built-in modules, dlopen/dlsym, libffi calls, memory blocks and the capture.
#include "trayicon/loader.h"

#include <dlfcn.h>
#include <ffi.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tav {

namespace {

// The program's own module that provides the loader's entry points.
constexpr std::uint16_t kKernelModule = 0x100;
// The position in this table becomes the address that GetProcAddress hands out, index plus one, so
// that 0 stays free for "not found": CALLPROC32W gives 1 and GETPROCADDRESS32W gives 4. Reordering
// the names changes those values.
constexpr std::string_view kEntryPoints[] = {"CALLPROC32W", "FREELIBRARY32W", "LOADLIBRARYEX32W",
                                             "GETPROCADDRESS32W"};

std::int32_t BuiltinGetLastError() {
    return errno;
}

// An export is a bare function pointer with no object attached, so this one goes through
// RealLoader() and reports the capture of that instance, whichever loader makes the call.
std::int32_t BuiltinGetCapture() {
    return RealLoader().Capture();
}

}  // namespace

// Only stores function addresses. It must not call BuiltinGetCapture, which would enter
// RealLoader() again while its static object is still being constructed.
RealLoaderPlatform::RealLoaderPlatform() {
    RegisterExport("kernel32", "GetLastError",
                   reinterpret_cast<ExportedFunction>(&BuiltinGetLastError));
    RegisterExport("user32", "GetCapture", reinterpret_cast<ExportedFunction>(&BuiltinGetCapture));
}

// Lower-cases first, so that one suffix test covers every spelling: "KERNEL32.DLL" becomes
// "kernel32.dll" and then "kernel32". The length test keeps a bare ".dll" from turning into an
// empty name.
std::string RealLoaderPlatform::Fold(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (folded.size() > 4 && folded.ends_with(".dll")) {
        folded.resize(folded.size() - 4);
    }
    return folded;
}

void RealLoaderPlatform::RegisterExport(std::string_view module, std::string_view name,
                                        ExportedFunction function) {
    // Only the module name is folded. The function name is kept as given, so GetProcAddress32W
    // finds it only with the same upper and lower case.
    builtins_[Fold(module)][std::string(name)] = function;
}

void RealLoaderPlatform::SetYesNoBox(
    std::function<int(std::string_view text, std::string_view caption)> box) {
    box_ = std::move(box);
}

void RealLoaderPlatform::SetWindowCheck(std::function<bool(std::uint16_t)> check) {
    windowCheck_ = std::move(check);
}

std::uint16_t RealLoaderPlatform::LoadLibrary(std::string_view name) {
    // Error 2, "file not found", for anything but the program's own module.
    return Fold(name) == "kernel" ? kKernelModule : 2;
}

std::uintptr_t RealLoaderPlatform::GetProcAddress(std::uint16_t module, std::string_view name) {
    if (module != kKernelModule) {
        return 0;
    }
    for (std::size_t i = 0; i < std::size(kEntryPoints); ++i) {
        if (kEntryPoints[i] == name) {
            return i + 1;
        }
    }
    return 0;
}

// LoadLibrary hands out a constant and counts nothing, so there is nothing to release.
void RealLoaderPlatform::FreeLibrary(std::uint16_t) {}

// Returns a token, the slot's index in loads_ plus one, with 0 for failure. Loading the same name
// twice takes two slots, and each is freed on its own.
std::uint32_t RealLoaderPlatform::LoadLibraryEx32W(const char* name) {
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    Load load;
    load.inUse = true;
    if (std::string folded = Fold(name); builtins_.count(folded) != 0) {
        load.builtin = folded;
    } else {
        // The library gets the name as the caller wrote it, not the folded one, because file names
        // can depend on case. RTLD_NOW makes unresolved functions fail here, with 0, instead of
        // during a later call.
        load.dl = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (load.dl == nullptr) {
            return 0;
        }
    }
    // A freed slot is used again before the list grows, and the other tokens keep their values.
    // With loads 1 to 3 and 2 freed, the next load gets 2 and the one after it 4.
    auto slot = std::find_if(loads_.begin(), loads_.end(), [](const Load& l) { return !l.inUse; });
    if (slot == loads_.end()) {
        loads_.push_back(load);
        return static_cast<std::uint32_t>(loads_.size());
    }
    *slot = load;
    return static_cast<std::uint32_t>(slot - loads_.begin() + 1);
}

// The same function gets the same token each time, and entries are never removed, so a token's
// index does not shift.
std::uint32_t RealLoaderPlatform::ProcToken(ExportedFunction function) {
    auto found = std::find(procs_.begin(), procs_.end(), function);
    if (found != procs_.end()) {
        return static_cast<std::uint32_t>(found - procs_.begin() + 1);
    }
    procs_.push_back(function);
    return static_cast<std::uint32_t>(procs_.size());
}

std::uint32_t RealLoaderPlatform::GetProcAddress32W(std::uint32_t module, const char* name) {
    // Zero has to be refused before module - 1 serves as an index, since the unsigned subtraction
    // would wrap around.
    if (module == 0 || module > loads_.size() || !loads_[module - 1].inUse || name == nullptr) {
        return 0;
    }
    const Load& load = loads_[module - 1];
    if (load.dl == nullptr) {
        const auto& exports = builtins_[load.builtin];
        auto found = exports.find(name);
        return found != exports.end() ? ProcToken(found->second) : 0;
    }
    void* symbol = dlsym(load.dl, name);
    return symbol != nullptr ? ProcToken(reinterpret_cast<ExportedFunction>(symbol)) : 0;
}

void RealLoaderPlatform::FreeLibrary32W(std::uint32_t module) {
    if (module == 0 || module > loads_.size() || !loads_[module - 1].inUse) {
        return;
    }
    Load& load = loads_[module - 1];
    if (load.dl != nullptr) {
        dlclose(load.dl);
    }
    // Clearing the record, rather than erasing it from the vector, opens the slot for the next
    // load, makes the old token fail the inUse test and leaves later tokens in place.
    load = Load{};
}

std::int32_t RealLoaderPlatform::CallProc32W(std::uint32_t proc, std::span<const Cell> args,
                                             std::uint32_t pointerMask) {
    // The limit of 32 arguments matches the bits in pointerMask and keeps the shift below at 31 or
    // less.
    if (proc == 0 || proc > procs_.size() || args.size() > 32) {
        return 0;
    }
    const std::size_t count = args.size();
    // All four vectors get their full size here and must not grow later: values holds addresses
    // inside integers and pointers, which ffi_call reads. For three arguments, a mask of 4 makes
    // the first one a pointer and the other two integers.
    std::vector<ffi_type*> types(count);
    std::vector<std::int32_t> integers(count);
    std::vector<void*> pointers(count);
    std::vector<void*> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Bit 0 of the mask stands for the last argument.
        const bool isPointer = (pointerMask >> (count - 1 - i)) & 1;
        if (isPointer) {
            types[i] = &ffi_type_pointer;
            // The bridge carries a pointer argument in an integer cell; it is one again here.
            // NOLINTNEXTLINE(performance-no-int-to-ptr)
            pointers[i] = reinterpret_cast<void*>(static_cast<std::uintptr_t>(args[i]));
            values[i] = &pointers[i];
        } else {
            types[i] = &ffi_type_sint32;
            integers[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(args[i]));
            values[i] = &integers[i];
        }
    }
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), &ffi_type_sint32,
                     types.data()) != FFI_OK) {
        return 0;
    }
    // libffi widens a small integer result to ffi_arg, so a 32-bit variable could be too narrow
    // for what it writes. The cast afterwards takes the 32 bits back.
    ffi_arg result = 0;
    ffi_call(&cif, procs_[proc - 1], &result, values.data());
    return static_cast<std::int32_t>(result);
}

bool RealLoaderPlatform::IsWindow(std::uint16_t window) {
    return windowCheck_ ? windowCheck_(window) : window != 0;
}

std::uint16_t RealLoaderPlatform::SetCapture(std::uint16_t window) {
    const std::uint16_t before = capture_;
    capture_ = window;
    return before;
}

void RealLoaderPlatform::ReleaseCapture() {
    capture_ = 0;
}

std::uint16_t RealLoaderPlatform::GlobalAlloc(std::size_t bytes) {
    // Handles run from 1 to 0xFFFF, with 0 for failure. This test also guarantees that the search
    // below ends, because at least one handle is still free. The counter wraps from 0xFFFF to 0,
    // which the search skips.
    if (blocks_.size() >= 0xFFFF) {
        return 0;
    }
    while (nextBlock_ == 0 || blocks_.count(nextBlock_) != 0) {
        ++nextBlock_;
    }
    blocks_[nextBlock_].resize(bytes);
    return nextBlock_++;
}

std::uint16_t RealLoaderPlatform::GlobalReAlloc(std::uint16_t block, std::size_t bytes) {
    auto found = blocks_.find(block);
    if (found == blocks_.end()) {
        return 0;
    }
    // The handle stays the same, and added bytes are zero, but the data may move: an address from
    // an earlier GlobalLock must be fetched again.
    found->second.resize(bytes);
    return block;
}

void* RealLoaderPlatform::GlobalLock(std::uint16_t block) {
    auto found = blocks_.find(block);
    return found != blocks_.end() ? found->second.data() : nullptr;
}

void RealLoaderPlatform::GlobalUnlock(std::uint16_t) {}

void RealLoaderPlatform::GlobalFree(std::uint16_t block) {
    blocks_.erase(block);
}

int RealLoaderPlatform::MessageBox(std::string_view text, std::string_view caption) {
    if (box_) {
        return box_(text, caption);
    }
    // The views need not end in a zero byte, so their lengths are passed as the precision.
    std::fprintf(stderr, "%.*s: %.*s No\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    return kIdNo;
}

void RealLoaderPlatform::Exit(int code) {
    std::exit(code);
}

RealLoaderPlatform& RealLoader() {
    static RealLoaderPlatform loader;
    return loader;
}

}  // namespace tav
