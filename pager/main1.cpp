// The pager window and its handlers.
#include "pager/main1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTime>
#include <QWheelEvent>
#include <QWindow>

#include "engine/census.h"
#include "engine/errors.h"
#include "engine/monitors.h"
#include "pager/about1.h"
#include "pager/activationglue.h"
#include "pager/placement.h"
#include "pager/tavrinthicon.h"
#include "qtboxes/dialogarea.h"
#include "scaling/resfix.h"
#include "settings/config.h"
#include "settings/launcher.h"
#include "settings/settingsfile.h"
#include "settings/wallpaper.h"
#include "trayicon/trayicon.h"

namespace tav {

namespace {

// Pager geometry.
constexpr int kNarrowWidth = 112;        // buttons only
constexpr int kWideWidth = 464;          // with the window list
constexpr int kListOpenThreshold = 200;  // wider than this: the window list is open
constexpr int kHeight = 132;
constexpr int kHeightWithoutClock = 102;
constexpr int kListLineHeight = 12;

// The proportional bold face of the buttons and panels.
QFont SystemFont() {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

// The fixed-pitch face of the clock line and the window list.
QFont TerminalFont(int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixelSize);
    font.setBold(false);
    return font;
}

void SetBlackText(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    widget->setPalette(palette);
}

// Every line of the window list has the same fixed height.
class FixedLineDelegate : public QStyledItemDelegate {
  public:
    FixedLineDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

  private:
    int height_;
};

QListWidget* MakeList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    return list;
}

QListWidget* MakeHiddenList(QWidget* parent, const char* name, bool multiSelect) {
    QListWidget* list = MakeList(parent, name);
    list->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::SingleSelection);
    list->hide();
    return list;
}

bool IsPopupWindow(const QWindow* window) {
    const Qt::WindowType type = window->type();
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::Drawer;
}

}  // namespace

