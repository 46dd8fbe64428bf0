// A scriptable loader for the bridge tests: modules and exports by name, failures on demand, and a
// log of every platform operation in the order the bridge made it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "trayicon/bridgeplatform.h"

namespace tav::test {

// Stands in for the system beneath the bridge and lets a test decide which operations fail. Tests
// name exports with AddExport and set the public knobs; the bridge then calls the overrides, which
// hand out made-up handles and note what was asked. Modules, procs and memory blocks live in
// private maps keyed by those handles, so a leak shows up in liveLoads or LiveBlocks. The knobs
// are read at the moment of each call and can be changed between two declarations.
class RecordingPlatform : public BridgePlatform {
  public:
    struct CallRecord {
        std::uint32_t proc;
        std::vector<Cell> args;
        std::uint32_t pointerMask;
    };

    RecordingPlatform() {
        // What every working system offers: the loader's entry points, the probe and GetCapture.
        AddExport("kernel32", "GetLastError");
        AddExport("user32", "GetCapture");
    }

    // Makes name an export of module; returns its proc address.
    std::uint32_t AddExport(const std::string& module, const std::string& name) {
        // Numbers are shared by all modules, so a proc address alone identifies the function in
        // CallProc32W.
        std::uint32_t proc = nextProc_++;
        modules_[module][name] = proc;
        procNames_[proc] = name;
        return proc;
    }

    // --- knobs ---
    std::uint16_t kernelHandle = 0x100;
    // Affects the 16-bit GetProcAddress; names looked up in 32-bit modules depend on AddExport
    // instead.
    std::set<std::string> missingEntryPoints;
    bool failAlloc = false;
    bool failReAlloc = false;
    // Makes GlobalLock return null while the block itself stays allocated.
    bool failLock = false;
    int boxAnswer = kIdYes;
    std::set<std::uint16_t> windows;                   // the handles IsWindow accepts
    std::map<std::uint16_t, std::uint32_t> handles32;  // what GetCapture answers per window
    // Supplies the result of a declared function; left empty, calls return 0.
    std::function<std::int32_t(const CallRecord&)> onCall;

    // --- what happened ---
    std::vector<std::string> log;
    std::vector<CallRecord> calls;  // calls of declared functions (GetCapture is only logged)
    std::vector<std::uint32_t> freed32;
    std::vector<std::size_t> blockSizes;  // the size of each (re)allocation, in order
    std::vector<int> exitCodes;
    std::vector<std::pair<std::string, std::string>> boxes;
    // Successful LoadLibraryEx32W calls minus FreeLibrary32W calls; the 16-bit LoadLibrary is not
    // counted.
    int liveLoads = 0;
    std::uint16_t capture = 0;

    std::uint16_t LoadLibrary(std::string_view name) override {
        log.push_back("LoadLibrary " + std::string(name));
        return kernelHandle;
    }
    std::uintptr_t GetProcAddress(std::uint16_t, std::string_view name) override {
        log.push_back("GetProcAddress " + std::string(name));
        // The log has just grown, so the address is nonzero and differs from line to line: as the
        // second entry it is 0x1002.
        return missingEntryPoints.count(std::string(name)) != 0 ? 0 : 0x1000 + log.size();
    }
    void FreeLibrary(std::uint16_t) override { log.push_back("FreeLibrary"); }

