/*
 * Stores a switch's moves as text, reads them back with strict checks, and replays them after the
 * writer has died. Keep builds the whole text in memory and WriteWhole swaps it in; Read refuses a
 * file that breaks the expected form, and RecoverSwitchRecord acts on what Read accepts.
 */
#include "engine/winsys/win32/switchrecordfile.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <sstream>

#include "engine/switching.h"
#include "engine/winsys/win32/utf16.h"

namespace tav {

namespace {

constexpr const char* kHeader = "tavrinth switch record 1";

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
    // In the same folder, because the rename below does not cross volumes; the process id keeps
    // two writers from sharing one temporary file.
    const std::wstring temporary = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L".new";
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // The flush puts the data on disk before the rename makes it the record. On any failure the
    // temporary file is deleted and the old record stays as it was.
    const bool ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
        written == bytes.size() && ::FlushFileBuffers(file) != 0;
    ::CloseHandle(file);
    if (!ok || ::MoveFileExW(temporary.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool SwitchRecordFile::Keep(const std::vector<RecordedMove>& moves) {
    if (moves.empty()) {
        return Remove();
    }
    const std::optional<std::wstring> path = win32::Widen(path_);
    if (!path || path->empty()) {
        return false;
    }
    std::string bytes = kHeader;
    bytes += "\r\npid " + std::to_string(::GetCurrentProcessId()) + "\r\n";
    for (const RecordedMove& m : moves) {
        // Window 66 at home in 10, 20, 300, 400 that does not stay becomes "66 10 20 300 400 0".
        // Read refuses more than kMostWindows such lines.
        bytes += std::to_string(m.window) + ' ' + std::to_string(m.home.left) + ' ' +
                 std::to_string(m.home.top) + ' ' + std::to_string(m.home.right) + ' ' +
                 std::to_string(m.home.bottom) + (m.stays ? " 1\r\n" : " 0\r\n");
    }
    return WriteWhole(*path, bytes);
}

bool SwitchRecordFile::Remove() {
    const std::optional<std::wstring> path = win32::Widen(path_);
    if (!path || path->empty()) {
        return false;
    }
    // A file that is already gone counts as removed.
    return ::DeleteFileW(path->c_str()) != 0 || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::optional<SwitchRecordFile::Kept> SwitchRecordFile::Read() const {
    const std::optional<std::wstring> path = win32::Widen(path_);
    if (!path || path->empty()) {
        return std::nullopt;
    }
    // Sharing everything lets another process delete the record while it is open here.
    const HANDLE file = ::CreateFileW(path->c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // A line per window of at most a few dozen bytes: anything larger is no record of ours.
    constexpr DWORD kMostBytes = 64 * (kMostWindows + 2);
    // The extra byte tells a file that is too large from one that just fits: the limit is 64 *
    // 8194 = 524416 bytes, and reading 524417 means there is more.
    std::string bytes(kMostBytes + 1, '\0');
    DWORD got = 0;
    const bool read = ::ReadFile(file, bytes.data(), kMostBytes + 1, &got, nullptr) != 0;
    ::CloseHandle(file);
    if (!read || got > kMostBytes) {
        return std::nullopt;
    }
    bytes.resize(got);

    std::istringstream in(bytes);
    std::string line;
    // getline drops the LF but leaves the CR, so the header is compared with it.
    if (!std::getline(in, line) || line != std::string(kHeader) + "\r") {
        return std::nullopt;
    }
    Kept kept;
    std::string word;
    if (!(in >> word >> kept.pid) || word != "pid") {
        return std::nullopt;
    }
    RecordedMove m;
    int stays = 0;
    while (in >> m.window >> m.home.left >> m.home.top >> m.home.right >> m.home.bottom >> stays) {
        if ((stays != 0 && stays != 1) || kept.moves.size() == kMostWindows) {
            return std::nullopt;
        }
        m.stays = stays == 1;
        kept.moves.push_back(m);
    }
    // At the end of the text the failed read sets eof; a word such as "x" stops the loop earlier,
    // and then the whole file is refused, moves already read included.
    if (!in.eof()) {
        return std::nullopt;  // a line that is no move
    }
    return kept;
}

// A record of another writer than deadPid is left untouched. The result counts the windows
// recorded, even if some could not be moved.
int RecoverSwitchRecord(WindowSystem& ws, const std::string& path, std::uint32_t deadPid) {
    SwitchRecordFile record(path);
    const std::optional<SwitchRecordFile::Kept> kept = record.Read();
    if (!kept || (deadPid != 0 && kept->pid != deadPid)) {
        return -1;
    }
    PutRecordedWindowsBack(ws, kept->moves);
    ws.KeepSwitchRecord({});  // sends the moves; a recovery's own record is none
    // Last, so that a recovery cut short leaves the record for another try.
    record.Remove();
    return static_cast<int>(kept->moves.size());
}

}  // namespace tav
