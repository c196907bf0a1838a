// The text and collection routines of the layer.
#include <gtest/gtest.h>

#include "bizlayer/collection.h"
#include "bizlayer/utilities.h"
#include "layer_support.h"

namespace {

using namespace qyx::test;

struct SplitCase {
    const char* text;
    std::int16_t maxCount;
    VariantValue separator;
    std::vector<std::string> parts;
};

TEST(Utilities, SplitStringCutsIntoAtMostMaxCountPieces)
{
    const SplitCase cases[] = {
        {"a;b;c", 9, VariantValue::text(";"), {"a", "b", "c"}},
        {"", 9, VariantValue::text(";"), {""}},
        {"x$y$z", 2, VariantValue::text("$"), {"x", "y"}},
        {"a;;b", 9, VariantValue::text(";"), {"a", "", "b"}},
        {"a;", 9, VariantValue::text(";"), {"a", ""}},
        {"one two", 9, VariantValue(), {"one", "two"}},
        {"a--b--c", 9, VariantValue::text("--"), {"a", "b", "c"}},
        {"a;b", 0, VariantValue::text(";"), {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> parts{"left over"};
        EXPECT_EQ(splitString(parts, c.maxCount, c.text, c.separator.get()),
                  static_cast<std::int16_t>(c.parts.size()));
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(Utilities, ReplaceFirstAndVariantToString)
{
    EXPECT_EQ(replaceFirst("a-b-c", "-", "+"), "a+b-c");
    EXPECT_EQ(replaceFirst("abc", "x", "+"), "abc");
    EXPECT_EQ(replaceFirst("abc", "", "+"), "+abc");
    EXPECT_EQ(replaceFirst("%RC?x%RC?", "%RC?", "\r"), "\rx%RC?");

    EXPECT_EQ(variantToString(VariantValue::null().get()), "");
    EXPECT_EQ(variantToString(VariantValue::missing().get()), "");
    EXPECT_EQ(variantToString(VariantValue().get()), "");
    EXPECT_EQ(variantToString(VariantValue::number(12).get()), "12");
    EXPECT_EQ(variantToString(VariantValue::text("x").get()), "x");
    EXPECT_EQ(variantToString(VariantValue::boolean(true).get()), "True");
    auto target = newTestTarget();
    try {
        variantToString(VariantValue::object(target.get()).get());
        ADD_FAILURE() << "an object without a default member has a text form";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), errNoSuchMember);
    }
}

TEST(Utilities, AddToCollectionReplacesAKeyAtTheEndAndGetItemAnswersNothingForAMissingOne)
{
    RecordingApplication app;
    auto collection = newCollection();
    addToCollection(*collection, VariantValue::text("first").get(), std::string("Key"));
    addToCollection(*collection, VariantValue::text("plain").get());
    addToCollection(*collection, VariantValue::text("second").get(), std::string("KEY"));
    std::int32_t count = 0;
    ASSERT_EQ(collection->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    VariantValue item;
    ASSERT_EQ(collection->Item(VariantValue::number(2).get(), item.out()), S_OK);
    EXPECT_EQ(textOf(item.get()), "second");
    EXPECT_EQ(textOf(getItem(*collection, "key").get()), "second");

    const VariantValue none = getItem(*collection, "nothing here");
    ASSERT_EQ(none.type(), VT_DISPATCH);
    EXPECT_EQ(none.get().pdispVal, nullptr);
    EXPECT_EQ(app.lines, (std::vector<RecordingApplication::Line>{
                             {1, 2, "global::getItem: collection item not available (nothing here)"}}));
}

}  // namespace
