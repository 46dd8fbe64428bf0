// The call bridge: declare a library function once by name, library and argument template, then
// call it through the identifier the declaration returned.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "trayicon/bridgeplatform.h"

namespace tav {

// One entry of the table of declared functions; five 32-bit fields, 20 bytes.
struct ProcEntry32 {
    std::uint32_t Module32 = 0;
    std::uint32_t Proc32 = 0;
    std::uint32_t PointerMask = 0;
    std::uint32_t WindowMask = 0;
    std::uint32_t ArgCount = 0;
};
static_assert(sizeof(ProcEntry32) == 20);

inline constexpr int kMaxTemplateLetters = 32;
// The table grows by this many entries at a time.
inline constexpr int kTableStep = 10;

class Bridge {
  public:
    explicit Bridge(BridgePlatform& platform) : platform_(&platform) {}
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // The state of a freshly started program, on the given platform.
    void Reset(BridgePlatform& platform);

    // Returns the entry's index (0, 1, 2, ... in declaration order) or -(L+1) on failure, L the
    // template's length. Any failure sets DeclareFailed for good. Never shows a message.
    std::int32_t DeclareProc32(const char* procName, const char* libName, const char* argTemplate);

    // Calls the function behind identifier with args (one cell per template letter). A negative
    // identifier asks whether to continue: No ends the program with exit code 1, Yes returns 0.
    std::int32_t Call(std::span<Cell> args, std::int32_t identifier);

    // Releases every entry's library, last entry first, and frees the table.
    void Exit();

    bool DeclareFailed() const { return declareFailed_; }
    // The platform the bridge runs on; its Exit is the program's way to end.
    BridgePlatform& Platform() { return *platform_; }
    bool ThunksReady() const { return thunksReady_ != 0; }
    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    // A copy of entry index; index must be below Count().
    ProcEntry32 Entry(int index) const;

  private:
    bool SetUp();
    bool GrowTable();
    // The table's address, locking its block again when a failed growth left it unlocked.
    bool LockTable();
    void WindowArgTo32(Cell& cell);

    BridgePlatform* platform_;
    bool declareFailed_ = false;
    std::uint16_t thunksReady_ = 0;
    // The four entry points of the loader (found at set-up) and the two probes.
    std::uintptr_t callProc32W_ = 0;
    std::uintptr_t freeLibrary32W_ = 0;
    std::uintptr_t getProcAddress32W_ = 0;
    std::uintptr_t loadLibraryEx32W_ = 0;
    std::uint32_t getLastError_ = 0;
    std::uint32_t getCapture_ = 0;
    std::uint16_t tableHandle_ = 0;
    ProcEntry32* table_ = nullptr;
    std::int16_t count_ = 0;
    std::uint16_t capacity_ = 0;
};

// The program's one bridge. Call32Init prepares it (on the real loader unless a platform is
// given) and has its exit step run at program end even when the program ends through
// std::exit; main also runs Call32Exit itself once the forms are destroyed.
Bridge& GlobalBridge();
void Call32Init(BridgePlatform* platform = nullptr);
void Call32Exit();
std::int32_t DeclareProc32(const char* procName, const char* libName, const char* argTemplate);
bool DeclareFailed();

namespace bridge_detail {

template <typename T>
Cell ToCell(T value) {
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
        return static_cast<Cell>(reinterpret_cast<std::uintptr_t>(value));
    } else {
        static_assert(std::is_integral_v<T> && sizeof(T) <= 4,
                      "bridged arguments are 32-bit integers or pointers");
        return static_cast<Cell>(static_cast<std::uint32_t>(value));
    }
}

template <typename Tuple, std::size_t... I>
std::int32_t CallTuple(const Tuple& all, std::index_sequence<I...>) {
    std::array<Cell, sizeof...(I) + 1> cells{ToCell(std::get<I>(all))..., 0};
    auto identifier = std::get<sizeof...(I)>(all);
    static_assert(std::is_same_v<decltype(identifier), std::int32_t>,
                  "the last argument of Call32 is the identifier");
    return GlobalBridge().Call(std::span<Cell>(cells.data(), sizeof...(I)), identifier);
}

}  // namespace bridge_detail

// The typed call: the function's arguments in declaration order, then the identifier. A client
// keeps a function pointer of the matching type, e.g. &Call32<std::int32_t, void*, std::int32_t>.
template <typename... Args>
std::int32_t Call32(Args... args) {
    static_assert(sizeof...(Args) >= 1, "Call32 needs at least the identifier");
    return bridge_detail::CallTuple(std::forward_as_tuple(args...),
                                    std::make_index_sequence<sizeof...(Args) - 1>());
}

}  // namespace tav
