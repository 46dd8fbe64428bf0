// The pager window built: its widgets, fonts, menus, handlers and the screen buttons.
#include "pager/main1.h"

#include <QAction>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWindow>

#include "engine/monitors.h"
#include "pager/about1.h"
#include "pager/activationglue.h"
#include "pager/main1_internal.h"
#include "pager/tavrinthicon.h"
#include "qtboxes/dialogarea.h"
#include "scaling/resfix.h"
#include "settings/config.h"
#include "trayicon/trayicon.h"

namespace tav {

namespace {

// The proportional bold face of the buttons and panels.
QFont SystemFont() {
    // The size is in pixels, as all the coordinates in BuildLayout are, so the captions keep their
    // proportion to the buttons whatever the screen's DPI. Without a family of this name, the
    // style hint steers Qt to another sans-serif face.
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
    // Set although a fixed face is rarely bold: a font attribute left unset is inherited from the
    // parent widget, and the form's font is bold.
    font.setBold(false);
    return font;
}

// Two roles are set so that one function serves both users: the clock label draws with WindowText,
// the list's items with Text. Without a colour group given, setColor covers the active, inactive
// and disabled states alike.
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
        // Only the height is replaced; the width remains what the style works out for the line's
        // text.
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

  private:
    int height_;
};

// Rect holds edges and QRect wants a size, so right and bottom count as one past the last pixel:
// left 100 and right 300 give a width of 200.
QRect ToQRect(const Rect& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

QListWidget* MakeList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    return list;
}

QListWidget* MakeHiddenList(QWidget* parent, const char* name, bool multiSelect) {
    QListWidget* list = MakeList(parent, name);
    list->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::SingleSelection);
    // Hidden explicitly, because showing a parent also shows each child that was not hidden by
    // name.
    list->hide();
    return list;
}

}  // namespace

