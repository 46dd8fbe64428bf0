// The X11 notification area: the system-tray protocol on the backend's own xcb connection,
// whose events a socket notifier hands to Qt's event loop.
#include "trayicon/xembedtray.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/winsys/xcb/xcbreply.h"
#include "trayicon/icon.h"
#include "trayicon/utilwindow.h"

namespace tav {

namespace {

// Shows icons as small X11 windows and asks the owner of the system tray selection to embed them.
// ShellNotifyIcon adds, changes and deletes the entries of icons_, while ProcessEvents drains the
// connection and has HandleEvent redraw, dock and track them. Mouse buttons travel back through
// PostMessage to the hidden window that the icon names. An icon can exist without a tray and is
// docked when one announces itself. A null connection_ means the area is off, and requests then
// return 0.
constexpr std::uint32_t kSystemTrayRequestDock = 0;
constexpr std::uint32_t kXEmbedMapped = 1;
constexpr std::uint16_t kInitialSize = 22;
// The face of an icon without image and behind transparent pixels.
constexpr std::uint32_t kBackground = 0xC0C0C0;
constexpr int kFallbackDoubleClickMs = 400;

// Qt's style hints need a QGuiApplication; without one the fixed interval serves.
int DoubleClickInterval() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        return QGuiApplication::styleHints()->mouseDoubleClickInterval();
    }
    return kFallbackDoubleClickMs;
}

// QToolTip belongs to the widgets module, so each use of it here is guarded by this test for a
// QApplication.
bool HaveWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

XEmbedTray::XEmbedTray(const XcbConnection& program, QObject* parent) : QObject(parent) {
    if (!program.Connected()) {
        return;
    }
    int screenNumber = 0;
    connection_ = xcb_connect(program.DisplayName().c_str(), &screenNumber);
    // xcb_connect returns an object even when it fails, and that object too must be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The screens come as a list without random access: for screen 1 the iterator steps once from
    // screen 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    screen_ = screens.data;
    // The program's atoms hold on this connection too; the tray's name is the screen's, so
    // both connections must be on the same screen.
    if (screenNumber != program.ScreenNumber()) {
        Disconnect();
        return;
    }
    const XcbAtoms& atoms = program.Atoms();
    trayAtom_ = atoms.systemTray;
    opcodeAtom_ = atoms.systemTrayOpcode;
    managerAtom_ = atoms.manager;
    xembedInfoAtom_ = atoms.xembedInfo;

    // A tray that starts later announces itself with MANAGER on the root window.
    const std::uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // MANAGER is sent to the clients that selected StructureNotify on the root, hence this mask.
    xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &rootMask);
    gc_ = xcb_generate_id(connection_);
    // A graphics context works only on drawables with the root and depth it was made for. The icon
    // windows copy their depth from the root, so one context serves them all.
    xcb_create_gc(connection_, gc_, screen_->root, 0, nullptr);
    xcb_flush(connection_);

    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ProcessEvents(); });
    // Replies can pull events into xcb's queue without the socket turning readable again.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { ProcessEvents(); });
    }
}

XEmbedTray::~XEmbedTray() {
    if (connection_ == nullptr) {
        return;
    }
    for (const auto& icon : icons_) {
        xcb_destroy_window(connection_, icon->window);
    }
    xcb_free_gc(connection_, gc_);
    // The requests above may still sit in xcb's buffer; the flush sends them before the connection
    // closes.
    xcb_flush(connection_);
    Disconnect();
}

void XEmbedTray::Disconnect() {
    // The notifier watches the connection's descriptor, so it must go before xcb_disconnect closes
    // that descriptor.
    notifier_.reset();
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    // The server destroys a client's windows when its connection closes, so only the entries are
    // dropped here.
    icons_.clear();
    tray_ = 0;
}

XEmbedTray::Icon* XEmbedTray::Find(std::uint32_t hWnd, std::uint32_t uID) {
    for (const auto& icon : icons_) {
        if (icon->hWnd == hWnd && icon->uID == uID) {
            return icon.get();
        }
    }
    return nullptr;
}

