// The Qt message box and standard error box.
#include "qtboxes/qtboxes.h"

#include "qtboxes/dialogarea.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace tav {

namespace {

// The program's texts end lines with CR LF; a lone CR would show as a stray glyph in Qt.
QString DisplayText(std::string_view text) {
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

// A message box that centres itself on the pager's monitor once it knows its final size, which
// QMessageBox only settles while it is being shown.
class CentredMessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (event->spontaneous()) {
            return;
        }
        move(CentredIn(DialogMonitor(), frameGeometry().size()));
    }
};

void RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    CentredMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace

QString ProgramFileName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void QtMessageBoxes::ShowMessage(std::string_view text) {
    RunBox(parent_, QMessageBox::NoIcon, ProgramFileName(), DisplayText(text));
}

void QtMessageBoxes::ShowError(std::string_view message) {
    RunBox(parent_, QMessageBox::Critical, QStringLiteral("Tavrinth 2.5"),
           DisplayText(message) + QLatin1Char('.'));
}

}  // namespace tav
