// The list refresh: after every change the lists equal a census into emptied lists, only the
// lines that differ are written, and a refresh without a change asks and writes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "engine/census.h"
#include "engine/errors.h"
#include "engine/listrefresh.h"
#include "engine/winsys/fakedesktop.h"

namespace tav {
namespace {

// A list that counts the writes made to it.
class CountingList : public TextList {
  public:
    void Put(int index, std::string_view text) override {
        // Counted before the base call, here and in the other overrides, so a write that throws is
        // counted too.
        ++writes;
        TextList::Put(index, text);
    }
    void Delete(int index) override {
        ++writes;
        TextList::Delete(index);
    }
    int Add(std::string_view text) override {
        ++writes;
        return TextList::Add(text);
    }
    void Insert(int index, std::string_view text) override {
        ++writes;
        TextList::Insert(index, text);
    }
    void Clear() override {
        // Clearing counts as one write however many lines go, so emptying and refilling the lists
        // would show up in the counts even if the text ended up the same.
        ++writes;
        TextList::Clear();
    }
    // Tests set this to 0 just before the step they measure.
    int writes = 0;
};

class ListRefreshTest : public ::testing::Test {
  protected:
    void SetUp() override {
        desk_.AddWindow(1, "Editor", {100, 50, 500, 400});
        desk_.AddWindow(2, "Mail", {1100, -950, 1500, -600});
        desk_.AddWindow(3, "Terminal", {10, 10, 300, 200});
        // This place lies outside the 3 by 3 layout, so the lists also hold a window that belongs
        // to no screen.
        desk_.AddWindow(4, "Far away", {3000, 3000, 3160, 3024});
        desk_.AddWindow(5, "Clock", {-900, 50, -500, 400});
    }

    // What a census into emptied lists gives now.
    std::pair<std::vector<std::string>, std::vector<std::string>> Census() {
        // Plain lists keep this census out of the write counts. It still calls EnumWindows on the
        // shared desktop, so Censuses() has to be read before ExpectCensus runs.
        TextList titles, entries;
        TakeCensus(desk_, titles, entries);
        return {titles.ToVector(), entries.ToVector()};
    }

    void ExpectCensus(const char* why) {
        const auto [titles, entries] = Census();
        EXPECT_EQ(titles_.ToVector(), titles) << why;
        EXPECT_EQ(entries_.ToVector(), entries) << why;
    }

    int Writes() const { return titles_.writes + entries_.writes; }
    // Counts since the last ClearCalls, and includes censuses the test takes itself.
    int Censuses() const { return static_cast<int>(desk_.CallsOf("EnumWindows").size()); }

