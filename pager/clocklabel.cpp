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
            background_.clear();
            glyphs_.clear();
            break;
        default:
            break;
    }
}

void ClockLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    background_.clear();
}

// A glyph drawn once per quarter pixel of its start, as the toolkit places text between pixels.
const ClockLabel::Cell& ClockLabel::Glyph(QChar c, int quarter) {
    const quint32 key = (static_cast<quint32>(c.unicode()) << 2) | static_cast<quint32>(quarter);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) {
        return *it;
    }
    const QFontMetricsF metrics(font());
    Cell cell;
    cell.advance = metrics.horizontalAdvance(c);
    cell.width = static_cast<int>(std::ceil(cell.advance + 1.0));
    cell.height = static_cast<int>(std::ceil(metrics.height()));
    cell.ground = palette().color(backgroundRole()).rgb() & 0xffffffu;
    QImage glyph(cell.width, cell.height, QImage::Format_RGB32);
    glyph.fill(palette().color(backgroundRole()));
    QPainter p(&glyph);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(QPointF(quarter / 4.0, metrics.ascent()), QString(c));
    p.end();
    cell.pixels.resize(static_cast<std::size_t>(cell.width) *
                       static_cast<std::size_t>(cell.height));
    for (int y = 0; y < cell.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
        for (int x = 0; x < cell.width; ++x) {
            cell.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(cell.width) +
                        static_cast<std::size_t>(x)] = line[x] & 0xffffffu;
        }
    }
    return *glyphs_.insert(key, cell);
}

const std::vector<std::uint32_t>& ClockLabel::Picture() {
    const int w = width();
    const int h = height();
    if (background_.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
        QImage frame(size(), QImage::Format_RGB32);
        frame.fill(palette().color(backgroundRole()));
        QPainter p(&frame);
        QStyleOptionFrame option;
        initStyleOption(&option);
        style()->drawControl(QStyle::CE_ShapedFrame, &option, &p, this);
        p.end();
        background_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                background_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                            static_cast<std::size_t>(x)] = line[x] & 0xffffffu;
            }
        }
    }
    picture_ = background_;
    const QString line = text();
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    qreal total = 0;
    for (const QChar c : line) {
        total += Glyph(c, 0).advance;
    }
    // Centred as the label centres its text; each glyph's cell is clipped to the contents, and
    // only its ink (pixels that differ from the background) lands, so that a neighbour's cell
    // never wipes out the end of the glyph before it.
    qreal pen = area.x() + (area.width() - total) / 2.0;
    const int top =
        area.y() + static_cast<int>(std::floor((area.height() - metrics.height()) / 2.0 + 0.5));
    const int rowFrom = std::max(area.top(), top);
    for (const QChar c : line) {
        const int left = static_cast<int>(std::floor(pen));
        const int quarter = static_cast<int>(std::floor((pen - left) * 4.0)) & 3;
        const Cell& cell = Glyph(c, quarter);
        const int colFrom = std::max(area.left(), left);
        const int colTo = std::min(area.right() + 1, left + cell.width);
        const int rowTo = std::min(area.bottom() + 1, top + cell.height);
        for (int y = rowFrom; y < rowTo; ++y) {
            const std::uint32_t* from =
                cell.pixels.data() + static_cast<std::size_t>((y - top) * cell.width);
            std::uint32_t* to = picture_.data() + static_cast<std::size_t>(y * w);
            for (int x = colFrom; x < colTo; ++x) {
                const std::uint32_t ink = from[x - left];
                if (ink != cell.ground) {
                    to[x] = ink;
                }
            }
        }
        pen += cell.advance;
    }
    return picture_;
}

void ClockLabel::ShowInFace() {
    QWidget* top = window();
    // The native window as it is now: a change of the window's style makes it anew, and the
    // widget's own id can still name the old one then. The face works in the native window's
    // pixels; a scaled display keeps the toolkit's painting.
    QWindow* native = top != nullptr ? top->windowHandle() : nullptr;
    const bool possible = native != nullptr && native->handle() != nullptr &&
                          devicePixelRatioF() == 1.0 && width() > 0 && height() > 0;
    bool shown = false;
    if (possible) {
        const QPoint at = mapTo(top, QPoint(0, 0));
        const std::vector<std::uint32_t>& rgb = Picture();
        shown = face_->Show(static_cast<std::uint32_t>(native->winId()), at.x(), at.y(), width(),
                            height(), rgb.data());
    }
    if (shown != drawnByFace_) {
        drawnByFace_ = shown;
        setUpdatesEnabled(!shown);
    }
}

}  // namespace tav
