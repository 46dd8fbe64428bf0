// The configuration dialog's modal pieces: picker filters and their Qt versions.
#include "settings/configdialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

#include "qtboxes/qtboxes.h"

namespace tav {

// Runs the configuration dialog's modal pieces on Qt widgets. A picker's filter string is split
// into text and pattern pairs, and OpenFile gives the texts to the file dialog, while a proxy
// model holds a pattern and asks PickerPatternAccepts about each row of the folder view. The
// dialogs live on the stack and own their child widgets, so nothing outlasts a call. Picker texts
// and the input line are UTF-8, but a chosen path is returned in the file system's encoding.
std::vector<PickerFilter> ParsePickerFilter(std::string_view filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The test includes start == size so that a text ending in a bar still yields its last, empty
    // part: "Text|" gives "Text" and "", which form a pair. An empty filter gives one empty part
    // and therefore no pair.
    while (start <= filter.size()) {
        const std::size_t bar = filter.find('|', start);
        const std::size_t end = bar == std::string_view::npos ? filter.size() : bar;
        parts.emplace_back(filter.substr(start, end - start));
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    std::vector<PickerFilter> pairs;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        pairs.push_back({parts[i], parts[i + 1]});
    }
    return pairs;
}

bool PickerPatternAccepts(std::string_view pattern, const QFileInfo& file) {
    if (file.isDir()) {
        return true;
    }
    // Empty pieces are skipped, so "*.bmp;;*.jpg" gives two globs. An empty pattern gives none and
    // lets only folders through.
    const QStringList globs =
        QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()))
            .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString glob : globs) {
        glob = glob.trimmed();
        if (glob == QLatin1String("*.*") || glob == QLatin1String("*")) {
            return true;
        }
        // Must come before the extension test: here the execute permission decides, not the name.
        // A file "tool.exe" without that permission is refused by this glob, though a later glob
        // in the list may still accept it.
        if (glob.compare(QLatin1String("*.exe"), Qt::CaseInsensitive) == 0) {
            if (file.isExecutable()) {
                return true;
            }
            continue;
        }
        // suffix() is the part after the last dot, so "photo.old.BMP" passes "*.bmp". A glob that
        // does not start with "*." matches nothing here.
        if (glob.startsWith(QLatin1String("*.")) &&
            file.suffix().compare(glob.mid(2), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

namespace {

QString FromBytes(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Filters the folder view by the picker's own rules (see PickerPatternAccepts), which
// QFileDialog's glob filters cannot express: "executable" has no glob on this platform.
class PickerFilterModel : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // The view keeps its old rows until the filter is invalidated, so the pattern is changed only
    // through this method.
    void SetPattern(std::string pattern) {
        pattern_ = std::move(pattern);
        invalidateFilter();
    }

  protected:
    // Row and parent are in the source model's coordinates, so the file is looked up there and not
    // in the proxy. With a source other than a file system model there is no file to judge, and
    // every row stays visible.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr) {
            return true;
        }
        return PickerPatternAccepts(pattern_, files->fileInfo(files->index(row, 0, parent)));
    }

  private:
    std::string pattern_;
};

}  // namespace

void QtConfigDialogs::ShowMessage(std::string_view text) {
    QtMessageBoxes(QApplication::activeWindow()).ShowMessage(text);
}

void QtConfigDialogs::ShowError(std::string_view message) {
    QtMessageBoxes(QApplication::activeWindow()).ShowError(message);
}

// The picker is only read here; remembering the answer for the next opening is left to the caller.
std::optional<std::string> QtConfigDialogs::OpenFile(const FilePicker& picker) {
    QFileDialog dialog(QApplication::activeWindow(), FromBytes(picker.title));
    dialog.setObjectName(FromBytes(picker.name));
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // the proxy filter needs Qt's own
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setDefaultSuffix(FromBytes(picker.defaultExt));

    // Every name filter globs all files and the proxy does the filtering; the " (*)" that
    // carries the glob is hidden, so the user reads the filter texts exactly.
    const std::vector<PickerFilter> filters = ParsePickerFilter(picker.filter);
    QStringList names;
    for (const PickerFilter& f : filters) {
        names << FromBytes(f.text) + QStringLiteral(" (*)");
    }
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    auto* proxy = new PickerFilterModel(&dialog);
    dialog.setProxyModel(proxy);
    if (!names.isEmpty()) {
        dialog.setNameFilters(names);
        dialog.selectNameFilter(names.front());
        // The proxy starts with an empty pattern, which would show folders only, so the first
        // pattern is set before the dialog opens.
        proxy->SetPattern(filters.front().pattern);
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, proxy,
                     [proxy, names, filters](const QString& selected) {
                         const qsizetype index = names.indexOf(selected);
                         if (index >= 0) {
                             proxy->SetPattern(filters[static_cast<std::size_t>(index)].pattern);
                         }
                     });

    const QString start =
        picker.initialDir.empty() ? QDir::currentPath() : FromBytes(picker.initialDir);
    dialog.setDirectory(start);
    // Has to follow setDirectory: a remembered full path moves the dialog to that file's folder,
    // and a later setDirectory would undo it.
    if (!picker.fileName.empty()) {
        dialog.selectFile(FromBytes(picker.fileName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Made absolute so that the result does not depend on the working folder when it is used
    // later.
    const QString chosen = QFileInfo(dialog.selectedFiles().front()).absoluteFilePath();
    return QFile::encodeName(chosen).toStdString();
}

std::optional<std::string> QtConfigDialogs::InputQuery(std::string_view caption,
                                                       std::string_view prompt,
                                                       std::string_view text, int maxLength) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(FromBytes(caption));
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(FromBytes(prompt), &dialog);
    auto* edit = new QLineEdit(FromBytes(text), &dialog);
    // The limit counts UTF-16 units while the result is UTF-8, so ten letters "ü" fit a limit of
    // 10 but come back as 20 bytes. An initial text over the limit is cut as well.
    edit->setMaxLength(maxLength);
    edit->setMinimumWidth(260);
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // An accepted empty line comes back as an empty string, which callers can tell from the
    // nullopt of a cancelled dialog.
    return edit->text().toUtf8().toStdString();
}

}  // namespace tav