const XEmbedTray::Icon* XEmbedTray::Find(std::uint32_t hWnd, std::uint32_t uID) const {
    // The cast lets both versions share one search, which changes nothing.
    return const_cast<XEmbedTray*>(this)->Find(hWnd, uID);
}

XEmbedTray::Icon* XEmbedTray::FindWindow(xcb_window_t window) {
    for (const auto& icon : icons_) {
        if (icon->window == window) {
            return icon.get();
        }
    }
    return nullptr;
}

xcb_window_t XEmbedTray::IconWindow(std::uint32_t hWnd, std::uint32_t uID) const {
    const Icon* icon = Find(hWnd, uID);
    return icon != nullptr ? icon->window : 0;
}

// Becomes true only when a ReparentNotify shows the window under a parent other than the root, not
// when the dock request is sent.
bool XEmbedTray::Docked(std::uint32_t hWnd, std::uint32_t uID) const {
    const Icon* icon = Find(hWnd, uID);
    return icon != nullptr && icon->docked;
}

std::int32_t XEmbedTray::ShellNotifyIcon(std::int32_t message, const NotifyIconData& data) {
    if (connection_ == nullptr) {
        return 0;
    }
    std::int32_t result = 0;
    Icon* icon = Find(data.hWnd, data.uID);
    switch (message) {
        case NIM_ADD: {
            // A second add with the same hWnd and uID returns 0 and leaves the existing icon as it
            // was.
            if (icon != nullptr) {
                break;
            }
            auto added = std::make_unique<Icon>();
            added->hWnd = data.hWnd;
            added->uID = data.uID;
            Apply(*added, data);
            // The entry is still local here, so a failed window creation drops it and icons_ never
            // holds an icon without a window.
            if (!CreateWindow(*added)) {
                break;
            }
            icons_.push_back(std::move(added));
            // The icon stays listed even if Dock finds no tray and the result is 0, because the
            // MANAGER handler docks the icons it finds in this list.
            result = Dock(*icons_.back()) ? 1 : 0;
            break;
        }
        case NIM_MODIFY:
            if (icon != nullptr) {
                Apply(*icon, data);
                Draw(*icon);
                result = 1;
            }
            break;
        case NIM_DELETE:
            if (icon != nullptr) {
                if (HaveWidgets() && QToolTip::isVisible()) {
                    QToolTip::hideText();
                }
                // The window is destroyed before the erase, which frees the entry that icon points
                // to.
                xcb_destroy_window(connection_, icon->window);
                icons_.erase(std::find_if(icons_.begin(), icons_.end(),
                                          [icon](const auto& i) { return i.get() == icon; }));
                result = 1;
            }
            break;
        default:
            break;
    }
    // Requests only collect in xcb's buffer until a flush, so this one sends whatever the message
    // caused.
    xcb_flush(connection_);
    return result;
}

// Copies only the fields whose flag is set; the others keep their earlier values. A modify with
// NIF_TIP alone therefore leaves the image and the callback unchanged.
void XEmbedTray::Apply(Icon& icon, const NotifyIconData& data) {
    if (data.uFlags & NIF_MESSAGE) {
        icon.callback = data.uCallbackMessage;
    }
    if (data.uFlags & NIF_ICON) {
        // The area keeps its own copy, as the icon's owner may change or free it.
        const QImage* image = TIcon::FromHandle(data.hIcon);
        // A handle that names no icon clears the image, and Draw then paints the plain background.
        icon.image = image != nullptr ? *image : QImage();
    }
    if (data.uFlags & NIF_TIP) {
        // strnlen stops at kTipBytes, so a tip that fills its field without a closing zero is
        // still read within bounds.
        icon.tip =
            QString::fromUtf8(data.szTip, static_cast<qsizetype>(strnlen(data.szTip, kTipBytes)));
    }
}

