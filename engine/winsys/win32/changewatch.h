// What tells the census that something it reads may have changed: window events of every
// process (SetWinEventHook, out of context, so they arrive through this thread's message queue)
// for top-level windows created, destroyed, shown, hidden, restacked, moved, renamed, minimized
// or restored, and the display's size.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tav {

class ChangeWatch {
  public:
    ChangeWatch();
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // The count of changes: the events that have arrived are taken first (without removing any
    // posted message). nullopt when the hooks could not be installed, or under Wine, which
    // reports no other process's events: then nothing tells.
    std::optional<std::uint64_t> Revision();
    // A change this program made itself (its own moves).
    void Bump() { ++revision_; }

  private:
    static void CALLBACK OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                 LONG child, DWORD thread, DWORD time);

    std::vector<HWINEVENTHOOK> hooks_;
    std::uint64_t revision_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace tav
