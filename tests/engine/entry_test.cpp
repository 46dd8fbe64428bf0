// Reading and writing window entries.
#include <gtest/gtest.h>

#include "engine/entry.h"
#include "engine/errors.h"

namespace tav {
namespace {

struct EntryCase {
    const char* text;
    int cls;
    WindowHandle handle;
    Rect rect;
    int width;
    int height;
};

TEST(WindowEntry, ReadsEveryField) {
    const EntryCase cases[] = {
        {"5,1234@10,20,400,300,", 5, 1234, {10, 20, 400, 300}, 390, 280},
        {"x,1234@-3990,20,-3600,300,", 0, 1234, {-3990, 20, -3600, 300}, 390, 280},
        {"m,77@3000,3000,3160,3024,", -1, 77, {3000, 3000, 3160, 3024}, 160, 24},
        {"0,1234@10,20,400,300,", 0, 1234, {10, 20, 400, 300}, 390, 280},
        // The differences are taken as absolute values.
        {"5,1234@400,300,10,20,", 5, 1234, {400, 300, 10, 20}, 390, 280},
        {"5,65535@0,0,1,1,", 5, 65535, {0, 0, 1, 1}, 1, 1},
        // X11 window ids use all 32 bits and are read back whole.
        {"9,4294967295@-32768,-32768,32767,32767,",
         9,
         4294967295u,
         {-32768, -32768, 32767, 32767},
         65535,
         65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const WindowEntry e = ReadEntry(c.text);
        EXPECT_EQ(e.screenClass, c.cls);
        EXPECT_EQ(ReadEntryClass(c.text), c.cls);
        EXPECT_EQ(e.handle, c.handle);
        EXPECT_EQ(e.rect, c.rect);
        EXPECT_EQ(e.Width(), c.width);
        EXPECT_EQ(e.Height(), c.height);
    }
}

TEST(WindowEntry, WriterAndReaderAgree) {
    const Rect rects[] = {
        {10, 20, 400, 300}, {-32768, -4000, -28000, 0}, {5800, 12000, 6000, 12010}};
    for (const auto& r : rects) {
        const std::string text = FormatEntry("3", 305419896u, r);
        const WindowEntry e = ReadEntry(text);
        EXPECT_EQ(e.handle, 305419896u) << text;
        EXPECT_EQ(e.rect, r) << text;
    }
    EXPECT_EQ(FormatEntry("0", 1234, {100, 50, 500, 400}), "0,1234@100,50,500,400,");
}

TEST(WindowEntry, ReadsDependOnTheirOrder) {
    EntryReader reader("5,1234@10,20,400,300,");
    // The handle read always starts at the third character, wherever the cursor was.
    reader.SetEntryCursor(12);
    EXPECT_EQ(reader.ReadEntryHandle(), 1234u);
    EXPECT_EQ(reader.EntryCursor(), 6);  // on the "@"
    // A field read after the handle starts behind the "@": the left edge, not the class.
    EXPECT_EQ(reader.ReadEntryField(), 10);

    // A field read first from -1 is the class; read from the start of the handle it is the
    // handle's text up to the first comma, which does not convert.
    EntryReader wrong("5,1234@10,20,400,300,");
    wrong.SetEntryCursor(1);
    try {
        wrong.ReadEntryField();
        FAIL() << "converted";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'1234@10' is not a valid integer value");
    }
}

TEST(WindowEntry, BrokenLinesFailWithTheirTextAndNeverReadPastTheEnd) {
    struct Broken {
        const char* text;
        const char* message;
    };
    const Broken cases[] = {
        {"5,1234", "'' is not a valid integer value"},             // no "@": the left is empty
        {"5,abc@1,2,3,4,", "'abc' is not a valid integer value"},  // handle text
        {"5,1234@1,2,3", "'' is not a valid integer value"},       // bottom missing
        {"q,1@1,2,3,4,", "'q' is not a valid integer value"},
        {"5,1234@1,,3,4,", "'' is not a valid integer value"},
        {"5,-1@1,2,3,4,", "'-1' is not a valid integer value"},  // handles have no sign
        {"", "'' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ReadEntry(c.text);
            ADD_FAILURE() << "converted";
        } catch (const ConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(WindowEntry, FieldsKeepSevenCharactersAndTheLastNeedsNoComma) {
    // A last field without its comma still converts: the reader stops at the line's end.
    EXPECT_EQ(ReadEntry("5,1234@1,2,3,4").rect, (Rect{1, 2, 3, 4}));
    // Of a longer field only the first 7 characters count.
    EXPECT_EQ(ReadEntry("5,1@123456789,2,3,4,").rect.left, 1234567);
    // Of the handle, the first 10.
    EXPECT_EQ(ReadEntry("5,123456789012@1,2,3,4,").handle, 1234567890u);
}

}  // namespace
}  // namespace tav