// Makes the icon's window as an unmapped child of the root and sets the properties a tray reads.
// The caller must not list the icon when this returns false.
bool XEmbedTray::CreateWindow(Icon& icon) {
    icon.window = xcb_generate_id(connection_);
    icon.width = icon.height = kInitialSize;
    const std::uint32_t values[] = {
        kBackground,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS |
            XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW |
            XCB_EVENT_MASK_LEAVE_WINDOW,
    };
    xcb_void_cookie_t created = xcb_create_window_checked(
        connection_, XCB_COPY_FROM_PARENT, icon.window, screen_->root, 0, 0, icon.width,
        icon.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Waiting for the check costs a round trip but reports a failure here rather than as a later
    // event. xcb allocates the error with malloc, so it is released with free.
    if (xcb_generic_error_t* error = xcb_request_check(connection_, created)) {
        std::free(error);
        return false;
    }
    // The two words are the XEMBED version, 0, and the flags. The mapped flag asks the embedding
    // tray to map the window, which is why nothing here maps it.
    const std::uint32_t info[] = {0, kXEmbedMapped};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, icon.window, xembedInfoAtom_,
                        xembedInfoAtom_, 32, 2, info);
    // Trays size their sockets by the icon's normal hints: the minimum and base size.
    constexpr std::uint32_t kMinAndBaseSize = 16 | 256;
    // The property is 18 words of 32 bits, and word 0 tells which of the others count: 16 for the
    // minimum size plus 256 for the base size gives 272.
    std::uint32_t hints[18] = {};
    hints[0] = kMinAndBaseSize;
    hints[5] = hints[6] = kInitialSize;    // minimum width, height
    hints[15] = hints[16] = kInitialSize;  // base width, height
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, icon.window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    static const char name[] = "Tavrinth";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, icon.window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof name - 1, name);
    static const char windowClass[] = "tavrinth\0Tavrinth";
    // WM_CLASS is two strings that each end in a zero, so the closing zero is counted: 8 + 1 + 8 +
    // 1 = 18 bytes. WM_NAME above needs none and sends 8.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, icon.window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof windowClass, windowClass);
    return true;
}

// Blocks until the server answers. The owner is asked for on each call rather than remembered, so
// Dock notices a changed tray.
xcb_window_t XEmbedTray::TrayOwner() {
    // No answer counts as no tray.
    const auto reply = AwaitReply(connection_, xcb_get_selection_owner_reply,
                                  xcb_get_selection_owner(connection_, trayAtom_),
                                  [](const xcb_generic_error_t*) {});
    return reply ? reply->owner : 0;
}

// True means only that a tray exists and the request was sent. The docked flag follows later, when
// the tray reparents the window.
bool XEmbedTray::Dock(Icon& icon) {
    const xcb_window_t owner = TrayOwner();
    if (owner == 0) {
        return false;
    }
    // The event mask needs setting only once per owner; tray_ remembers the window whose
    // DestroyNotify matters.
    if (owner != tray_) {
        tray_ = owner;
        // Its DestroyNotify tells us when the tray goes away.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, owner, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = owner;
    request.type = opcodeAtom_;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = kSystemTrayRequestDock;
    request.data.data32[2] = icon.window;
    // With an empty event mask the server delivers the message to the client that created the
    // owner window.
    xcb_send_event(connection_, 0, owner, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&request));
    return true;
}

