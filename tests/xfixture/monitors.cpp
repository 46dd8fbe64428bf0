// RandR monitors on the fixture's server.
#include "tests/xfixture/monitors.h"

#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tav::test {

namespace {

// Holds a reply that xcb allocated with malloc. The deleter is a plain function pointer, so each
// construction has to pass &std::free; a null reply is never handed to it.
template <typename T>
using Owned = std::unique_ptr<T, decltype(&std::free)>;

// RRSetMonitor by hand: libxcb 1.15's own request leaves the length of its padding part
// unset, so it sends garbage (or trips an assertion) now and then.
xcb_void_cookie_t SendSetMonitor(xcb_connection_t* c, xcb_window_t root, xcb_atom_t name,
                                 bool primary, const Geometry& g,
                                 const std::vector<xcb_randr_output_t>& outputs) {
    // The fixed record comes first, then four bytes per output id: 24 bytes with no output, 28
    // with one. The size stays a multiple of four, so the request needs no padding part.
    std::vector<std::uint8_t> body(sizeof(xcb_randr_monitor_info_t) + 4 * outputs.size());
    xcb_randr_monitor_info_t info{};
    info.name = name;
    info.primary = primary ? 1 : 0;
    info.nOutput = static_cast<std::uint16_t>(outputs.size());
    info.x = static_cast<std::int16_t>(g.x);
    info.y = static_cast<std::int16_t>(g.y);
    info.width = static_cast<std::uint16_t>(g.width);
    info.height = static_cast<std::uint16_t>(g.height);
    // About 96 dots per inch.
    info.width_in_millimeters = static_cast<std::uint32_t>(g.width * 254 / 960);
    // 25.4 mm per inch over 96 dots is 254/960 in whole numbers: a height of 480 gives 127 mm.
    info.height_in_millimeters = static_cast<std::uint32_t>(g.height * 254 / 960);
    std::memcpy(body.data(), &info, sizeof info);
    if (!outputs.empty()) {
        std::memcpy(body.data() + sizeof info, outputs.data(), 4 * outputs.size());
    }
    xcb_randr_set_monitor_request_t request{};
    request.window = root;
    // xcb_send_request uses the two entries before the pointer it is given for itself, so the
    // request starts at parts[2] and the first two stay reserved.
    iovec parts[4];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    parts[3].iov_base = body.data();
    parts[3].iov_len = body.size();
    // The leading 2 counts the parts, header and body; the last 1 marks a request without a reply.
    const xcb_protocol_request_t protocol = {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    return {xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &protocol)};
}

bool Fail(std::string* problem, const std::string& why) {
    if (problem != nullptr) {
        *problem = why;
    }
    return false;
}

}  // namespace

// Replaces the server's defined monitors with the given ones, in order. A failure partway returns
// false and leaves the deletions and the monitors already set in place.
bool SetMonitors(XServer& x, const std::vector<TestMonitor>& monitors, std::string* problem) {
    xcb_connection_t* c = x.Connection();
    const xcb_window_t root = x.Root();
    Owned<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr), &std::free);
    if (!version || (version->major_version == 1 && version->minor_version < 5)) {
        return Fail(problem, "the server has no RandR 1.5");
    }
    // Away with the monitors defined before (the automatic one comes back by itself).
    Owned<xcb_randr_get_monitors_reply_t> old(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 0), nullptr), &std::free);
    if (old) {
        // Walks the reply, a snapshot, so deleting on the server does not disturb the iteration.
        for (auto it = xcb_randr_get_monitors_monitors_iterator(old.get()); it.rem != 0;
             xcb_randr_monitor_info_next(&it)) {
            if (it.data->automatic == 0) {
                std::free(
                    xcb_request_check(c, xcb_randr_delete_monitor_checked(c, root, it.data->name)));
            }
        }
    }
    Owned<xcb_randr_get_screen_resources_reply_t> resources(
        xcb_randr_get_screen_resources_reply(c, xcb_randr_get_screen_resources(c, root), nullptr),
        &std::free);
    if (!resources || xcb_randr_get_screen_resources_outputs_length(resources.get()) < 1) {
        return Fail(problem, "the server has no RandR output");
    }
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_outputs(resources.get())[0];
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const TestMonitor& m = monitors[i];
        const xcb_atom_t name = x.Atom(m.name);
        std::vector<xcb_randr_output_t> outputs;
        // RandR takes an output away from its earlier monitor when another claims it, so only the
        // first monitor gets the output and the rest have none.
        if (i == 0) {
            outputs.push_back(output);
        }
        // Waits for the server's verdict; null means success. The code is copied out before the
        // error is freed.
        if (xcb_generic_error_t* error =
                xcb_request_check(c, SendSetMonitor(c, root, name, m.primary, m.rect, outputs))) {
            const int code = error->error_code;
            std::free(error);
            return Fail(problem,
                        "RRSetMonitor " + m.name + " failed with error " + std::to_string(code));
        }
    }
    // Clearing the primary first makes the next request a real change even if this output was
    // primary already.
    xcb_randr_set_output_primary(c, root, XCB_NONE);
    xcb_randr_set_output_primary(c, root, output);
    x.Sync();
    return true;
}

}  // namespace tav::test
