// The list box as a list of lines: exact bytes, index errors, the line limit, silent changes.
#include "pager/listboxlines.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "engine/errors.h"

namespace tav {
namespace {

TEST(ListBoxLines, KeepsBytesCutsAtShortStringAndReportsBadIndexes) {
    QListWidget widget;
    ListBoxLines lines(widget);
    const std::string latin1 =
        "C:\\BILDER\\M\xfc"
        "LLER.BMP";  // not UTF-8
    EXPECT_EQ(lines.Add(latin1), 0);
    EXPECT_EQ(lines.Add(std::string(300, 'a')), 1);
    EXPECT_EQ(lines.Get(0), latin1);
    EXPECT_EQ(lines.Get(1).size(), 255u);
    EXPECT_EQ(widget.item(1)->text().size(), 255);
    lines.Put(1, "Notepad - a.txt");
    EXPECT_EQ(widget.item(1)->text().toStdString(), "Notepad - a.txt");
    for (int bad : {-1, 2}) {
        EXPECT_THROW(lines.Get(bad), ListError) << bad;
        EXPECT_THROW(lines.Put(bad, "x"), ListError) << bad;
        EXPECT_THROW(lines.Delete(bad), ListError) << bad;
    }
    lines.Delete(0);
    EXPECT_EQ(lines.ToVector(), std::vector<std::string>{"Notepad - a.txt"});
}

TEST(ListBoxLines, StopsAtItsCapacity) {
    QListWidget widget;
    ListBoxLines lines(widget);
    lines.SetCapacity(2);
    lines.Add("a");
    lines.Add("b");
    try {
        lines.Add("c");
        FAIL() << "a third line went in";
    } catch (const ListError& e) {
        EXPECT_STREQ(e.what(), "Unable to insert a line");
    }
    EXPECT_EQ(lines.Count(), 2);
}

// The refresh clears a list the user may have selected in; that must not look like the user's
// own selecting (which switches to the home screen).
TEST(ListBoxLines, ProgramChangesRaiseNoSelectionSignal) {
    QListWidget widget;
    widget.setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBoxLines lines(widget);
    lines.Add("a");
    lines.Add("b");
    widget.item(0)->setSelected(true);
    QSignalSpy spy(&widget, &QListWidget::itemSelectionChanged);
    lines.Delete(0);
    lines.Clear();
    lines.Add("c");
    EXPECT_EQ(spy.count(), 0);
    widget.item(0)->setSelected(true);
    EXPECT_EQ(spy.count(), 1);
}

}  // namespace
}  // namespace tav
