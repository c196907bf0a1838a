// The text and collection routines of the layer.
#include <functional>

#include <gtest/gtest.h>

#include "bizlayer/collection.h"
#include "bizlayer/utilities.h"
#include "layer_support.h"

namespace {

using namespace qyx::test;

// Runs splitString and returns the pieces. The returned number has to equal the size of the
// vector, so each case checks both answers at once.
std::vector<std::string> split(std::int16_t maxCount, std::string_view text, const VariantValue& separator,
                               std::int16_t* count = nullptr)
{
    // The vector starts with an entry so that a splitString that appended instead of replacing
    // would show up in the comparison. With a limit of 0 this entry has to go as well.
    std::vector<std::string> parts{"left over"};
    const std::int16_t n = splitString(parts, maxCount, text, separator.get());
    EXPECT_EQ(static_cast<std::size_t>(n), parts.size());
    if (count != nullptr) *count = n;
    return parts;
}

// Reads by position, counting from 1. The checks here are EXPECT and not ASSERT because ASSERT
// needs a function that returns void.
std::string itemText(Collection& collection, std::int32_t index)
{
    VariantValue item;
    EXPECT_EQ(collection.Item(VariantValue::number(index).get(), item.out()), S_OK);
    return textOf(item.get());
}

struct UtilityCase {
    const char* name;
    std::function<void()> run;
};

TEST(Utilities, EdgeCases)
{
    const UtilityCase cases[] = {
        {"splitString of a;b;c with \";\" and 9 gives a, b, c and 3",
         [] {
             std::int16_t count = 0;
             EXPECT_EQ(split(9, "a;b;c", VariantValue::text(";"), &count), (std::vector<std::string>{"a", "b", "c"}));
             EXPECT_EQ(count, 3);
         }},
        {"splitString of an empty text gives one empty piece",
         [] { EXPECT_EQ(split(9, "", VariantValue::text(";")), (std::vector<std::string>{""})); }},
        {"splitString of x$y$z with \"$\" and 2 drops z",
         [] { EXPECT_EQ(split(2, "x$y$z", VariantValue::text("$")), (std::vector<std::string>{"x", "y"})); }},
        {"splitString of a;;b gives an empty piece between",
         [] { EXPECT_EQ(split(9, "a;;b", VariantValue::text(";")), (std::vector<std::string>{"a", "", "b"})); }},
        {"splitString cuts at a separator of several characters, and at a blank for Empty",
         [] {
             // The separator counts as a whole: "a--b--c" is cut twice into three pieces, with no
             // empty piece between the two dashes.
             EXPECT_EQ(split(9, "a--b--c", VariantValue::text("--")), (std::vector<std::string>{"a", "b", "c"}));
             EXPECT_EQ(split(9, "one two", VariantValue()), (std::vector<std::string>{"one", "two"}));
             // A separator at the end is followed by one more piece, an empty one.
             EXPECT_EQ(split(9, "a;", VariantValue::text(";")), (std::vector<std::string>{"a", ""}));
             // The limit counts pieces, so 0 leaves an empty vector even though the text has two.
             EXPECT_EQ(split(0, "a;b", VariantValue::text(";")), (std::vector<std::string>{}));
         }},
        {"replaceFirst of a-b-c replaces the first - only",
         [] {
             EXPECT_EQ(replaceFirst("a-b-c", "-", "+"), "a+b-c");
             EXPECT_EQ(replaceFirst("abc", "x", "+"), "abc");
             // An empty search text is found at position 0, so the replacement lands in front and
             // nothing is removed.
             EXPECT_EQ(replaceFirst("abc", "", "+"), "+abc");
         }},
        {"addToCollection twice under a key leaves the second item, at the end",
         [] {
             auto collection = newCollection();
             addToCollection(*collection, VariantValue::text("first").get(), std::string("Key"));
             addToCollection(*collection, VariantValue::text("plain").get());
             // "KEY" and "Key" are one key. The old item is removed and the new one appended, so
             // three calls leave two items and "plain" moves from index 2 to index 1.
             addToCollection(*collection, VariantValue::text("second").get(), std::string("KEY"));
             std::int32_t count = 0;
             ASSERT_EQ(collection->get_Count(&count), S_OK);
             EXPECT_EQ(count, 2);
             EXPECT_EQ(itemText(*collection, 1), "plain");
             EXPECT_EQ(itemText(*collection, 2), "second");
             EXPECT_EQ(textOf(getItem(*collection, "key").get()), "second");
         }},
        {"getItem of a missing key answers Nothing without an error, traced",
         [] {
             // The recorder has to exist before getItem runs, since the trace line is read back
             // from it.
             RecordingApplication app;
             auto collection = newCollection();
             const VariantValue none = getItem(*collection, "nothing here");
             // An ASSERT, because pdispVal may be read only when the type is VT_DISPATCH.
             ASSERT_EQ(none.type(), VT_DISPATCH);
             EXPECT_EQ(none.get().pdispVal, nullptr);
             EXPECT_EQ(app.lines, (std::vector<RecordingApplication::Line>{
                                      {1, 2, "global::getItem: collection item not available (nothing here)"}}));
         }},
        {"variantToString of Null is empty, of 12 its text",
         [] {
             // Null, a missing argument and Empty are three different VARIANT states, and each of
             // them gives an empty text.
             EXPECT_EQ(variantToString(VariantValue::null().get()), "");
             EXPECT_EQ(variantToString(VariantValue::missing().get()), "");
             EXPECT_EQ(variantToString(VariantValue().get()), "");
             EXPECT_EQ(variantToString(VariantValue::number(12).get()), "12");
             EXPECT_EQ(variantToString(VariantValue::text("x").get()), "x");
             EXPECT_EQ(variantToString(VariantValue::boolean(true).get()), "True");
         }},
        {"variantToString of a value without a text form raises the conversion's error",
         [] {
             auto target = newTestTarget();
             try {
                 variantToString(VariantValue::object(target.get()).get());
                 // Reached only when the conversion returns normally, which would otherwise let
                 // the case pass unnoticed.
                 ADD_FAILURE() << "an object without a default member has a text form";
             } catch (const RuntimeError& e) {
                 EXPECT_EQ(e.number(), errNoSuchMember);
             }
         }},
    };
    // A failed ASSERT leaves only the lambda it stands in, so the remaining cases still run, and
    // the trace names the case that failed.
    for (const UtilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

}  // namespace
