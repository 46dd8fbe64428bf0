// Joining the Qt event loop to the X11 window system, and Qt's image readers as its decoder.
#include "pager/x11loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSocketNotifier>
#include <QTimer>

#include "engine/winsys/xcb/xcbwindowsystem.h"

namespace tav {

void WireEventLoop(XcbWindowSystem& ws, QObject* context) {
    if (!ws.Connected()) {
        return;
    }
    auto* events = new QSocketNotifier(ws.Fd(), QSocketNotifier::Read, context);
    auto* resume = new QTimer(context);
    resume->setSingleShot(true);
    auto process = [&ws, events, resume] {
        ws.ProcessEvents();
        const auto later = ws.ReadLaterFor();
        if (later.count() > 0) {
            events->setEnabled(false);
            if (!resume->isActive()) {
                resume->start(static_cast<int>(later.count()));
            }
        } else {
            events->setEnabled(true);
        }
    };
    QObject::connect(events, &QSocketNotifier::activated, context, process);
    QObject::connect(resume, &QTimer::timeout, context, process);
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context, process);
    }
}

bool ReadImageFile(const std::string& path, DecodedImage& image) {
    // Opened by its bytes: a name in the settings need not be UTF-8, and a QString made of it
    // would name another file (Qt replaces the bytes it cannot decode).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // The suffix is only the first guess; the reader goes by the content when that fails.
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    QByteArray suffix;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        suffix = QByteArray(path.data() + dot + 1, static_cast<qsizetype>(path.size() - dot - 1))
                     .toLower();
    }
    QImageReader reader(&file, suffix);
    QImage picture = reader.read();
    if (picture.isNull()) {
        return false;
    }
    picture = picture.convertToFormat(QImage::Format_RGB32);
    image.width = picture.width();
    image.height = picture.height();
    image.pixels.resize(static_cast<std::size_t>(image.width) *
                        static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < image.width; ++x) {
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                         static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(line[x]) & 0xffffffu;
        }
    }
    return true;
}

}  // namespace tav
