// The configuration dialog: its controls, placed as designed, and its handlers over the
// settings files.
#include "settings/config.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

#include "engine/errors.h"
#include "engine/shortstring.h"
#include "qtboxes/dialogarea.h"
#include "scaling/resfix.h"
#include "settings/settingsfile.h"

namespace tav {

namespace {

// The dialog's place, from the top-left corner of the pager's monitor.
const QPoint kPlace(300, 189);

constexpr const char* kNone = "(None)";

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* MakeLabel(QWidget* page, const char* name, const char* text, int x, int y) {
    auto* l = new QLabel(QString::fromUtf8(text), page);
    l->setObjectName(QString::fromUtf8(name));
    l->adjustSize();
    l->move(x, y);
    return l;
}

QPushButton* MakeButton(QWidget* page, const char* name, const char* text, QRect place,
                        const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(text), page);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(place);
    b->setAutoDefault(false);
    if (hint != nullptr) {
        b->setToolTip(QString::fromUtf8(hint));
    }
    return b;
}

}  // namespace

// A list box seen as a list of lines. Each item keeps the line's exact bytes next to the text
// it shows, so a line that is not valid UTF-8 is written back as it was read.
class TConfigDialog::WidgetLines : public Lines {
  public:
    explicit WidgetLines(QListWidget* widget) : widget_(widget) {}

    int Count() const override { return widget_->count(); }
    std::string Get(int index) const override {
        return Item(index)->data(Qt::UserRole).toByteArray().toStdString();
    }
    void Put(int index, std::string_view text) override {
        Fill(Item(index), text);
        Touch();
    }
    void Delete(int index) override {
        delete Item(index);
        Touch();
    }
    int Add(std::string_view text) override {
        if (Count() >= TextList::kDefaultCapacity) {
            throw ListError::CannotInsert();
        }
        auto* item = new QListWidgetItem();
        Fill(item, text);
        widget_->addItem(item);
        Touch();
        return Count() - 1;
    }
    void Clear() override {
        widget_->clear();
        Touch();
    }

  private:
    QListWidgetItem* Item(int index) const {
        QListWidgetItem* item = index >= 0 ? widget_->item(index) : nullptr;
        if (item == nullptr) {
            throw ListError::IndexOutOfBounds();
        }
        return item;
    }
    static void Fill(QListWidgetItem* item, std::string_view text) {
        const std::string line = ShortString(text);
        item->setData(Qt::UserRole, QByteArray(line.data(), static_cast<qsizetype>(line.size())));
        item->setText(FromBytes(line));
    }

    QListWidget* widget_;
};

TConfigDialog::TConfigDialog(QWidget* parent, WindowSystem& windowSystem, ConfigDialogs& dialogs)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),  // no title buttons
      windowSystem_(windowSystem),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("ConfigDialog"));
    setWindowTitle(QStringLiteral("Tavrinth Configuration"));
    setModal(false);

    // Programs on this platform carry no ".exe", so the program picker adds no extension to a
    // typed name: "xterm" must stay "xterm" to be found.
    fileOpenDialog1_ = {"FileOpenDialog1",
                        "Add file to run on startup...",
                        "Program Files (*.exe)|*.exe|All files (*.*)|*.*",
                        "",
                        "",
                        ""};
    screenSaveOpenDialog1_ = {
        "ScreenSaveOpenDialog1",
        "Screen Saver to run",
        "Screen Saver Files (*.scr)|*.scr|Program Files (*.exe)|*.exe|All files (*.*)|*.*",
        "",
        "",
        ""};
    backDialog_ = {
        "BackDialog", "Select a BackGround Bitmap", "Bitmap Files (*.bmp)|*.bmp", "bmp", "", ""};
    for (int i = 0; i < 9; ++i) {
        wallpaperlist_.Add(kNone);
    }

    resolutionFix1_ = new TResolutionFix(this);
    resolutionFix1_->setObjectName(QStringLiteral("ResolutionFix1"));

    BuildLayout();
    progLines_ = std::make_unique<WidgetLines>(progList_);
    ssLines_ = std::make_unique<WidgetLines>(ssList_);
}

TConfigDialog::~TConfigDialog() = default;

// The widgets are made in the order of the form's tab order: the Startup page, the Misc. page,
// then the buttons over the notebook.
void TConfigDialog::BuildLayout() {
    QFont formFont(QStringLiteral("MS Sans Serif"), 8);
    formFont.setStyleHint(QFont::SansSerif);
    setFont(formFont);
    setFixedSize(427, 287);
    move(DialogMonitor().topLeft() + kPlace);

    tabbedNotebook1_ = new QTabWidget(this);
    tabbedNotebook1_->setObjectName(QStringLiteral("TabbedNotebook1"));
    tabbedNotebook1_->setGeometry(0, 0, 427, 287);
    auto* startup = new QWidget();
    startup->setObjectName(QStringLiteral("StartupPage"));
    auto* misc = new QWidget();
    misc->setObjectName(QStringLiteral("MiscPage"));
    tabbedNotebook1_->addTab(startup, QStringLiteral("Startup"));
    tabbedNotebook1_->addTab(misc, QStringLiteral("Misc."));
    tabbedNotebook1_->setCurrentIndex(0);

    BuildStartupPage(startup);
    BuildMiscPage(misc);
    BuildCommandButtons();
}