// The pager owns every list; the Lines views are made over the widgets as they are made.
TTavrinthForm1::TTavrinthForm1(WindowSystem& ws, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ws_(ws),
      boxes_(boxes),
      listBox1Lines_(*(ListBox1 = MakeList(this, "ListBox1"))),
      listBox2Lines_(*(ListBox2 = MakeHiddenList(this, "ListBox2", true))),
      backdropLines_(*(backdroplist = MakeList(this, "backdroplist"))),
      ssrunLines_(*(ssrunlist = MakeHiddenList(this, "ssrunlist", false))),
      model_(ws_, boxes_, *this, {listBox1Lines_, listBox2Lines_, backdropLines_, ssrunLines_}) {
    // These two have no Lines view, so they can wait for the constructor body. The four lists
    // above are made inside the initializers because their views, and through them model_, need
    // the widgets at once. The pointer members are declared before the views, so their null
    // defaults run first and do not wipe the assignments.
    ListBox3 = MakeHiddenList(this, "ListBox3", true);
    ListBox4 = MakeHiddenList(this, "ListBox4", false);
    setObjectName(QStringLiteral("TavrinthForm1"));
    setWindowTitle(QString());
    // Set before BuildLayout so that the children inherit it; the clock line and the window list
    // then set their own.
    setFont(SystemFont());
    // The design size; FormCreate and FormActivate give the pager its running size.
    resize(460, 133);

    // Made once model_ exists, since it takes the model's queue, and declared after it, so it is
    // destroyed first. The shown screen is passed as a function, to be asked for when it is
    // needed.
    activationGlue_ = std::make_unique<ActivationGlue>(ws_, model_.Queue(),
                                                       [this] { return model_.ShownScreen(); });
    // The time format is fixed for the run, as the locale is.
    timeFormat_ = LongTimeFormatFromLocale();

    // The order matters: ConnectHandlers uses the buttons and timers from BuildLayout and
    // PopupMenu2 from BuildMenus, and the tray icon below takes PopupMenu1.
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

    // This only arms the timers, with the intervals from BuildLayout; a tick is delivered when
    // events are processed.
    Timer1->start();
    clocktimer->start();
    toptimer->start();
    // Dialogs, boxes and the about box open on the pager's monitor.
    SetDialogMonitor(this, [this] { return ToQRect(model_.Monitor().monitor); });
    // Last, because it reads the panels' geometry and starts the model, which calls back into this
    // form as its view and so needs the widgets, menus and timers. It keeps the width of 460 set
    // above and brings the height from 133 to 132.
    FormCreate();
}

TTavrinthForm1::~TTavrinthForm1() {
    // The function registered in the constructor reads model_ through this, so it is withdrawn
    // before the members are destroyed. The child widgets go last, in the base class destructor.
    ClearDialogMonitor(this);
}

// Places everything at fixed pixel positions, without a QLayout. ListBox1 and backdroplist already
// exist from the constructor's initializers and are only set up here.
void TTavrinthForm1::BuildLayout() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // With 1 + 110 = 111, the panel leaves one pixel free on either side of the narrow pager,
    // which is 112 wide.
    Panel1->setGeometry(1, 1, 110, 102);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    // A press on a panel is the panel's, not the pager's bare surface.
    Panel1->setAttribute(Qt::WA_NoMousePropagation);

    // The address of the member pointer is kept, so that the loop below can fill in tlsb to brsb
    // themselves.
    struct ButtonPlace {
        QPushButton** button;
        const char* name;
        int left, top, width, height;
    };
    // The rows must stay in screen order, 1 to 9, because the loop numbers the captions by
    // position, and ScreenButton and kScreenClicks use the same order. Neighbours overlap by one
    // pixel and so share a border: tlsb covers x 4 to 36, and tsb begins at 36.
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
        // Qt offers drags only to widgets that accept drops; the filter installed below lets the
        // form see the button's events before the button does.
        button->setAcceptDrops(true);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        button->installEventFilter(this);
        *place.button = button;
    }

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // Panel1 ends at 103 and this panel at 104 + 28 = 132, which is kHeight. FormCreate later
    // gives it Panel1's left edge and width again.
    Panel2->setGeometry(1, 104, 110, 28);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(1);
    Panel2->setAttribute(Qt::WA_NoMousePropagation);

    Panel3 = new ClockLabel(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // Relative to Panel2. It must come before the size is fixed below, which freezes whatever size
    // the label has then.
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

    // Starts at x 120, beyond the narrow width of 112, and ends at 457, inside the wide width of
    // 464. Resizing the pager is therefore enough to cover or uncover the list.
    ListBox1->setGeometry(120, 8, 337, 85);
    ListBox1->setFont(TerminalFont(13));
    SetBlackText(ListBox1);
    {
        QPalette palette = ListBox1->palette();
        // Base is the list's background. The palette is read again after SetBlackText, so the
        // black text is kept.
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        ListBox1->setPalette(palette);
    }
    // The view does not take ownership of a delegate; the list as its parent deletes it.
    ListBox1->setItemDelegate(new FixedLineDelegate(kListLineHeight, ListBox1));
    // Lets Qt measure one line and use the result for the rest, which holds only while the
    // delegate gives every line the same height.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Pressing and moving the pointer drags the selected lines; the list takes no drops.
    ListBox1->setDragEnabled(true);
    ListBox1->setDragDropMode(QAbstractItemView::DragOnly);
    // After a drop that ends as a move, the view removes the dragged lines itself; a copy leaves
    // them in place.
    ListBox1->setDefaultDropAction(Qt::CopyAction);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without tracking, move events arrive only while a button is held down.
    ListBox1->viewport()->setMouseTracking(true);
    // Mouse events go to the viewport, while key and focus events go to the list itself, so the
    // filter is needed on both.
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
    // Its top of 163 lies below kHeight, 132; a pager made taller than that would bring the button
    // into view.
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

// Adds an item that runs a member function of the form when chosen. The menu owns the action, and
// a null handler gives an item that does nothing.
QAction* TTavrinthForm1::AddItem(QMenu* menu, const char* name, const char* caption,
                                 void (TTavrinthForm1::*handler)()) {
    auto* action = new QAction(QString::fromUtf8(caption), menu);
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    connect(action, &QAction::triggered, this, [this, action, handler](bool checked) {
        // Qt flips a checkable item before it reports the click; the handlers read the mark
        // as it was and set it themselves.
        if (action->isCheckable()) {
            // Keeps the restoring from sending out change signals. It ends with this block, so the
            // handler's own change of the mark is signalled as usual. Example: an unmarked item is
            // clicked, Qt marks it and passes true, the mark goes back to false, and the handler
            // starts from false.
            const QSignalBlocker blocker(action);
            action->setChecked(!checked);
        }
        if (handler != nullptr) {
            (this->*handler)();
        }
    });
    return action;
}

// The marks start from the model's state, so the menu agrees with it from the first opening.
// Setting them does not emit triggered, so no handler runs while the menus are built.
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
    ShowWindow1 =
        checkable(AddItem(PopupMenu1, "ShowWindow1", "&Show", &TTavrinthForm1::ShowWindow1Click),
                  model_.Checked(MenuEntry::Show));
    N3 = separator(PopupMenu1, "N3");
    CloseList1 =
        checkable(AddItem(PopupMenu1, "CloseList1", "&List", &TTavrinthForm1::CloselistButtonClick),
                  model_.Checked(MenuEntry::List));
    Configure1 =
        AddItem(PopupMenu1, "Configure1", "Co&nfigure...", &TTavrinthForm1::Configure1Click);
    N2 = separator(PopupMenu1, "N2");
    Clock1 = checkable(AddItem(PopupMenu1, "Clock1", "&Clock", &TTavrinthForm1::Clock1Click),
                       model_.Checked(MenuEntry::Clock));
    ScreenSaver1 =
        AddItem(PopupMenu1, "ScreenSaver1", "&ScreenSaver", &TTavrinthForm1::ScreenSaver1Click);
    AlwaysonTop1 =
        checkable(AddItem(PopupMenu1, "AlwaysonTop1", "&Top", &TTavrinthForm1::AlwaysonTop1Click),
                  model_.Checked(MenuEntry::Top));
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
    // The submenus follow the rows of the button grid: 1 to 3, 4 to 6 and 7 to 9.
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

void TTavrinthForm1::ConnectHandlers() {
    // Screens count from 1 and the handler table from 0: screen 5 joins msb to kScreenClicks[4],
    // MSBClick, which asks the model for screen 5.
    for (int screen = 1; screen <= 9; ++screen) {
        QPushButton* button = ScreenButton(screen);
        connect(button, &QPushButton::clicked, this, kScreenClicks[screen - 1]);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, button](const QPoint& pos) { PopupMenu1->popup(button->mapToGlobal(pos)); });
    }
    // Covers the parts of the panel that no button fills.
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Panel1->mapToGlobal(pos)); });
    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // An item view reports this position relative to its viewport, so mapping from the list
        // itself would be off by the frame.
        PopupMenu2->popup(ListBox1->viewport()->mapToGlobal(pos));
    });
    // Emitted just before the menu appears, so the handler has run by the time an item can be
    // chosen.
    connect(PopupMenu2, &QMenu::aboutToShow, this, &TTavrinthForm1::ListBox1Enter);
    // The list's own line changes are silent (ListBoxLines), so this is the user's selecting.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TTavrinthForm1::ListBox1Enter);

    connect(Quitbutton, &QPushButton::clicked, this, &TTavrinthForm1::QuitbuttonClick);
    connect(listbutton, &QPushButton::clicked, this, &TTavrinthForm1::listbuttonClick);
    connect(CloselistButton, &QPushButton::clicked, this, &TTavrinthForm1::CloselistButtonClick);
    connect(Timer1, &QTimer::timeout, this, [this] { model_.RefreshTick(); });
    connect(clocktimer, &QTimer::timeout, this, &TTavrinthForm1::clocktimerTimer);
    connect(toptimer, &QTimer::timeout, this, &TTavrinthForm1::toptimerTimer);
    // The signal covers the whole application, which OnFocusWindowChanged needs in order to know
    // which window had the focus before the pager.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &TTavrinthForm1::OnFocusWindowChanged);
}

QPushButton* TTavrinthForm1::ScreenButton(int screen) const {
    // Built at each call from the current pointers, which are null until BuildLayout has run.
    // Screen 1 gives tlsb and 9 gives brsb; 0 or 10 gives nullptr.
    QPushButton* const buttons[] = {tlsb, tsb, trsb, lsb, msb, rsb, blsb, bsb, brsb};
    if (screen < 1 || screen > 9) {
        return nullptr;
    }
    return buttons[screen - 1];
}

}  // namespace tav
