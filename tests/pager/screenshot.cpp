// Draws the pager on a real X server for the pictures in docs/: the narrow pager, then the open
// window list with one line selected. Run under an X server of 640 by 480 that the caller started.
#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "engine/winsys/fakedesktop.h"
#include "pagerfixture.h"

// Shows the real pager form over a fake desktop with made-up windows and saves two pictures of it.
// Nested single-shot timers do the work once the event loop runs: the first picture, then opening
// the list, then selecting a line and taking the second picture. The pauses between them let the
// window be drawn before it is grabbed.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s pager.png pager-list.png\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    tav::FakeDesktop desk(640, 480);
    desk.SetWindowsDirectory(dir.path().toStdString());
    for (const char* name : {"progl1.dat", "backdrop.dat"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
        // Only backdrop.dat starts with b: it gets nine wallpaper lines, one for each screen,
        // while progl1.dat stays empty.
        if (name[0] == 'b') {
            for (int i = 0; i < 9; ++i) {
                file.write("(None)\r\n");
            }
        }
    }
    // Screens lie 1000 apart around home, so Editor at 1100,-900 is one right and one up, on
    // screen 3.
    desk.AddWindow(1, "Terminal - ~/src", {40, 30, 600, 400});
    desk.AddWindow(2, "Editor - notes.txt", {1100, -900, 1500, -500});
    desk.AddWindow(3, "Mail - Inbox", {-900, 100, -300, 400});
    desk.AddWindow(4, "Clock", {1200, 1200, 1300, 1300});
    desk.AddWindow(5, "Calculator", {300, 1100, 500, 1300});
    tav::test::RecordingBoxes boxes;
    tav::TTavrinthForm1 form(desk, boxes);
    form.show();
    auto grab = [&](const char* path) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect r = form.frameGeometry();
        QPixmap shot = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
        if (!shot.save(QString::fromLocal8Bit(path))) {
            std::fprintf(stderr, "cannot write %s\n", path);
            QCoreApplication::exit(1);
        }
    };
    QTimer::singleShot(1500, &form, [&] {
        form.clocktimerTimer();
        grab(argv[1]);
        form.CloseList1->trigger();
        QTimer::singleShot(800, &form, [&] {
            // A refresh drops the selection, so the timer stops before the line is selected.
            form.Timer1->SetEnabled(false);
            form.ListBox1->item(1)->setSelected(true);
            QTimer::singleShot(500, &form, [&] {
                grab(argv[2]);
                QCoreApplication::exit(0);
            });
        });
    });
    return QApplication::exec();
}
