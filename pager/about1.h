// The about box: the program's name and build in a framed memo, and an OK button.
#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class QTextEdit;

namespace tav {

class TResolutionFix;

class TAboutdlg : public QDialog {
    Q_OBJECT
  public:
    // Made once on first use and kept; it stays on top and shows centred on the display.
    explicit TAboutdlg(QWidget* parent = nullptr);

    // Closes the box, which ends its modal showing; the box is hidden, not destroyed.
    void OKBtnClick();

    QFrame* Bevel1 = nullptr;
    QTextEdit* Memo1 = nullptr;
    QPushButton* OKBtn = nullptr;
    TResolutionFix* ResolutionFix1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tav