void XEmbedTray::Draw(const Icon& icon) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // The canvas bytes are sent unconverted as 24-bit depth, so other depths and byte orders are
    // not drawn at all.
    if (screen_->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return;  // the background pixel still shows where the icon is
    }
    QImage canvas(icon.width, icon.height, QImage::Format_RGB32);
    canvas.fill(QColor::fromRgb(kBackground));
    if (!icon.image.isNull()) {
        QPainter painter(&canvas);
        const QImage scaled =
            icon.image.scaled(canvas.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The scaled image keeps its proportions and is centred: a 32x16 image in a 22x22 window
        // becomes 22x11 and starts at x 0, y 5.
        painter.drawImage((icon.width - scaled.width()) / 2, (icon.height - scaled.height()) / 2,
                          scaled);
    }
    // Large icons go in strips that each fit one request.
    const std::size_t rowBytes = static_cast<std::size_t>(canvas.bytesPerLine());
    // The server's limit counts units of 4 bytes, and 64 bytes are left for the request's header.
    // A limit of 65535 gives 262076 bytes; a canvas 1000 pixels wide has rows of 4000 bytes, so 65
    // rows fit, and 1000 rows take 16 requests.
    const std::size_t maxBytes = xcb_get_maximum_request_length(connection_) * 4u - 64u;
    const int rowsPerRequest = std::max<int>(1, static_cast<int>(maxBytes / rowBytes));
    for (int y = 0; y < canvas.height(); y += rowsPerRequest) {
        // The last strip may be shorter, so that it never reads past the canvas.
        const int rows = std::min(rowsPerRequest, canvas.height() - y);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, icon.window, gc_,
                      static_cast<std::uint16_t>(canvas.width()), static_cast<std::uint16_t>(rows),
                      0, static_cast<std::int16_t>(y), 0, 24,
                      static_cast<std::uint32_t>(rowBytes * rows), canvas.constScanLine(y));
    }
}

void XEmbedTray::HandleButton(Icon& icon, std::uint8_t button, bool press, xcb_timestamp_t time) {
    // X buttons 1, 2, 3: left, middle, right; the wheel's buttons mean nothing here.
    static constexpr std::uint32_t kDown[] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    if (button < 1 || button > 3) {
        return;
    }
    // The three Windows messages of a button are consecutive, so the offsets below work for each:
    // for the left button 0x201 is down, 0x202 up and 0x203 double click.
    std::uint32_t mouse = 0;
    if (!press) {
        mouse = kDown[button] + 1;  // the button's UP message
    } else if (icon.pressButton == button &&
               time - icon.pressTime <= static_cast<xcb_timestamp_t>(DoubleClickInterval())) {
        // The time difference is unsigned, so it stays right when the server's 32-bit millisecond
        // clock wraps between the two presses.
        mouse = kDown[button] + 2;  // the button's DBLCLK message
        // Forgetting the press keeps a third quick one from counting as another double click: with
        // an interval of 400, left presses at 0, 100 and 200 ms give down, double click, down.
        icon.pressButton = 0;
    } else {
        mouse = kDown[button];
        icon.pressButton = button;
        icon.pressTime = time;
    }
    // An icon without a callback message reports nothing. Otherwise wParam carries the icon's uID
    // and lParam the mouse message, and the hidden window gets them from Qt's queue, not inside
    // this handler.
    if (icon.callback != 0) {
        PostMessage(icon.hWnd, icon.callback, icon.uID, static_cast<std::intptr_t>(mouse));
    }
}

// The entries stay, marked undocked, so that the next tray can take them. The remembered press is
// cleared, so a press in the old tray cannot pair with one in the new.
void XEmbedTray::TrayGone() {
    tray_ = 0;
    for (const auto& icon : icons_) {
        icon->docked = false;
        icon->pressButton = 0;
    }
}