// The pager owns every list; the Lines views are made over the widgets as they are made.
TTavrinthForm1::TTavrinthForm1(WindowSystem& ws, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ws_(ws),
      boxes_(boxes),
      listBox1Lines_(*(ListBox1 = MakeList(this, "ListBox1"))),
      listBox2Lines_(*(ListBox2 = MakeHiddenList(this, "ListBox2", true))),
      startlist_(std::make_unique<TextList>()),
      backdropLines_(*(backdroplist = MakeList(this, "backdroplist"))),
      ssrunLines_(*(ssrunlist = MakeHiddenList(this, "ssrunlist", false))),
      switchQueue_(
          boxes_, [this](int screen) { RunSwitch(screen); }, [this] { close(); }) {
    ListBox3 = MakeHiddenList(this, "ListBox3", true);
    ListBox4 = MakeHiddenList(this, "ListBox4", false);
    setObjectName(QStringLiteral("TavrinthForm1"));
    setWindowTitle(QString());
    setFont(SystemFont());
    // The design size; FormCreate and FormActivate give the pager its running size.
    resize(460, 133);

    const PagerLists lists{listBox1Lines_, listBox2Lines_, listBox3Lines_, listBox4Lines_};
    switcher_ = std::make_unique<ScreenSwitcher>(ws_, lists, *this);
    switcher_->UseRefresh(&listRefresh_);
    mover_ = std::make_unique<WindowMover>(ws_, lists, *this);
    activationGlue_ =
        std::make_unique<ActivationGlue>(ws_, switchQueue_, [this] { return ShownScreen(); });
    // The time format is fixed for the run, as the locale is.
    timeFormat_ = LongTimeFormatFromLocale();

    BuildLayout();
    BuildMenus();
    ConnectHandlers();

    // The icon's stored properties in their load order: the add carries only the callback, the
    // stored image is read in without reaching the shell, and the tip shows image and tip.
    TrayIcon1 = new TTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->SetPopupMenu(PopupMenu1);
    TrayIcon1->SetEnabled(true);
    TrayIcon1->Icon()->LoadFromImage(TavrinthIconImage());
    TrayIcon1->SetOnClick(std::bind_front(&TTavrinthForm1::TrayIcon1Click, this));
    TrayIcon1->SetOnDblClick(std::bind_front(&TTavrinthForm1::TrayIcon1DblClick, this));
    TrayIcon1->SetTip("Tavrinth 2.0");

    ResolutionFix1 = new TResolutionFix(this);
    ResolutionFix1->setObjectName(QStringLiteral("ResolutionFix1"));
    ResolutionFix2 = new TResolutionFix(this);
    ResolutionFix2->setObjectName(QStringLiteral("ResolutionFix2"));
    ResolutionFix3 = new TResolutionFix(this);
    ResolutionFix3->setObjectName(QStringLiteral("ResolutionFix3"));

    Timer1->start();
    clocktimer->start();
    toptimer->start();
    // Dialogs, boxes and the about box open on the pager's monitor.
    SetDialogMonitor(this, [this] { return ToQRect(FindPagerMonitor(ws_, monitorName_).monitor); });
    FormCreate();
}

TTavrinthForm1::~TTavrinthForm1() {
    ClearDialogMonitor(this);
}

void TTavrinthForm1::BuildLayout() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(1, 1, 110, 102);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    // A press on a panel is the panel's, not the pager's bare surface.
    Panel1->setAttribute(Qt::WA_NoMousePropagation);

    struct ButtonPlace {
        QPushButton** button;
        const char* name;
        int left, top, width, height;
    };
    const ButtonPlace places[] = {
        {&tlsb, "tlsb", 4, 3, 33, 31},   {&tsb, "tsb", 36, 3, 37, 31},
        {&trsb, "trsb", 72, 3, 31, 31},  {&lsb, "lsb", 4, 33, 33, 32},
        {&msb, "msb", 36, 33, 37, 32},   {&rsb, "rsb", 72, 33, 31, 32},
        {&blsb, "blsb", 4, 64, 33, 31},  {&bsb, "bsb", 36, 64, 37, 31},
        {&brsb, "brsb", 72, 64, 31, 31},
    };
    int screen = 1;
    for (const ButtonPlace& place : places) {
        auto* button = new QPushButton(QString::number(screen++), Panel1);
        button->setObjectName(QString::fromLatin1(place.name));
        button->setGeometry(place.left, place.top, place.width, place.height);
        button->setAcceptDrops(true);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        button->installEventFilter(this);
        *place.button = button;
    }

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(1, 104, 110, 28);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(1);
    Panel2->setAttribute(Qt::WA_NoMousePropagation);

    Panel3 = new ClockLabel(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(4, 4, 103, 19);
    // A fixed size keeps each second's new text from asking the parent to lay out again, which
    // costs the idle pager a second pass of the event loop every second.
    Panel3->setFixedSize(Panel3->size());
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel3->setLineWidth(1);
    Panel3->setAlignment(Qt::AlignCenter);
    Panel3->setFont(TerminalFont(12));
    SetBlackText(Panel3);
    Panel3->setAttribute(Qt::WA_NoMousePropagation);

    ListBox1->setGeometry(120, 8, 337, 85);
    ListBox1->setFont(TerminalFont(13));
    SetBlackText(ListBox1);
    {
        QPalette palette = ListBox1->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        ListBox1->setPalette(palette);
    }
    ListBox1->setItemDelegate(new FixedLineDelegate(kListLineHeight, ListBox1));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Pressing and moving the pointer drags the selected lines; the list takes no drops.
    ListBox1->setDragEnabled(true);
    ListBox1->setDragDropMode(QAbstractItemView::DragOnly);
    ListBox1->setDefaultDropAction(Qt::CopyAction);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListBox1->viewport()->setMouseTracking(true);
    ListBox1->viewport()->installEventFilter(this);
    ListBox1->installEventFilter(this);

    // Below the visible area: never seen, but it exists like any other list.
    backdroplist->setGeometry(1, 200, 110, 40);

    Quitbutton = new QPushButton(QStringLiteral("&Close"), this);
    Quitbutton->setObjectName(QStringLiteral("Quitbutton"));
    Quitbutton->hide();
    listbutton = new QPushButton(QStringLiteral("&View List"), this);
    listbutton->setObjectName(QStringLiteral("listbutton"));
    listbutton->hide();
    // Shown but below the visible area, so that its mnemonic Alt+L works.
    CloselistButton = new QPushButton(QStringLiteral("Close &List"), this);
    CloselistButton->setObjectName(QStringLiteral("CloselistButton"));
    CloselistButton->setGeometry(113, 163, 89, 29);

    Timer1 = new SwitchTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    clocktimer = new SwitchTimer(this);
    clocktimer->setObjectName(QStringLiteral("clocktimer"));
    clocktimer->setInterval(1000);
    toptimer = new SwitchTimer(this);
    toptimer->setObjectName(QStringLiteral("toptimer"));
    toptimer->setInterval(1000);
}

QAction* TTavrinthForm1::AddItem(QMenu* menu, const char* name, const char* caption,
                                 void (TTavrinthForm1::*handler)()) {
    auto* action = new QAction(QString::fromUtf8(caption), menu);
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    connect(action, &QAction::triggered, this, [this, action, handler](bool checked) {
        // Qt flips a checkable item before it reports the click; the handlers read the mark
        // as it was and set it themselves.
        if (action->isCheckable()) {
            const QSignalBlocker blocker(action);
            action->setChecked(!checked);
        }
        if (handler != nullptr) {
            (this->*handler)();
        }
    });
    return action;
}

void TTavrinthForm1::BuildMenus() {
    auto separator = [](QMenu* menu, const char* name) {
        QAction* action = menu->addSeparator();
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto checkable = [](QAction* action, bool checked) {
        action->setCheckable(true);
        action->setChecked(checked);
        return action;
    };

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ShowWindow1 = checkable(
        AddItem(PopupMenu1, "ShowWindow1", "&Show", &TTavrinthForm1::ShowWindow1Click), true);
    N3 = separator(PopupMenu1, "N3");
    CloseList1 = checkable(
        AddItem(PopupMenu1, "CloseList1", "&List", &TTavrinthForm1::CloselistButtonClick), false);
    Configure1 =
        AddItem(PopupMenu1, "Configure1", "Co&nfigure...", &TTavrinthForm1::Configure1Click);
    N2 = separator(PopupMenu1, "N2");
    Clock1 = checkable(AddItem(PopupMenu1, "Clock1", "&Clock", &TTavrinthForm1::Clock1Click), true);
    ScreenSaver1 =
        AddItem(PopupMenu1, "ScreenSaver1", "&ScreenSaver", &TTavrinthForm1::ScreenSaver1Click);
    AlwaysonTop1 = checkable(
        AddItem(PopupMenu1, "AlwaysonTop1", "&Top", &TTavrinthForm1::AlwaysonTop1Click), true);
    N1 = separator(PopupMenu1, "N1");
    About1 = AddItem(PopupMenu1, "About1", "About", &TTavrinthForm1::About1Click);
    N4 = separator(PopupMenu1, "N4");
    Close1 = AddItem(PopupMenu1, "Close1", "&Close", &TTavrinthForm1::QuitbuttonClick);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    auto submenu = [](QMenu* parentMenu, const char* name, const char* caption) {
        QMenu* menu = parentMenu->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    AddTo1 = submenu(PopupMenu2, "AddTo1", "&Move To");
    Screen11 = submenu(AddTo1, "Screen11", "&Top");
    Screen12 = AddItem(Screen11, "Screen12", "Screen &1", &TTavrinthForm1::Screen12Click);
    Screen21 = AddItem(Screen11, "Screen21", "Screen &2", &TTavrinthForm1::Screen21Click);
    Screen31 = AddItem(Screen11, "Screen31", "Screen &3", &TTavrinthForm1::Screen31Click);
    Middle1 = submenu(AddTo1, "Middle1", "M&iddle");
    Screen41 = AddItem(Middle1, "Screen41", "Screen &4", &TTavrinthForm1::Screen41Click);
    Screen51 = AddItem(Middle1, "Screen51", "Screen &5", &TTavrinthForm1::Screen51Click);
    Screen61 = AddItem(Middle1, "Screen61", "Screen &6", &TTavrinthForm1::Screen61Click);
    Bottom1 = submenu(AddTo1, "Bottom1", "&Bottom");
    Screen71 = AddItem(Bottom1, "Screen71", "Screen &7", &TTavrinthForm1::Screen71Click);
    Screen81 = AddItem(Bottom1, "Screen81", "Screen &8", &TTavrinthForm1::Screen81Click);
    Screen91 = AddItem(Bottom1, "Screen91", "Screen &9", &TTavrinthForm1::Screen91Click);
    // Choosing it only closes the menu.
    Cancel1 = AddItem(PopupMenu2, "Cancel1", "C&ancel", nullptr);
}

namespace {

// The click handlers of the nine screen buttons, index 0 for screen 1.
void (TTavrinthForm1::*const kScreenClicks[])() = {
    &TTavrinthForm1::TLSBClick, &TTavrinthForm1::TSBClick, &TTavrinthForm1::TRSBClick,
    &TTavrinthForm1::LSBClick,  &TTavrinthForm1::MSBClick, &TTavrinthForm1::RSBClick,
    &TTavrinthForm1::BLSBClick, &TTavrinthForm1::BSBClick, &TTavrinthForm1::BRSBClick,
};

// One notch of a mouse wheel; touchpads send fractions of it.
constexpr int kWheelNotch = 120;

}  // namespace

void TTavrinthForm1::ConnectHandlers() {
    for (int screen = 1; screen <= 9; ++screen) {
        QPushButton* button = ScreenButton(screen);
        connect(button, &QPushButton::clicked, this, kScreenClicks[screen - 1]);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, button](const QPoint& pos) { PopupMenu1->popup(button->mapToGlobal(pos)); });
    }
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Panel1->mapToGlobal(pos)); });
    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu2->popup(ListBox1->viewport()->mapToGlobal(pos));
    });
    connect(PopupMenu2, &QMenu::aboutToShow, this, &TTavrinthForm1::ListBox1Enter);
    // The list's own line changes are silent (ListBoxLines), so this is the user's selecting.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TTavrinthForm1::ListBox1Enter);

    connect(Quitbutton, &QPushButton::clicked, this, &TTavrinthForm1::QuitbuttonClick);
    connect(listbutton, &QPushButton::clicked, this, &TTavrinthForm1::listbuttonClick);
    connect(CloselistButton, &QPushButton::clicked, this, &TTavrinthForm1::CloselistButtonClick);
    // A tick inside a switch or a move would take a census in the middle of its steps, which
    // act on the census they started from; the tick after the step refreshes instead.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (!switchQueue_.Busy()) {
            listbuttonClick();
        }
    });
    connect(clocktimer, &QTimer::timeout, this, &TTavrinthForm1::clocktimerTimer);
    connect(toptimer, &QTimer::timeout, this, &TTavrinthForm1::toptimerTimer);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &TTavrinthForm1::OnFocusWindowChanged);
}

