// The clock line (see clocklabel.h).
#include "pager/clocklabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace tav {

ClockLabel::ClockLabel(QWidget* parent) : QLabel(parent) {}

void ClockLabel::SetFace(ClockFace* face) {
    face_ = face;
    Redraw();
}

void ClockLabel::SetClockText(const QString& text) {
    // With the face showing the line, the label's updates are off, so this stores the text
    // and repaints nothing.
    setText(text);
    if (face_ != nullptr) {
        ShowInFace();
    }
}

void ClockLabel::Redraw() {
    if (face_ != nullptr) {
        ShowInFace();
    } else if (drawnByFace_) {
        drawnByFace_ = false;
        setUpdatesEnabled(true);
    }
}

void ClockLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            background_ = QImage();
            glyphs_.clear();
            break;
        default:
            break;
    }
}

void ClockLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    background_ = QImage();
}

// A glyph drawn once per quarter pixel of its start, as the toolkit places text between pixels.
const QImage& ClockLabel::Glyph(QChar c, int quarter) {
    const quint32 key = (static_cast<quint32>(c.unicode()) << 2) | static_cast<quint32>(quarter);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) {
        return *it;
    }
    const QFontMetricsF metrics(font());
    QImage glyph(static_cast<int>(std::ceil(metrics.horizontalAdvance(c) + 1.0)),
                 static_cast<int>(std::ceil(metrics.height())), QImage::Format_RGB32);
    glyph.fill(palette().color(backgroundRole()));
    QPainter p(&glyph);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(QPointF(quarter / 4.0, metrics.ascent()), QString(c));
    return *glyphs_.insert(key, glyph);
}

std::vector<std::uint32_t> ClockLabel::Picture() {
    if (background_.size() != size()) {
        background_ = QImage(size(), QImage::Format_RGB32);
        background_.fill(palette().color(backgroundRole()));
        QPainter p(&background_);
        QStyleOptionFrame frame;
        initStyleOption(&frame);
        style()->drawControl(QStyle::CE_ShapedFrame, &frame, &p, this);
    }
    QImage picture = background_.copy();
    const QString line = text();
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    qreal total = 0;
    for (const QChar c : line) {
        total += metrics.horizontalAdvance(c);
    }
    // Centred as the label centres its text; each glyph's cell is copied in whole, clipped to
    // the contents, and only the glyph's ink (pixels that differ from the background) lands, so
    // that a neighbour's cell never wipes out the end of the glyph before it.
    const QRgb ground = palette().color(backgroundRole()).rgb() & 0xffffffu;
    qreal pen = area.x() + (area.width() - total) / 2.0;
    const int top =
        area.y() + static_cast<int>(std::floor((area.height() - metrics.height()) / 2.0 + 0.5));
    for (const QChar c : line) {
        const int left = static_cast<int>(std::floor(pen));
        const int quarter = static_cast<int>(std::floor((pen - left) * 4.0)) & 3;
        const QImage& glyph = Glyph(c, quarter);
        for (int row = 0; row < glyph.height(); ++row) {
            const int y = top + row;
            if (y < area.top() || y > area.bottom()) {
                continue;
            }
            const auto* from = reinterpret_cast<const QRgb*>(glyph.constScanLine(row));
            auto* to = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int i = 0; i < glyph.width(); ++i) {
                const int x = left + i;
                if (x >= area.left() && x <= area.right() && (from[i] & 0xffffffu) != ground) {
                    to[x] = from[i];
                }
            }
        }
        pen += metrics.horizontalAdvance(c);
    }
    std::vector<std::uint32_t> rgb(static_cast<std::size_t>(width()) *
                                   static_cast<std::size_t>(height()));
    for (int y = 0; y < height(); ++y) {
        const auto* line32 = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int i = 0; i < width(); ++i) {
            rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) +
                static_cast<std::size_t>(i)] = line32[i] & 0xffffffu;
        }
    }
    return rgb;
}

void ClockLabel::ShowInFace() {
    QWidget* top = window();
    // The face works in the native window's pixels; a scaled display keeps the toolkit's
    // painting.
    const bool possible = top != nullptr && top->internalWinId() != 0 &&
                          devicePixelRatioF() == 1.0 && width() > 0 && height() > 0;
    bool shown = false;
    if (possible) {
        const QPoint at = mapTo(top, QPoint(0, 0));
        const std::vector<std::uint32_t> rgb = Picture();
        shown = face_->Show(static_cast<std::uint32_t>(top->internalWinId()), at.x(), at.y(),
                            width(), height(), rgb.data());
    }
    if (shown != drawnByFace_) {
        drawnByFace_ = shown;
        setUpdatesEnabled(!shown);
    }
}

}  // namespace tav
