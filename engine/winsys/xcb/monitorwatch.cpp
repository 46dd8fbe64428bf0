// Reading the monitors from RandR and Xinerama, and RandR's change notifications.
#include "engine/winsys/xcb/monitorwatch.h"

#include <xcb/randr.h>
#include <xcb/xinerama.h>

#include <string>

#include "engine/monitors.h"
#include "engine/winsys/xcb/xcbconnection.h"
#include "engine/winsys/xcb/xcbreply.h"

namespace tav {

namespace {

// Keeps the list of monitors that RandR or Xinerama reports and drops it when RandR announces a
// change. Watch() learns which extensions answer and selects RandR's events; Monitors() calls it
// first if that has not happened, then reads the sources into known_. Note() empties known_ when
// given one of those events, so the next Monitors() reads again.
void Ignore(const xcb_generic_error_t*) {}

}  // namespace

void MonitorWatch::Watch() {
    // Leaves asked_ false, so Monitors() tries again on its next call.
    if (!x_.Connected()) {
        return;
    }
    xcb_connection_t* c = x_.Get();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    const xcb_query_extension_reply_t* xinerama = xcb_get_extension_data(c, &xcb_xinerama_id);
    // Both versions in one round trip. The server answers RandR's monitor requests only to a
    // client that has said it knows 1.5.
    std::optional<xcb_randr_query_version_cookie_t> randrVersion;
    std::optional<xcb_xinerama_is_active_cookie_t> active;
    if (randr != nullptr && randr->present) {
        randrVersion = xcb_randr_query_version(c, 1, 5);
    }
    if (xinerama != nullptr && xinerama->present) {
        active = xcb_xinerama_is_active(c);
    }
    if (randrVersion) {
        const auto v = AwaitReply(c, xcb_randr_query_version_reply, *randrVersion, Ignore);
        if (v) {
            // 1.4 gives false, 1.5 and 2.0 give true. Events are selected below either way, so an
            // older RandR still reports changes though ReadRandr() then returns nothing.
            randr15_ = v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5);
            randrEvents_ = randr->first_event;
            xcb_randr_select_input(
                c, x_.Root(),
                XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                    XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
        }
    }
    if (active) {
        const auto a = AwaitReply(c, xcb_xinerama_is_active_reply, *active, Ignore);
        xinerama_ = a && a->state != 0;
    }
    // Set even when neither extension is present, so that the questions are not put again on each
    // read.
    asked_ = true;
}

bool MonitorWatch::Note(const xcb_generic_event_t* event) {
    // With a base of 0 the test below would match response type 0, which is how xcb hands over
    // errors.
    if (randrEvents_ == 0) {
        return false;
    }
    // The top bit marks an event that a client sent with SendEvent; without the mask its code
    // would not match.
    const std::uint8_t type = event->response_type & 0x7f;
    // ScreenChangeNotify, and Notify with its subcodes (crtc, output, property, resource).
    if (type != randrEvents_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY &&
        type != randrEvents_ + XCB_RANDR_NOTIFY) {
        return false;
    }
    // Only forgets the list; the reading waits for Monitors(), so a burst of events costs one
    // read.
    known_.reset();
    ++revision_;
    return true;
}

std::vector<Monitor> MonitorWatch::Monitors(int width, int height) {
    if (!asked_) {
        Watch();
    }
    if (!known_ && x_.Connected()) {
        std::vector<Monitor> monitors = ReadRandr();
        if (xinerama_) {
            std::vector<Monitor> heads = ReadXinerama();
            // On a tie RandR's list stays, since it has names and the primary flag: one monitor
            // against two heads takes the heads, two against two keeps RandR's.
            if (heads.size() > monitors.size()) {
                monitors = std::move(heads);
            }
        }
        // An empty result is kept too, so a failed read is not repeated until Note() clears it.
        known_ = std::move(monitors);
    }
    // The list is kept uncut and fitted to the size on each call, so another width or height needs
    // no new read.
    return UsableMonitors(known_.value_or(std::vector<Monitor>{}), width, height);
}

std::vector<Monitor> MonitorWatch::ReadRandr() {
    std::vector<Monitor> monitors;
    if (!randr15_) {
        return monitors;
    }
    xcb_connection_t* c = x_.Get();
    // The 1 asks for active monitors only.
    const auto reply = AwaitReply(c, xcb_randr_get_monitors_reply,
                                  xcb_randr_get_monitors(c, x_.Root(), 1), Ignore);
    if (!reply) {
        return monitors;
    }
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem != 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& m = *it.data;
        monitors.push_back(Monitor{"", {m.x, m.y, m.x + m.width, m.y + m.height}, m.primary != 0});
        // Every name is requested before the first is awaited, which saves a round trip per
        // monitor. Both vectors grow together, so names[i] belongs to monitors[i].
        names.push_back(xcb_get_atom_name(c, m.name));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (const auto name = AwaitReply(c, xcb_get_atom_name_reply, names[i], Ignore)) {
            // The name in the reply has no terminating null, hence the explicit length. If the
            // request fails, the monitor stays with an empty name.
            monitors[i].name.assign(
                xcb_get_atom_name_name(name.get()),
                static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
        }
    }
    return monitors;
}

std::vector<Monitor> MonitorWatch::ReadXinerama() {
    std::vector<Monitor> heads;
    xcb_connection_t* c = x_.Get();
    const auto reply =
        AwaitReply(c, xcb_xinerama_query_screens_reply, xcb_xinerama_query_screens(c), Ignore);
    if (!reply) {
        return heads;
    }
    const xcb_xinerama_screen_info_t* info = xcb_xinerama_query_screens_screen_info(reply.get());
    const int count = xcb_xinerama_query_screens_screen_info_length(reply.get());
    for (int i = 0; i < count; ++i) {
        // Xinerama gives neither names nor a primary flag, so the first head counts as primary.
        heads.push_back(Monitor{"",
                                {info[i].x_org, info[i].y_org, info[i].x_org + info[i].width,
                                 info[i].y_org + info[i].height},
                                i == 0});
    }
    return heads;
}

}  // namespace tav