    std::uint32_t LoadLibraryEx32W(const char* name) override {
        log.push_back(std::string("LoadLibraryEx32W ") + name);
        if (modules_.count(name) == 0) {
            return 0;
        }
        // A new handle per load, even for the same module, so that tests can match releases to
        // loads.
        std::uint32_t handle = nextModule_++;
        loadedName_[handle] = name;
        ++liveLoads;
        return handle;
    }
    std::uint32_t GetProcAddress32W(std::uint32_t module, const char* name) override {
        log.push_back(std::string("GetProcAddress32W ") + name);
        // An unknown handle maps to an empty name without exports, so the lookup gives 0.
        const auto& exports = modules_[loadedName_[module]];
        auto found = exports.find(name);
        return found != exports.end() ? found->second : 0;
    }
    void FreeLibrary32W(std::uint32_t module) override {
        log.push_back("FreeLibrary32W " + loadedName_[module]);
        freed32.push_back(module);
        // Not checked against the handle, so releasing one load twice makes the count too low and
        // the tests see it.
        --liveLoads;
    }
    std::int32_t CallProc32W(std::uint32_t proc, std::span<const Cell> args,
                             std::uint32_t pointerMask) override {
        log.push_back("CallProc32W " + procNames_[proc]);
        // Answers for the window that holds the capture at this moment, so the bridge has to call
        // SetCapture first. A window without an entry gives 0.
        if (procNames_[proc] == "GetCapture") {
            auto found = handles32.find(capture);
            return found != handles32.end() ? static_cast<std::int32_t>(found->second) : 0;
        }
        // The arguments are copied, since the span's cells belong to the caller and may be gone
        // when a test reads the record.
        calls.push_back({proc, {args.begin(), args.end()}, pointerMask});
        return onCall ? onCall(calls.back()) : 0;
    }

    bool IsWindow(std::uint16_t window) override { return windows.count(window) != 0; }
    std::uint16_t SetCapture(std::uint16_t window) override {
        log.push_back("SetCapture " + std::to_string(window));
        std::uint16_t before = capture;
        capture = window;
        return before;
    }
    void ReleaseCapture() override {
        log.push_back("ReleaseCapture");
        capture = 0;
    }

    std::uint16_t GlobalAlloc(std::size_t bytes) override {
        // Returns before the size is noted, so blockSizes lists successful allocations only.
        if (failAlloc) {
            return 0;
        }
        blockSizes.push_back(bytes);
        std::uint16_t handle = nextBlock_++;
        // A nonzero fill, so a bridge that takes new memory for zeroed reads 0xCD bytes.
        blocks_[handle].assign(bytes, 0xCD);
        return handle;
    }
    std::uint16_t GlobalReAlloc(std::uint16_t block, std::size_t bytes) override {
        // The old block stays valid after a refusal, as with the Windows function.
        if (failReAlloc) {
            return 0;
        }
        blockSizes.push_back(bytes);
        // Always moves, so a bridge that keeps the old address would read freed memory.
        std::uint16_t handle = nextBlock_++;
        auto& moved = blocks_[handle];
        // Copied before the old block is erased; references into a std::map survive inserting and
        // erasing other keys.
        moved = blocks_[block];
        moved.resize(bytes, 0xCD);
        blocks_.erase(block);
        return handle;
    }
    void* GlobalLock(std::uint16_t block) override {
        if (failLock || blocks_.count(block) == 0) {
            return nullptr;
        }
        return blocks_[block].data();
    }
    void GlobalUnlock(std::uint16_t) override {}
    void GlobalFree(std::uint16_t block) override {
        // Frees are logged but allocations are not, so a test that compares the whole log sees no
        // line for a new table.
        log.push_back("GlobalFree");
        blocks_.erase(block);
    }
    std::size_t LiveBlocks() const { return blocks_.size(); }

    int MessageBox(std::string_view text, std::string_view caption) override {
        boxes.emplace_back(std::string(text), std::string(caption));
        return boxAnswer;
    }
    // Returns to the caller, so code after an exit request still runs in the tests.
    void Exit(int code) override { exitCodes.push_back(code); }

    // The log entries that start with prefix, in order.
    std::vector<std::string> LogOf(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : log) {
            // Searching backwards from position 0 can match only at the start of the line.
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

  private:
    std::map<std::string, std::map<std::string, std::uint32_t>> modules_;
    std::map<std::uint32_t, std::string> procNames_;
    // Names stay after a release, so a late FreeLibrary32W is still logged with its module.
    std::map<std::uint32_t, std::string> loadedName_;
    std::map<std::uint16_t, std::vector<unsigned char>> blocks_;
    std::uint32_t nextProc_ = 0x7000;
    std::uint32_t nextModule_ = 0x5000;
    // Starts at 1 because 0 means failure.
    std::uint16_t nextBlock_ = 1;
};

}  // namespace tav::test
