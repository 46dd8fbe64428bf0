// Icon handles: a table from handle to the icon that made it.
#include "trayicon/icon.h"

#include <map>

namespace tav {

namespace {

// Lets an icon's image be found by a 16-bit number. Handle enters the icon in this shared table on
// demand; changing the image or destroying the icon removes the entry, so the stored pointers
// refer to living icons.
std::map<std::uint16_t, const TIcon*>& Handles() {
    static std::map<std::uint16_t, const TIcon*> handles;
    return handles;
}

}  // namespace

TIcon::~TIcon() {
    ReleaseHandle();
}

void TIcon::ReleaseHandle() {
    if (handle_ != 0) {
        Handles().erase(handle_);
        handle_ = 0;
    }
}

void TIcon::Assign(const TIcon* other) {
    if (other == this) {
        return;
    }
    ReleaseHandle();
    image_ = other != nullptr ? other->image_ : QImage();
}

void TIcon::LoadFromImage(const QImage& image) {
    ReleaseHandle();
    image_ = image;
}

std::uint32_t TIcon::Handle() {
    if (Empty()) {
        return 0;
    }
    if (handle_ == 0) {
        static std::uint16_t next = 0;
        auto& handles = Handles();
        // With all 65535 nonzero values taken, the search below would never end.
        if (handles.size() >= 0xFFFF) {
            return 0;
        }
        do {
            // Wraps from 0xFFFF to 0, which is skipped because it means no handle.
            ++next;
        } while (next == 0 || handles.count(next) != 0);
        handle_ = next;
        handles[handle_] = this;
    }
    return handle_;
}

const QImage* TIcon::FromHandle(std::uint32_t handle) {
    // Checked before narrowing, or 0x10001 would find handle 1.
    if (handle == 0 || handle > 0xFFFF) {
        return nullptr;
    }
    auto found = Handles().find(static_cast<std::uint16_t>(handle));
    return found != Handles().end() ? &found->second->Image() : nullptr;
}

}  // namespace tav