void TConfigDialog::BuildStartupPage(QWidget* startup) {
    MakeLabel(startup, "Label1", "Programs to run on startup", 24, 8);
    progList_ = new QListWidget(startup);
    progList_->setObjectName(QStringLiteral("ProgList"));
    progList_->setGeometry(24, 32, 373, 65);
    progList_->setSelectionMode(QAbstractItemView::SingleSelection);
    progList_->setSortingEnabled(false);
    QPushButton* add = MakeButton(startup, "AddBtn", "&Add", {24, 108, 89, 33},
                                  "Add a program to run on startup to the selected group");
    QPushButton* rem = MakeButton(startup, "RemBtn", "&Remove", {121, 108, 89, 33},
                                  "Remove a program from the selected group");
    QPushButton* param = MakeButton(startup, "ParamBtn", "&Params", {220, 107, 81, 33},
                                    "Add parameters to selected program");
    QPushButton* clear = MakeButton(startup, "BitBtn1", "&Clear", {308, 107, 89, 33}, nullptr);
    connect(add, &QPushButton::clicked, this, &TConfigDialog::AddBtnClick);
    connect(rem, &QPushButton::clicked, this, &TConfigDialog::RemBtnClick);
    connect(param, &QPushButton::clicked, this, &TConfigDialog::ParamBtnClick);
    connect(clear, &QPushButton::clicked, this, &TConfigDialog::BitBtn1Click);
}

void TConfigDialog::BuildMiscPage(QWidget* misc) {
    MakeLabel(misc, "sslabel", "Screen Saver", 20, 12);
    ssList_ = new QListWidget(misc);
    ssList_->setObjectName(QStringLiteral("SSList"));
    ssList_->setGeometry(20, 33, 317, 18);
    ssList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // one line high
    ssList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPushButton* change = MakeButton(misc, "BitBtn2", "&Change...", {20, 60, 97, 21}, nullptr);
    connect(change, &QPushButton::clicked, this, &TConfigDialog::BitBtn2Click);

    // The nine region buttons stand like the pager's screen buttons: n belongs to screen n.
    static constexpr int kColumns[] = {52, 80, 108};
    static constexpr int kRows[] = {100, 128, 156};
    static constexpr void (TConfigDialog::*kRegionClicks[])() = {
        &TConfigDialog::C1BtnClick, &TConfigDialog::C2BtnClick, &TConfigDialog::C3BtnClick,
        &TConfigDialog::C4BtnClick, &TConfigDialog::C5BtnClick, &TConfigDialog::C6BtnClick,
        &TConfigDialog::C7BtnClick, &TConfigDialog::C8BtnClick, &TConfigDialog::C9BtnClick};
    for (int n = 1; n <= 9; ++n) {
        auto* c = new QToolButton(misc);
        c->setObjectName(QStringLiteral("C%1Btn").arg(n));
        c->setText(QString::number(n));
        c->setGeometry(kColumns[(n - 1) % 3], kRows[(n - 1) / 3], 25, 25);
        c->setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
        // The first region's hint carries no number; that is the text users have always seen.
        c->setToolTip(n == 1 ? QStringLiteral("Select Background for Region ")
                             : QStringLiteral("Select Background for Region %1").arg(n));
        connect(c, &QToolButton::clicked, this, kRegionClicks[n - 1]);
    }

    auto* memo = new QPlainTextEdit(misc);
    memo->setObjectName(QStringLiteral("InstructMemo"));
    memo->setGeometry(152, 88, 189, 101);
    memo->setPlainText(
        QStringLiteral("These buttons correspond to \nthe buttons on the desktop \npanel. "
                       "Please click each one \nand select the appropriate \nwallpaper  "));
    memo->setReadOnly(true);
    memo->setEnabled(false);  // greyed
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memoColours = memo->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        memoColours.setColor(group, QPalette::Base, memoColours.color(group, QPalette::Button));
    }
    memo->setPalette(memoColours);
}

// Apply, Close and Help lie over the notebook, the same on both pages.
void TConfigDialog::BuildCommandButtons() {
    QFont bold(QStringLiteral("MS Sans Serif"), 8, QFont::Bold);
    bold.setStyleHint(QFont::SansSerif);
    applyBtn_ = MakeButton(this, "ApplyBtn", "Appl&y", {40, 226, 77, 27}, nullptr);
    QPushButton* close = MakeButton(this, "CancelBtn", "Cl&ose", {124, 226, 77, 27}, nullptr);
    QPushButton* help = MakeButton(this, "HelpBtn", "&Help", {212, 226, 77, 27}, nullptr);
    applyBtn_->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    close->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    help->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    for (QPushButton* b : {applyBtn_, close, help}) {
        b->setFont(bold);
        b->raise();
    }
    applyBtn_->setDefault(true);  // Enter applies, as the OK button of the form
    applyBtn_->setFocus();

    connect(applyBtn_, &QPushButton::clicked, this, &TConfigDialog::ApplyBtnClick);
    connect(close, &QPushButton::clicked, this, &TConfigDialog::CancelBtnClick);
    // HelpBtn has no handler: no help is attached.
}