QPushButton* TTavrinthForm1::ScreenButton(int screen) const {
    QPushButton* const buttons[] = {tlsb, tsb, trsb, lsb, msb, rsb, blsb, bsb, brsb};
    if (screen < 1 || screen > 9) {
        return nullptr;
    }
    return buttons[screen - 1];
}

void TTavrinthForm1::ErrorBoxWatch::ShowError(std::string_view message) {
    ++errorsShown_;
    try {
        boxes_.ShowError(message);
    } catch (...) {
        --errorsShown_;
        throw;
    }
    --errorsShown_;
}

void TTavrinthForm1::ProcessMessages() {
    QCoreApplication::processEvents();
}

Rect TTavrinthForm1::PlacementArea() {
    return FindPagerMonitor(ws_, monitorName_).area;
}

void TTavrinthForm1::SetCornerPosition() {
    placedIn_ = PlacementArea();
    move(CornerPosition(placedIn_, size()));
}

void TTavrinthForm1::WorkAreaChanged() {
    RunHandler(boxes_, [&] {
        if (width() < kListOpenThreshold && !manualMove_ && PlacementArea() != placedIn_) {
            SetCornerPosition();
        }
    });
}

void TTavrinthForm1::MonitorsChanged() {
    RunHandler(boxes_, [&] {
        if (manualMove_) {
            return;  // being dragged: the release leaves it where the user puts it
        }
        if (width() < kListOpenThreshold) {
            SetCornerPosition();
        } else {
            const PagerMonitor on = FindPagerMonitor(ws_, monitorName_);
            placedIn_ = on.area;
            move(WidePosition(on, size()));
        }
    });
}

