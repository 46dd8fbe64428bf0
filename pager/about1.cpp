// The about box.
#include "pager/about1.h"

#include "qtboxes/dialogarea.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "pager/tavrinthicon.h"
#include "scaling/resfix.h"

namespace tav {

// Builds the whole about box once, from child widgets at fixed pixel positions, and leaves only
// placement and focus to each showing. The constructor fills the memo, centres its text and wires
// the OK button to the handler that accepts the dialog. The show handler then moves the box and
// focuses OK again, so a box that is kept and reshown starts from the same state.
TAboutdlg::TAboutdlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Aboutdlg"));
    // The trailing blank belongs to the caption.
    setWindowTitle(QStringLiteral("Tavrinth 2.5 "));
    setWindowIcon(TavrinthIcon());
    setFixedSize(309, 217);

    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // Sized in pixels rather than points, so the text keeps its proportion to the fixed pixel
    // geometry below whatever the display's DPI.
    font.setPixelSize(11);
    font.setBold(true);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);

    // Siblings stack in creation order, so the frame has to come before the memo that lies inside
    // it.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(5, 8, 300, 161);

    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(68, 18, 175, 140);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(QStringLiteral("Tavrinth 2.5 \nfor\nWindows '95\n\nBuild: 2.5.02"));
    // Alignment belongs to each paragraph, so the text must be set first; its four newlines give
    // five blocks, the blank one included.
    for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat format = cursor.blockFormat();
        format.setAlignment(Qt::AlignHCenter);
        cursor.setBlockFormat(format);
    }
    // The memo sits on the button face and is disabled, so it takes neither focus nor input;
    // its text stays black rather than greyed, so the box remains readable.
    QPalette memoPal = Memo1->palette();
    // Disabled is the group that gets painted once the memo is disabled below.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        memoPal.setColor(group, QPalette::Base, memoPal.color(group, QPalette::Button));
        memoPal.setColor(group, QPalette::Text, Qt::black);
    }
    Memo1->setPalette(memoPal);
    Memo1->setEnabled(false);

    OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"),
                            this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(118, 181, 77, 27);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &TAboutdlg::OKBtnClick);

    ResolutionFix1 = new TResolutionFix(this);
    ResolutionFix1->setObjectName(QStringLiteral("ResolutionFix1"));

    OKBtn->setFocus();
}

// Hides the dialog with the result Accepted.
void TAboutdlg::OKBtnClick() {
    accept();
}

void TAboutdlg::showEvent(QShowEvent* event) {
    // The base class handles the event first, before the box is moved.
    QDialog::showEvent(event);
    // Centred on the pager's monitor.
    move(CentredIn(DialogMonitor(), frameGeometry().size()));
    OKBtn->setFocus();
}

}  // namespace tav