    FakeDesktop desk_;
    CountingList titles_;
    CountingList entries_;
    // Declared after the desktop and the lists because it is built from them. One object serves a
    // whole test, so each refresh builds on what the previous one left.
    ListRefresh refresh_{desk_, titles_, entries_};
};

TEST_F(ListRefreshTest, EachChangeWritesOnlyTheLinesThatDiffer) {
    struct Case {
        const char* what;
        std::function<void(FakeDesktop&)> change;
        int titleWrites;
        int entryWrites;
    };
    // The cases run in order on one desktop and each starts from the state the last one left.
    // Moving to another screen changes the title line as well as the entry, while a move within a
    // screen changes only the entry.
    const Case cases[] = {
        {"nothing", [](FakeDesktop&) {}, 0, 0},
        {"a title in the middle", [](FakeDesktop& d) { d.SetTitle(3, "Shell"); }, 1, 0},
        {"a window to another screen",
         [](FakeDesktop& d) {
             d.SetRect(1, {-3900, 50, -3500, 400});
         },
         1, 1},
        {"a window moved on its screen",
         [](FakeDesktop& d) {
             d.SetRect(3, {20, 10, 310, 200});
         },
         0, 1},
        {"the first window closes", [](FakeDesktop& d) { d.CloseWindow(1); }, 1, 1},
        {"a new window on top",
         [](FakeDesktop& d) {
             d.AddWindowOnTop(6, "New", {0, 0, 9, 9});
         },
         1, 1},
        {"a new window at the bottom",
         [](FakeDesktop& d) {
             d.AddWindow(7, "Low", {0, 0, 9, 9});
         },
         1, 1},
        {"a window hidden", [](FakeDesktop& d) { d.SetVisible(3, false); }, 1, 1},
        {"the hidden one shown again", [](FakeDesktop& d) { d.SetVisible(3, true); }, 1, 1},
        {"the bottom window raised: one delete, one insert", [](FakeDesktop& d) { d.Raise(7); }, 2,
         2},
        {"the display grows: two windows change their class",
         [](FakeDesktop& d) { d.SetDisplaySize(1920, 1080); }, 2, 2},
        {"every window closes",
         [](FakeDesktop& d) {
             // Window 1 was closed in an earlier case, so six windows are left and each list loses
             // six lines, one write for each.
             for (WindowHandle w : {2, 3, 4, 5, 6, 7}) {
                 d.CloseWindow(w);
             }
         },
         6, 6},
        {"windows again",
         [](FakeDesktop& d) {
             d.AddWindow(8, "Back", {0, 0, 9, 9});
         },
         1, 1},
    };
    // Fills the empty lists first, so that these writes stay out of the counts of the cases.
    refresh_.Refresh();
    ExpectCensus("the first refresh");
    for (const Case& c : cases) {
        c.change(desk_);
        titles_.writes = entries_.writes = 0;
        refresh_.Refresh();
        ExpectCensus(c.what);
        EXPECT_EQ(titles_.writes, c.titleWrites) << c.what;
        EXPECT_EQ(entries_.writes, c.entryWrites) << c.what;
    }
}

TEST_F(ListRefreshTest, NoChangeAsksNothingAndWritesNothing) {
    refresh_.Refresh();
    desk_.ClearCalls();
    titles_.writes = entries_.writes = 0;
    refresh_.Refresh();
    refresh_.Refresh();
    // googletest evaluates the streamed part only on failure, so front() is not called on an empty
    // list of calls.
    EXPECT_TRUE(desk_.Calls().empty()) << desk_.Calls().front();
    EXPECT_EQ(Writes(), 0);
    desk_.SetTitle(1, "Editor 2");
    refresh_.Refresh();
    // The calls were cleared before the two idle refreshes, so this one census belongs to the
    // title change.
    EXPECT_EQ(Censuses(), 1);
    ExpectCensus("after the title change");
}

TEST_F(ListRefreshTest, ListsWrittenByOthersAreRebuiltWhole) {
    refresh_.Refresh();
    // None of these writers changes a window, so the desktop alone gives the refresh no reason to
    // act. They cover extra lines, the same lines written anew, a changed line with the count
    // still at 5, and a line missing from just one list.
    const std::function<void()> writers[] = {
        // A census without clearing (the activation's) doubles every window.
        [&] { TakeCensus(desk_, titles_, entries_); },
        // A caller that clears and takes its own census leaves the same lines behind; the
        // refresh cannot see that they are the same and takes a census.
        [&] {
            titles_.Clear();
            entries_.Clear();
            TakeCensus(desk_, titles_, entries_);
        },
        [&] { titles_.Put(0, "changed"); },
        [&] { entries_.Delete(2); },
    };
    for (const auto& write : writers) {
        write();
        // Two of the writers take a census themselves; clearing the calls after the write leaves
        // only the refresh's own to count.
        desk_.ClearCalls();
        refresh_.Refresh();
        EXPECT_EQ(Censuses(), 1);
        ExpectCensus("after another writer");
    }
}

TEST_F(ListRefreshTest, AWindowSystemThatCannotTellIsCountedEveryTime) {
    // Without a revision the refresh cannot tell that nothing changed, so it has to take the
    // census and compare the lines.
    desk_.SetTracksRevision(false);
    refresh_.Refresh();
    titles_.writes = entries_.writes = 0;
    desk_.ClearCalls();
    refresh_.Refresh();
    EXPECT_EQ(Censuses(), 1);
    EXPECT_EQ(Writes(), 0) << "the same census writes nothing";
    desk_.SetTitle(5, "Alarm");
    refresh_.Refresh();
    // The count has run since before the previous refresh, so it covers both refreshes: 0 for the
    // first and 1 for the new title.
    EXPECT_EQ(Writes(), 1) << "the title line only";
    ExpectCensus("after the title change");
}

TEST_F(ListRefreshTest, AFullListKeepsWhatTheCensusGotAndTheNextRefreshStartsOver) {
    refresh_.Refresh();
    // Three is fewer than the five titles already there, so the titles of the new windows cannot
    // be added.
    titles_.SetCapacity(3);
    for (WindowHandle w = 10; w < 13; ++w) {
        desk_.AddWindow(w, "More", {0, 0, 9, 9});
    }
    EXPECT_THROW(refresh_.Refresh(), ListError);
    titles_.SetCapacity(TextList::kDefaultCapacity);
    // No window changed since the failed refresh, so this passes only if that refresh did not
    // record the desktop's state as already listed. All eight windows must be there now.
    refresh_.Refresh();
    ExpectCensus("after the capacity is back");
}

}  // namespace
}  // namespace tav