void TTavrinthForm1::SetNativeTitleClearer(std::function<void(QWindow*)> clearer) {
    nativeTitleClearer_ = std::move(clearer);
    ClearNativeTitle();
}

void TTavrinthForm1::ClearNativeTitle() {
    if (nativeTitleClearer_ && windowHandle() != nullptr && testAttribute(Qt::WA_WState_Created)) {
        nativeTitleClearer_(windowHandle());
    }
}

// --- start, activation, close ---

void TTavrinthForm1::FormCreate() {
    RunHandler(boxes_, [&] {
        // The message loop already waits for the next message when idle; nothing to install.
        Panel2->setGeometry(Panel1->x(), Panel2->y(), Panel1->width(), Panel2->height());
        resize(width(), kHeight);
        SetCornerPosition();
        settingsPrefix_ = SettingsPrefix(ws_);
        RunStartup(ws_, settingsPrefix_, startlist_, backdropLines_, boxes_);
    });
}

void TTavrinthForm1::FormActivate() {
    RunHandler(boxes_, [&] {
        Panel1->setFocus();
        TakeCensus(ws_, listBox1Lines_, listBox2Lines_);
        msb->setText(QStringLiteral("X"));
        resize(kNarrowWidth, height());
        SetCornerPosition();
    });
}