void XEmbedTray::HandleEvent(xcb_generic_event_t* event) {
    // The top bit marks an event sent by another client. MANAGER arrives that way, as 33 + 128 =
    // 161, and the mask brings it back to 33, XCB_CLIENT_MESSAGE.
    switch (event->response_type & 0x7F) {
        case 0:
            // Errors of requests on windows that a tray destroyed meanwhile: nothing to do.
            break;
        case XCB_EXPOSE: {
            auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
            // count tells how many expose events still follow for this window; drawing at 0 paints
            // once for the whole series.
            if (Icon* icon = FindWindow(e->window); icon != nullptr && e->count == 0) {
                Draw(*icon);
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (Icon* icon = FindWindow(e->window); icon != nullptr && e->width > 0) {
                // The event also reports plain moves, so the icon is redrawn only when its size
                // differs. The new size must be stored first, because Draw makes its canvas from
                // it.
                if (icon->width != e->width || icon->height != e->height) {
                    icon->width = e->width;
                    icon->height = e->height;
                    Draw(*icon);
                }
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (Icon* icon = FindWindow(e->window); icon != nullptr) {
                icon->docked = e->parent != screen_->root;
                if (!icon->docked) {
                    // Handed back to the root by a tray that went away: not a window of its own.
                    xcb_unmap_window(connection_, icon->window);
                }
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (e->window == tray_ && tray_ != 0) {
                TrayGone();
            }
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
            // Managers of other selections announce themselves with the same message, so the
            // second data word must name this screen's tray selection.
            if (e->window == screen_->root && e->type == managerAtom_ &&
                e->data.data32[1] == trayAtom_) {
                // A tray started: every icon that has no tray now docks in it.
                tray_ = 0;
                // With tray_ back at 0, the first Dock selects DestroyNotify on the new owner.
                // Icons that are still docked get no second request.
                for (const auto& icon : icons_) {
                    if (!icon->docked) {
                        Dock(*icon);
                    }
                }
            }
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // Press and release events have the same layout in xcb, so one cast serves both and
            // response_type tells them apart.
            auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
            if (Icon* icon = FindWindow(e->event); icon != nullptr) {
                HandleButton(*icon, e->detail, (event->response_type & 0x7F) == XCB_BUTTON_PRESS,
                             e->time);
            }
            break;
        }
        case XCB_ENTER_NOTIFY: {
            auto* e = reinterpret_cast<xcb_enter_notify_event_t*>(event);
            if (Icon* icon = FindWindow(e->event);
                icon != nullptr && !icon->tip.isEmpty() && HaveWidgets()) {
                QToolTip::showText(QPoint(e->root_x, e->root_y), icon->tip);
            }
            break;
        }
        case XCB_LEAVE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_leave_notify_event_t*>(event);
            if (FindWindow(e->event) != nullptr && HaveWidgets()) {
                QToolTip::hideText();
            }
            break;
        }
        default:
            break;
    }
}

// Runs when the socket turns readable and also before the event loop sleeps, so events already in
// xcb's queue do not wait for new traffic.
void XEmbedTray::ProcessEvents() {
    if (connection_ == nullptr) {
        return;
    }
    xcb_flush(connection_);
    // xcb_poll_for_event never blocks and returns null once nothing is queued; each event it hands
    // out must be freed here.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        HandleEvent(event);
        std::free(event);
        if (connection_ == nullptr) {
            return;
        }
    }
    // The poll also returns null on a broken connection, so the error state tells that apart from
    // an empty queue.
    if (xcb_connection_has_error(connection_) != 0) {
        // The display went away; the program runs on without its icon.
        Disconnect();
        return;
    }
    // Sends what the handlers queued, such as image strips and dock requests, before control
    // returns to the event loop.
    xcb_flush(connection_);
}

namespace {

// Not owned here. It is read only when the area is made, so it must be set before the first
// NotificationArea call that gets that far, and must still be valid then.
const XcbConnection* programConnection = nullptr;

}  // namespace

void SetNotificationAreaConnection(const XcbConnection* program) {
    programConnection = program;
}

XEmbedTray* NotificationArea() {
    // The application object owns the area as its child. The guarded pointer turns null when the
    // area is deleted, and the one-time flag below keeps a later call from making another.
    static QPointer<XEmbedTray> area;
    // The icon belongs on the display the program's windows are on; a program on another
    // platform (offscreen tests, for one) has no notification area and touches no display.
    if (area.isNull() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        static bool made = false;  // one try per run: a missing display stays missing
        if (!made) {
            made = true;
            if (programConnection != nullptr) {
                area = new XEmbedTray(*programConnection, QCoreApplication::instance());
            } else {
                // A program that named no connection: one of the area's own on $DISPLAY,
                // kept while the area lives.
                auto* own = new XcbConnection(nullptr);
                area = new XEmbedTray(*own, QCoreApplication::instance());
                // destroyed is emitted by the QObject base after XEmbedTray's own destructor has
                // run, so the area has closed its connection before own is deleted.
                QObject::connect(area.data(), &QObject::destroyed, [own] { delete own; });
            }
        }
    }
    return area.data();
}

}  // namespace tav
