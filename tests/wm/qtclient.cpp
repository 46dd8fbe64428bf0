// A plain Qt 6 top-level window for the window-manager matrix: the title and the geometry come
// from the command line ("qtclient TITLE X Y W H"); a label makes its face non-uniform, so a
// picture of the screen shows whether it is drawn.
#include <QApplication>
#include <QLabel>
#include <QString>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 6) {
        return 2;
    }
    QLabel window(QStringLiteral("Qt 6 client: text on the face"));
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    window.setAlignment(Qt::AlignCenter);
    window.setGeometry(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt(),
                       QString::fromLatin1(argv[4]).toInt(), QString::fromLatin1(argv[5]).toInt());
    window.show();
    return app.exec();
}