void TTavrinthForm1::RunFormActivate() {
    activatedOnce_ = true;
    FormActivate();
    emit Activated();
}

void TTavrinthForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ClearNativeTitle();
    if (!activatedOnce_) {
        // The first showing activates the pager even where no window manager hands it the
        // focus; a later focus-in from the same showing then finds it done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!activatedOnce_ && isVisible()) {
                    RunFormActivate();
                }
            },
            Qt::QueuedConnection);
    }
}

// Activation counts when it comes from another window of this program (a dialog, the about
// box), not when the user comes back from another program or closes one of the pager's menus.
void TTavrinthForm1::OnFocusWindowChanged(QWindow* window) {
    // A focus change that arrives only once its window is gone again says nothing either.
    if (window == nullptr || IsPopupWindow(window) || !window->isVisible() || boxes_.ErrorShown()) {
        return;
    }
    QWindow* const own = windowHandle();
    const bool fromOtherForm = lastActiveWindow_ != nullptr && lastActiveWindow_ != own;
    lastActiveWindow_ = window;
    if (window == own && fromOtherForm && activatedOnce_) {
        RunFormActivate();
    }
}

bool TTavrinthForm1::event(QEvent* event) {
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::WinIdChange) {
        ClearNativeTitle();
        if (Panel3 != nullptr) {
            Panel3->Redraw();
        }
    }
    return result;
}

void TTavrinthForm1::QuitbuttonClick() {
    RunHandler(boxes_, [&] {
        SetScreenWallpaper(4);
        close();
    });
}

bool TTavrinthForm1::GatherOnClose() {
    return RunHandler(boxes_, [&] { switcher_->Close(); });
}

void TTavrinthForm1::FormClose() {
    GatherOnClose();
}

