// The operations the call bridge needs from the system: loader, thunks, capture, memory, the box.
// The real loader implements them with built-in modules, dlopen and libffi; tests record them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tav {

// One argument of a bridged call. Integers keep their 32 bits in the low half; pointers keep
// their full address, since a flat pointer on this platform is wider than 32 bits.
using Cell = std::uint64_t;

// Answers of the Yes/No box.
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

class BridgePlatform {
  public:
    virtual ~BridgePlatform() = default;

    // The program's own side. A module handle below 32 is an error; an address of 0 is missing.
    virtual std::uint16_t LoadLibrary(std::string_view name) = 0;
    virtual std::uintptr_t GetProcAddress(std::uint16_t module, std::string_view name) = 0;
    virtual void FreeLibrary(std::uint16_t module) = 0;

    // The loader of callable libraries. Each LoadLibraryEx32W is one load (0: cannot be loaded)
    // that FreeLibrary32W releases once; GetProcAddress32W gives 0 for a missing export.
    virtual std::uint32_t LoadLibraryEx32W(const char* name) = 0;
    virtual std::uint32_t GetProcAddress32W(std::uint32_t module, const char* name) = 0;
    virtual void FreeLibrary32W(std::uint32_t module) = 0;
    // Calls proc with args in declaration order; an argument whose bit is set in pointerMask
    // (bit 0 = the last argument) is passed as a pointer, every other one as a 32-bit integer.
    virtual std::int32_t CallProc32W(std::uint32_t proc, std::span<const Cell> args,
                                     std::uint32_t pointerMask) = 0;

    // Windows and the mouse capture, for the window-handle conversion.
    virtual bool IsWindow(std::uint16_t window) = 0;
    // Returns the window that had the capture before, 0 if none.
    virtual std::uint16_t SetCapture(std::uint16_t window) = 0;
    virtual void ReleaseCapture() = 0;

    // Movable memory blocks: 0 is a failed allocation, a reallocation's handle replaces the old.
    virtual std::uint16_t GlobalAlloc(std::size_t bytes) = 0;
    virtual std::uint16_t GlobalReAlloc(std::uint16_t block, std::size_t bytes) = 0;
    virtual void* GlobalLock(std::uint16_t block) = 0;
    virtual void GlobalUnlock(std::uint16_t block) = 0;
    virtual void GlobalFree(std::uint16_t block) = 0;

    // The Yes/No box with the question icon and no owner; returns kIdYes or kIdNo.
    virtual int MessageBox(std::string_view text, std::string_view caption) = 0;
    // Ends the program with this exit code, running the exit procedures. A test's platform
    // records the code and returns.
    virtual void Exit(int code) = 0;
};

}  // namespace tav
