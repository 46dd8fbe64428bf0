// The pager's menu commands, dialogs, the tray icon, the clock and staying on top.
#include "pager/main1.h"

#include <QAction>
#include <QMenu>
#include <QTime>

#include "engine/census.h"
#include "engine/monitors.h"
#include "pager/about1.h"
#include "pager/main1_internal.h"
#include "settings/config.h"
#include "settings/wallpaper.h"

namespace tav {

// --- the menu commands ---

void TTavrinthForm1::ShowWindow1Click() {
    RunHandler(boxes_, [&] {
        if (ShowWindow1->isChecked()) {
            hide();
            Timer1->SetEnabled(false);
            ShowWindow1->setChecked(false);
        } else {
            show();
            raise();
            activateWindow();
            Timer1->SetEnabled(true);
            ShowWindow1->setChecked(true);
        }
    });
}

void TTavrinthForm1::BringForward() {
    if (!ShowWindow1->isChecked()) {
        ShowWindow1Click();
        return;
    }
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void TTavrinthForm1::TrayIcon1Click(QObject* /*sender*/, Qt::MouseButton button,
                                    Qt::KeyboardModifiers /*shift*/, int /*x*/, int /*y*/) {
    RunHandler(boxes_, [&] {
        if (button == Qt::RightButton) {
            const Rect monitor = FindPagerMonitor(ws_, monitorName_).monitor;
            PopupMenu1->popup(QPoint(monitor.right - 30, monitor.bottom - 100));
        }
    });
}

void TTavrinthForm1::TrayIcon1DblClick(QObject* /*sender*/, Qt::MouseButton button,
                                       Qt::KeyboardModifiers /*shift*/, int /*x*/, int /*y*/) {
    RunHandler(boxes_, [&] {
        if (button == Qt::LeftButton) {
            ShowWindow1->trigger();
        }
    });
}

void TTavrinthForm1::Clock1Click() {
    RunHandler(boxes_, [&] {
        Clock1->setChecked(!Clock1->isChecked());
        if (Clock1->isChecked()) {
            resize(width(), height() + Panel2->height() + 1);
            move(x(), y() - Panel2->height());
            clocktimer->SetEnabled(true);
        } else {
            resize(width(), kHeightWithoutClock);
            move(x(), y() + Panel2->height());
            clocktimer->SetEnabled(false);
            if (width() < kListOpenThreshold) {
                Timer1->SetEnabled(false);
            }
        }
    });
}

void TTavrinthForm1::clocktimerTimer() {
    RunHandler(boxes_, [&] {
        const QTime now = QTime::currentTime();
        Panel3->SetClockText(QString::fromStdString(
            FormatLongTime(timeFormat_, now.hour(), now.minute(), now.second())));
    });
}

void TTavrinthForm1::toptimerTimer() {
    RunHandler(boxes_, [&] { RaiseIfCovered(); });
}

bool TTavrinthForm1::RaiseIfCovered() {
    // Managers that ignore the "above" hint (and no manager at all) let a raised window cover
    // the pager; raising it again keeps it on top there too. Only when something covers it:
    // under a manager each raise is a restack, which costs the manager and the server work for
    // nothing. Not inside a switch or a move: asking would send their queued moves before the
    // step has queued them all.
    if (AlwaysonTop1 != nullptr && AlwaysonTop1->isChecked() && isVisible() &&
        !switchQueue_.Busy() && (!coveredCheck_ || coveredCheck_())) {
        raise();
        return true;
    }
    return false;
}

void TTavrinthForm1::StackingChanged() {
    RunHandler(boxes_, [&] {
        const auto now = std::chrono::steady_clock::now();
        if (lastPromptRaise_ && now - *lastPromptRaise_ < std::chrono::seconds(1)) {
            return;  // covered again so soon: the next tick of toptimer raises it
        }
        if (RaiseIfCovered()) {
            lastPromptRaise_ = now;
        }
    });
}

void TTavrinthForm1::SetStayOnTop(bool on) {
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window; the pager stays shown.
    if (wasVisible) {
        show();
    }
}

void TTavrinthForm1::AlwaysonTop1Click() {
    RunHandler(boxes_, [&] {
        TakeCensus(ws_, listBox1Lines_, listBox2Lines_);
        if (AlwaysonTop1->isChecked()) {
            AlwaysonTop1->setChecked(false);
            TakeCensus(ws_, listBox1Lines_, listBox2Lines_);
            SetStayOnTop(false);
        } else {
            AlwaysonTop1->setChecked(true);
            TakeCensus(ws_, listBox1Lines_, listBox2Lines_);
            SetStayOnTop(true);
        }
    });
}

QWidget* TTavrinthForm1::ConfigDialog() const {
    return configDialog_.get();
}

void TTavrinthForm1::Configure1Click() {
    RunHandler(boxes_, [&] {
        if (!configDialog_) {
            if (configDialogs_ == nullptr) {
                ownConfigDialogs_ = std::make_shared<QtConfigDialogs>();
                configDialogs_ = ownConfigDialogs_.get();
            }
            // No parent: like the about box it belongs to the program, not to the pager.
            configDialog_ = std::make_unique<TConfigDialog>(nullptr, ws_, *configDialogs_);
        }
        configDialog_->Present();
    });
}

void TTavrinthForm1::About1Click() {
    RunHandler(boxes_, [&] {
        if (!aboutdlg_) {
            aboutdlg_ = std::make_unique<TAboutdlg>();
        }
        aboutdlg_->exec();
    });
}

void TTavrinthForm1::ScreenSaver1Click() {
    RunHandler(boxes_, [&] { RunScreenSaver(ws_, settingsPrefix_, ssrunLines_, boxes_); });
}

}  // namespace tav