void TTavrinthForm1::closeEvent(QCloseEvent* event) {
    // During a switch or a move the close is held; the queue closes again when the step is done.
    if (!switchQueue_.RequestClose() || !GatherOnClose()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

// --- the bare surface drags the pager ---

void TTavrinthForm1::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QWindow* window = windowHandle();
    manualMove_ = window == nullptr || !window->startSystemMove();
    moveOffset_ = event->globalPosition().toPoint() - pos();
}

void TTavrinthForm1::mouseMoveEvent(QMouseEvent* event) {
    if (manualMove_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - moveOffset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TTavrinthForm1::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        manualMove_ = false;
    }
    QWidget::mouseReleaseEvent(event);
}

// --- the window list ---

// A key that no control of the pager took, such as one typed on a button or on the panel:
// its letter alone clicks the button whose mnemonic it is, as it does with Alt.
void TTavrinthForm1::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QKeySequence mnemonic = QKeySequence::mnemonic(CloselistButton->text());
    if (modifiers == Qt::NoModifier && !mnemonic.isEmpty() && mnemonic[0].key() == event->key() &&
        CloselistButton->isVisible() && CloselistButton->isEnabled()) {
        event->accept();
        CloselistButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TTavrinthForm1::listbuttonClick() {
    RunHandler(boxes_, [&] {
        Timer1->SetEnabled(true);
        {
            // A refresh leaves no line chosen, whether or not any line changed.
            const QSignalBlocker blocker(ListBox1);
            ListBox1->clearSelection();
            ListBox1->setCurrentItem(nullptr);
        }
        listRefresh_.Refresh();
    });
}

void TTavrinthForm1::CloselistButtonClick() {
    RunHandler(boxes_, [&] {
        if (!ShowWindow1->isChecked()) {
            ShowWindow1->trigger();
        }
        if (!CloseList1->isChecked()) {
            resize(kWideWidth, height());
            move(WideLeft(FindPagerMonitor(ws_, monitorName_), width()), y());
            listbuttonClick();
            CloseList1->setChecked(true);
        } else {
            resize(kNarrowWidth, height());
            const QPoint corner = CornerPosition(PlacementArea(), size());
            move(corner.x(), y());
            move(x(), corner.y());
            CloseList1->setChecked(false);
            Timer1->SetEnabled(false);
        }
    });
}

void TTavrinthForm1::ListBox1Enter() {
    RunHandler(boxes_, [&] {
        msb->click();
        // The home switch runs as this handler's own step: its error ends this handler too.
        if (switchQueue_.LastSwitchFailed()) {
            return;
        }
        Timer1->SetEnabled(false);
    });
}

void TTavrinthForm1::ListBox1Exit() {
    Timer1->SetEnabled(true);
}

void TTavrinthForm1::ListBox1MouseDown() {
    Timer1->SetEnabled(false);
}

void TTavrinthForm1::ListBox1MouseMove() {
    ApplyButtonStates(CaptionsForScreen(5));
}

bool TTavrinthForm1::IsSelected(int index) const {
    const QListWidgetItem* item = ListBox1->item(index);
    return item != nullptr && item->isSelected();
}

bool TTavrinthForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1->viewport()) {
        auto rightButton = [event] {
            return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        };
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                ListBox1MouseDown();
                // The right button opens the list's menu for the lines already chosen; the
                // view would otherwise select the line under the pointer and lose the rest.
                return rightButton();
            case QEvent::MouseButtonRelease:
                return rightButton();
            case QEvent::MouseMove:
                ListBox1MouseMove();
                return false;
            default:
                return false;
        }
    }
    if (watched == ListBox1) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The list keeps its focus while its menu is open or another program is active;
            // only focus moving between the pager's own controls enters or leaves it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                if (event->type() == QEvent::FocusIn) {
                    ListBox1Enter();
                } else {
                    ListBox1Exit();
                }
            }
        }
        return false;
    }
    for (int screen = 1; screen <= 9; ++screen) {
        if (watched != ScreenButton(screen)) {
            continue;
        }
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                bool accept = false;
                const QPoint at = drag->position().toPoint();
                tlsbDragOver(watched, drag->source(), at.x(), at.y(), accept);
                if (accept) {
                    drag->setDropAction(Qt::CopyAction);
                    drag->accept();
                } else {
                    drag->ignore();
                }
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                void (TTavrinthForm1::*const drops[])(QObject*, QObject*, int, int) = {
                    &TTavrinthForm1::tlsbDragDrop, &TTavrinthForm1::tsbDragDrop,
                    &TTavrinthForm1::trsbDragDrop, &TTavrinthForm1::lsbDragDrop,
                    &TTavrinthForm1::msbDragDrop,  &TTavrinthForm1::rsbDragDrop,
                    &TTavrinthForm1::blsbDragDrop, &TTavrinthForm1::bsbDragDrop,
                    &TTavrinthForm1::brsbDragDrop,
                };
                const QPoint at = drop->position().toPoint();
                (this->*drops[screen - 1])(watched, drop->source(), at.x(), at.y());
                return true;
            }
            case QEvent::Wheel:
                // Disabled buttons (the shown screen's) take the wheel too.
                ScreenButtonsWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
                return true;
            default:
                return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- switching ---

void TTavrinthForm1::ApplyButtonStates(const ButtonStates& states) {
    for (int screen = 1; screen <= 9; ++screen) {
        const ButtonState& state = states[static_cast<std::size_t>(screen - 1)];
        QPushButton* button = ScreenButton(screen);
        button->setText(QString::fromStdString(state.caption));
        button->setEnabled(state.enabled);
    }
}

void TTavrinthForm1::SetScreenWallpaper(int index) {
    tav::SetScreenWallpaper(
        ws_, backdropLines_, index, [this] { ProcessMessages(); }, boxes_);
}

void TTavrinthForm1::RunSwitch(int screen) {
    const SetWallpaperFn wallpaper = [this](int index) { SetScreenWallpaper(index); };
    ApplyButtonStates(screen == 5 ? switcher_->ReturnHome(wallpaper)
                                  : switcher_->SwitchToScreen(screen, wallpaper));
}

int TTavrinthForm1::ShownScreen() const {
    // While a switch runs the buttons still show where it started; the last request is where
    // the pager is going.
    if (const int destination = switchQueue_.Destination(); destination != 0) {
        return destination;
    }
    for (int screen = 1; screen <= 9; ++screen) {
        if (ScreenButton(screen)->text() == QLatin1String("X")) {
            return screen;
        }
    }
    return 5;
}

