// Lists of lines, integer conversion and the UTF-8 cuts.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/boxes.h"
#include "engine/errors.h"
#include "engine/lines.h"
#include "engine/shortstring.h"
#include "tests/support/recordingboxes.h"

namespace tav {
namespace {

TEST(TextList, BadIndexRaisesTheListError) {
    TextList list({"a", "b"});
    // One below the first index, the first past the end, and one far beyond it.
    for (int bad : {-1, 2, 100}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(
            {
                try {
                    list.Get(bad);
                } catch (const ListError& e) {
                    EXPECT_STREQ(e.what(), "List index out of bounds");
                    // Thrown again so that the enclosing EXPECT_THROW still sees the error; the
                    // inner catch is only there to read its text.
                    throw;
                }
            },
            ListError);
        EXPECT_THROW(list.Put(bad, "x"), ListError);
        EXPECT_THROW(list.Delete(bad), ListError);
    }
    // The refused Put and Delete calls changed nothing.
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "b"}));
}

TEST(TextList, KeepsOrderAndCutsAt255) {
    TextList list;
    list.Add("first");
    list.Add(std::string(300, 'z'));
    list.Add("third");
    list.Put(0, "replaced");
    list.Delete(2);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0), "replaced");
    EXPECT_EQ(list.Get(1), std::string(255, 'z'));
}

// The capacity is a hard limit once set: the list does not grow for a third line but throws, and
// keeps the two it has.
TEST(TextList, FullListCannotInsert) {
    TextList list;
    list.SetCapacity(2);
    list.Add("a");
    list.Add("b");
    try {
        list.Add("c");
        FAIL() << "no error";
    } catch (const ListError& e) {
        EXPECT_STREQ(e.what(), "Unable to insert a line");
    }
    EXPECT_EQ(list.Count(), 2);
}

TEST(StrToInt, AcceptsDecimalAndRejectsEverythingElse) {
    struct Case {
        const char* text;
        long long value;
    };
    for (const Case& c : {Case{"0", 0}, Case{"-3990", -3990}, Case{"65535", 65535},
                          Case{"2147483647", 2147483647LL}, Case{"-2147483648", -2147483648LL}}) {
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    }
    // Only a minus sign is allowed before the digits, and no spaces around them. 2147483648 is one
    // above the 32-bit maximum, although its negative is accepted above.
    for (const char* bad : {"", "-", "+5", " 5", "5 ", "12a", "x", "2147483648", "0x10"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const ConvertError& e) {
            // The message quotes the text as given, so an empty one shows as two quotes with
            // nothing between.
            EXPECT_EQ(e.what(), "'" + std::string(bad) + "' is not a valid integer value");
        }
    }
}

// The five characters take 1, 2, 3, 4 and 1 bytes. Utf8Prefix counts characters and
// Utf8PrefixBytes counts bytes: a limit of 5 stops after 3, since the euro sign would need 6.
TEST(Utf8, CutsWholeCharactersOnly) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    EXPECT_EQ(Utf8Length(text), 5u);
    EXPECT_EQ(Utf8Prefix(text, 2), "a\xC3\xA9");
    EXPECT_EQ(Utf8Prefix(text, 4), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8PrefixBytes(text, 5), "a\xC3\xA9");  // the euro sign does not fit whole
    EXPECT_EQ(Utf8PrefixBytes(text, 6), "a\xC3\xA9\xE2\x82\xAC");
    // Bytes that are not UTF-8 count one each, so a Latin-1 title is never dropped.
    EXPECT_EQ(Utf8Prefix("\xE9t\xE9", 2), "\xE9t");
}

// RunHandler returns true when the body ran to its end and false when an error was shown instead.
TEST(RunHandler, ALibraryErrorEndsTheBodyInTheErrorBoxAndOthersPassThrough) {
    test::RecordingBoxes boxes;
    int ran = 0;
    EXPECT_TRUE(RunHandler(boxes, [&] { ++ran; }));
    EXPECT_FALSE(RunHandler(boxes, [&] {
        throw ConvertError::NotAnInteger("x");
        ++ran;
    }));
    // Only the first body counted; the throw in the second skipped its increment.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"error:'x' is not a valid integer value"});
    EXPECT_THROW(RunHandler(boxes, [] { throw std::logic_error("a bug"); }), std::logic_error);
    // Still one box: the logic_error reached the caller without being shown.
    EXPECT_EQ(boxes.shown.size(), 1U);
}

}  // namespace
}  // namespace tav
