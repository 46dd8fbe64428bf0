// The real loader behind the call bridge: the program's built-in modules first, then shared
// libraries through dlopen and dlsym; calls go through libffi.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "trayicon/bridgeplatform.h"

namespace tav {

// Any C function; a built-in export is called with the argument types its template names.
using ExportedFunction = void (*)();

class RealLoaderPlatform final : public BridgePlatform {
  public:
    RealLoaderPlatform();

    // Makes name callable in the built-in module (matched without regard to case, with or
    // without ".dll"). A later registration of the same name replaces the function.
    void RegisterExport(std::string_view module, std::string_view name, ExportedFunction function);
    // The program's Yes/No box; without one the question goes to stderr and the answer is No.
    void SetYesNoBox(std::function<int(std::string_view text, std::string_view caption)> box);
    // Whether a window exists; without a check every non-zero handle counts as a window.
    void SetWindowCheck(std::function<bool(std::uint16_t)> check);
    std::uint16_t Capture() const { return capture_; }

    std::uint16_t LoadLibrary(std::string_view name) override;
    std::uintptr_t GetProcAddress(std::uint16_t module, std::string_view name) override;
    void FreeLibrary(std::uint16_t module) override;
    std::uint32_t LoadLibraryEx32W(const char* name) override;
    std::uint32_t GetProcAddress32W(std::uint32_t module, const char* name) override;
    void FreeLibrary32W(std::uint32_t module) override;
    std::int32_t CallProc32W(std::uint32_t proc, std::span<const Cell> args,
                             std::uint32_t pointerMask) override;
    bool IsWindow(std::uint16_t window) override;
    std::uint16_t SetCapture(std::uint16_t window) override;
    void ReleaseCapture() override;
    std::uint16_t GlobalAlloc(std::size_t bytes) override;
    std::uint16_t GlobalReAlloc(std::uint16_t block, std::size_t bytes) override;
    void* GlobalLock(std::uint16_t block) override;
    void GlobalUnlock(std::uint16_t block) override;
    void GlobalFree(std::uint16_t block) override;
    int MessageBox(std::string_view text, std::string_view caption) override;
    void Exit(int code) override;

  private:
    // One load: either a built-in module (by its folded name) or a dlopen handle.
    struct Load {
        bool inUse = false;
        std::string builtin;
        void* dl = nullptr;
    };
    static std::string Fold(std::string_view name);
    std::uint32_t ProcToken(ExportedFunction function);

    std::map<std::string, std::map<std::string, ExportedFunction>> builtins_;
    std::vector<Load> loads_;
    std::vector<ExportedFunction> procs_;
    std::map<std::uint16_t, std::vector<unsigned char>> blocks_;
    std::uint16_t nextBlock_ = 1;
    std::uint16_t capture_ = 0;
    std::function<int(std::string_view, std::string_view)> box_;
    std::function<bool(std::uint16_t)> windowCheck_;
};

// The program's one real loader.
RealLoaderPlatform& RealLoader();

}  // namespace tav