std::string TConfigDialog::Path(const char* name) const {
    return SettingsPath(settingsPrefix_, name);
}

std::optional<std::string> TConfigDialog::PickPath(FilePicker& picker) {
    std::optional<std::string> file = dialogs_.OpenFile(picker);
    if (!file) {
        return std::nullopt;
    }
    picker.fileName = *file;
    if (file->size() > kShortStringMax) {
        // The settings files hold lines of at most 255 characters; storing a longer path would
        // cut it to the name of another file.
        dialogs_.ShowMessage(
            "The path of the chosen file is longer than 255 characters and cannot "
            "be stored in the settings:\r\n" +
            *file);
        return std::nullopt;
    }
    return file;
}

void TConfigDialog::Present() {
    if (isHidden()) {
        // It opens on the pager's monitor: where it was last, unless that lies off the monitor
        // (the pager has moved to another since, or the dialog was made before it had one).
        const QRect monitor = DialogMonitor();
        if (!monitor.contains(frameGeometry())) {
            move(monitor.topLeft() + kPlace);
        }
        show();
    }
    raise();
    activateWindow();
}

void TConfigDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show is the window system mapping an already shown window again.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TConfigDialog::reject() {
    CancelBtnClick();
}

void TConfigDialog::FormShow() {
    RunHandler(dialogs_, [this] {
        settingsPrefix_ = SettingsPrefix(windowSystem_);
        screenSaveOpenDialog1_.initialDir = settingsPrefix_ + "system";

        // Each list is read whole into a spare list first, so a file that fails part-way
        // leaves the list as it was.
        TextList read;
        try {
            LoadFromFile(read, Path("progl1.dat"));
            progLines_->Assign(read);
        } catch (const LibraryError&) {
            // No start-up list yet is the normal first use: nothing to say.
        }
        try {
            read.Clear();
            LoadFromFile(read, Path("scrsve.dat"));
            ssLines_->Assign(read);
        } catch (const LibraryError&) {
            dialogs_.ShowMessage(
                "You haven't yet configured a screensaver to run.\r\nPlease use the "
                "configuration option from the Tavrinth menu.");
        }
    });
}

void TConfigDialog::ApplyBtnClick() {
    RunHandler(dialogs_, [this] {
        SaveToFile(*progLines_, Path("progl1.dat"));
        SaveToFile(*ssLines_, Path("scrsve.dat"));
        SaveToFile(wallpaperlist_, Path("backdrop.dat"));
    });
}

void TConfigDialog::CancelBtnClick() {
    hide();
}

void TConfigDialog::AddBtnClick() {
    RunHandler(dialogs_, [this] {
        const std::optional<std::string> file = PickPath(fileOpenDialog1_);
        if (!file) {
            return;
        }
        progLines_->Add(*file);
        QCoreApplication::processEvents();  // the list repaints at once
    });
}

void TConfigDialog::RemBtnClick() {
    RunHandler(dialogs_, [this] {
        const int row = progList_->selectedItems().isEmpty() ? -1 : progList_->currentRow();
        if (row >= 0) {
            progLines_->Delete(row);
            // No line is selected after a removal, so a second press cannot take the next one.
            progList_->setCurrentRow(-1);
            progList_->clearSelection();
        }
        QCoreApplication::processEvents();
    });
}

void TConfigDialog::BitBtn1Click() {
    RunHandler(dialogs_, [this] { progLines_->Clear(); });
}

void TConfigDialog::ParamBtnClick() {
    RunHandler(dialogs_, [this] {
        const int row = progList_->selectedItems().isEmpty() ? -1 : progList_->currentRow();
        if (row < 0) {
            return;
        }
        std::optional<std::string> params = dialogs_.InputQuery(
            "Parameters for Program", "Enter Parameters", "", static_cast<int>(kShortStringMax));
        if (!params) {
            return;
        }
        // The blank goes in even for empty parameters; the cut keeps whole UTF-8 characters.
        progLines_->Put(row,
                        Utf8PrefixBytes(progLines_->Get(row) + " " + *params, kShortStringMax));
    });
}

void TConfigDialog::BitBtn2Click() {
    RunHandler(dialogs_, [this] {
        const std::optional<std::string> file = PickPath(screenSaveOpenDialog1_);
        if (!file) {
            return;
        }
        ssLines_->Clear();
        ssLines_->Add(*file);
        QCoreApplication::processEvents();
    });
}

void TConfigDialog::RegionBtnClick(int n) {
    RunHandler(dialogs_, [this, n] {
        const std::optional<std::string> file = PickPath(backDialog_);
        if (!file) {
            return;
        }
        wallpaperlist_.Put(n - 1, *file);
    });
}

}  // namespace tav
