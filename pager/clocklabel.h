// The clock line: a label whose text changes every second. Where the window system can show a
// finished picture over the pager's window (ClockFace), the label builds that picture from
// glyphs drawn once and hands it over, so that the toolkit neither lays the text out nor repaints
// and flushes its window every second; elsewhere it paints itself like any label.
#pragma once

#include <QHash>
#include <QImage>
#include <QLabel>
#include <cstdint>
#include <vector>

#include "engine/winsys/clockface.h"

namespace tav {

class ClockLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ClockLabel(QWidget* parent = nullptr);

    // The window system that shows the line from the next text on; nullptr: the label paints it.
    void SetFace(ClockFace* face);
    // Writes the clock's text.
    void SetClockText(const QString& text);
    // Shows the present text again, as in a native window that the toolkit made anew.
    void Redraw();
    // The line as the face shows it: width() x height() pixels 0xRRGGBB, row by row.
    const std::vector<std::uint32_t>& Picture();
    // Whether the face shows the line now (and the toolkit leaves it unpainted).
    bool DrawnByFace() const { return drawnByFace_; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // A glyph on the background colour, pixels 0xRRGGBB, and how far it moves the pen.
    struct Cell {
        int width = 0;
        int height = 0;
        qreal advance = 0;
        std::uint32_t ground = 0;
        std::vector<std::uint32_t> pixels;
    };
    const Cell& Glyph(QChar c, int quarter);
    void ShowInFace();

    ClockFace* face_ = nullptr;
    bool drawnByFace_ = false;
    std::vector<std::uint32_t> background_;  // the frame on the background, without text
    std::vector<std::uint32_t> picture_;
    QHash<quint32, Cell> glyphs_;  // by character and quarter pixel
};

}  // namespace tav