void TTavrinthForm1::ScreenButtonsWheel(int delta) {
    wheelRest_ += delta;
    while (wheelRest_ >= kWheelNotch || wheelRest_ <= -kWheelNotch) {
        // Rolling away from the user (up) goes back in reading order, towards the user onward.
        const int step = wheelRest_ > 0 ? -1 : 1;
        wheelRest_ += step * kWheelNotch;
        const int next = ShownScreen() + step;
        if (next >= 1 && next <= 9) {
            (this->*kScreenClicks[next - 1])();
        }
    }
}

void TTavrinthForm1::TLSBClick() {
    switchQueue_.RequestSwitch(1);
}
void TTavrinthForm1::TSBClick() {
    switchQueue_.RequestSwitch(2);
}
void TTavrinthForm1::TRSBClick() {
    switchQueue_.RequestSwitch(3);
}
void TTavrinthForm1::LSBClick() {
    switchQueue_.RequestSwitch(4);
}
void TTavrinthForm1::MSBClick() {
    switchQueue_.RequestSwitch(5);
}
void TTavrinthForm1::RSBClick() {
    switchQueue_.RequestSwitch(6);
}
void TTavrinthForm1::BLSBClick() {
    switchQueue_.RequestSwitch(7);
}
void TTavrinthForm1::BSBClick() {
    switchQueue_.RequestSwitch(8);
}
void TTavrinthForm1::BRSBClick() {
    switchQueue_.RequestSwitch(9);
}

// --- moving windows ---

void TTavrinthForm1::MoveToScreen(int target) {
    switchQueue_.RunMove([&] { mover_->MoveTo(target, [this](int i) { return IsSelected(i); }); });
}

void TTavrinthForm1::ShowScreenKey(int screen) {
    if (screen < 1 || screen > 9) {
        return;
    }
    // A shown screen's button is disabled (home's excepted) and takes no click; nor does a
    // held key, which repeats.
    if (screen != 5 && screen == ShownScreen()) {
        return;
    }
    (this->*kScreenClicks[screen - 1])();
}

void TTavrinthForm1::SendWindowKey(WindowHandle window, int screen) {
    if (window == 0 || screen < 1 || screen > 9) {
        return;
    }
    for (const QWidget* own : QApplication::topLevelWidgets()) {
        if (own->internalWinId() != 0 &&
            static_cast<WindowHandle>(own->internalWinId()) == window) {
            return;
        }
    }
    // Where the window goes depends on the screen shown: after the switches under way.
    switchQueue_.RequestMove(
        [this, window, screen] { mover_->SendWindow(window, ShownScreen(), screen); });
}

void TTavrinthForm1::DropOnScreen(int target) {
    switchQueue_.RunMove(
        [&] { mover_->DropOnScreen(target, [this](int i) { return IsSelected(i); }); });
}

void TTavrinthForm1::Screen12Click() {
    MoveToScreen(1);
}
void TTavrinthForm1::Screen21Click() {
    MoveToScreen(2);
}
void TTavrinthForm1::Screen31Click() {
    MoveToScreen(3);
}
void TTavrinthForm1::Screen41Click() {
    MoveToScreen(4);
}
void TTavrinthForm1::Screen51Click() {
    MoveToScreen(5);
}
void TTavrinthForm1::Screen61Click() {
    MoveToScreen(6);
}
void TTavrinthForm1::Screen71Click() {
    MoveToScreen(7);
}
void TTavrinthForm1::Screen81Click() {
    MoveToScreen(8);
}
void TTavrinthForm1::Screen91Click() {
    MoveToScreen(9);
}

void TTavrinthForm1::tlsbDragOver(QObject* /*sender*/, QObject* source, int /*x*/, int /*y*/,
                                  bool& accept) {
    accept = AcceptsDrag(qobject_cast<QListWidget*>(source) != nullptr, listBox1Lines_.Count());
}

void TTavrinthForm1::tlsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(1);
}
void TTavrinthForm1::tsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(2);
}
void TTavrinthForm1::trsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(3);
}
void TTavrinthForm1::lsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(4);
}
void TTavrinthForm1::msbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(5);
}
void TTavrinthForm1::rsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(6);
}
void TTavrinthForm1::blsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(7);
}
void TTavrinthForm1::bsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(8);
}
void TTavrinthForm1::brsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(9);
}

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
