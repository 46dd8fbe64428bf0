// A desktop of the manager that is never shown as the hiding place: one added past the user's
// where the manager allows it, else the last fixed one (or one taken over from a program that
// died); its number of desktops given back to the user's at the close.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/winsys/xcb/hidingplace.h"

namespace tav {

class HidingDesktopPlace : public HidingPlace {
  public:
    explicit HidingDesktopPlace(HidingContext& context) : context_(context) {}

    // Whether the running manager's desktops can be used: it lists them, and has not refused
    // to bring a window back from one.
    bool Usable() const;
    // The desktop, found (or added) and checked with a round trip of `window` the first time;
    // false where there is none or the manager does not bring windows back. A manager without
    // a desktop to spare is looked for once only (NoSpareDesktop).
    bool Ensure(xcb_window_t window) override;
    // Where the manager raises each window it moves to another desktop
    // (KeepsOrderOfWindowsBack), the change is queued for SendQueuedMessages.
    void Hide(xcb_window_t window, const HidingState& s) override;
    void Show(xcb_window_t window, const HidingState& s) override;
    void ManagerChanged() override;
    // Asks the manager to remove the desktop added past the user's, if one was added and is
    // still the last, and waits until the count is the user's again; true once it is.
    bool Close() override;
    // Sends the removal of the added desktop without waiting; false when there is none to
    // remove.
    bool SendRemoval();

    // Takes over the hiding desktop of a program that died (its record, for the running
    // manager), if the manager has it now where the record puts it; the record is this
    // program's from now on.
    bool Adopt(const HidingDesktopRecord& desktop);

    // Whether a desktop hides, and which (counted from 0).
    bool Have() const { return have_; }
    std::uint32_t Desktop() const { return desktop_; }
    // Whether it was taken over from a program that died.
    bool Adopted() const { return adopted_; }
    // Looked for in vain under this manager: it has no desktop to spare.
    bool NoSpareDesktop() const { return noSpare_; }
    // The user's number of desktops, as last read.
    std::uint32_t UserDesktops() const { return userDesktops_; }

    // Whether the manager leaves windows sent back from another desktop unmapped; said once on
    // stderr, and desktops are not used from then on.
    bool ReturnsUnmapped() const { return returnsUnmapped_; }
    void SayReturnsUnmapped();

    // Whether windows brought back from the hiding desktop come back in the order they left in
    // without a restack of their own: under managers that raise each window they move to
    // another desktop, which get the windows bottom first.
    bool KeepsOrderOfWindowsBack() const;
    std::size_t QueuedMessages() const { return queued_.size(); }
    // Sends the queued changes of desktop, each window's latest only, bottom first; fromTop is
    // a window's place in the stacking, 0 for the topmost (unknown ones at the bottom). The
    // shown desktop is read once per batch.
    void SendQueuedMessages(const std::function<int(xcb_window_t)>& fromTop);

    // Moves on each time the desktop added for hiding has appeared or gone.
    std::uint64_t CountChanges() const { return countChanges_; }

  private:
    bool Find();
    bool RoundTrip(xcb_window_t window);
    bool WaitForDesktop(xcb_window_t window, std::uint32_t desktop);
    // To the hiding desktop, or back to the shown one (its place deleted after the message).
    void SendChange(xcb_window_t window, bool show);
    // After asking the manager back to the user's number of desktops: until the count has kept
    // it for a while, it is asked again whenever it differs.
    void HoldUsersCount();
    const char* Who() const;

    HidingContext& context_;
    std::uint32_t desktop_ = 0;
    bool have_ = false;
    bool added_ = false;
    bool adopted_ = false;  // taken over from a program that died
    std::uint32_t userDesktops_ = 0;
    bool refused_ = false;
    bool noSpare_ = false;          // looked for once per manager: each look may wait in vain
    bool returnsUnmapped_ = false;  // the manager leaves windows sent back unmapped
    bool askedBack_ = false;        // asked back to the user's number of desktops
    // Each window's latest change of desktop not sent yet: true back to the shown desktop.
    std::vector<std::pair<xcb_window_t, bool>> queued_;
    // The desktop shown, read once per batch of changes.
    std::optional<std::uint32_t> shownDesktop_;
    std::uint64_t countChanges_ = 0;
};

}  // namespace tav
