/*
 * Checks the class descriptors that are built from other descriptors instead of being declared:
 * logging classes, language-text classes, views of two classes and derived queries. Each test runs
 * on one small dictionary, asks the class pool for a declared class, and then inspects what was
 * built with it or from it. The order of attributes matters throughout, because keys are the
 * leading attributes and values are addressed by index. Logging, language-text and named derived
 * descriptors are found in the pool afterwards, whereas unnamed derived ones stay out of it and
 * take negative numbers.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "class_data_support.h"
#include "metadata/derived_desc.h"

using mdtest::ClassDataTest;

namespace {

// Each class is here for particular cases. Order has logging, two language-text tables and
// attributes that logging must leave out or store itself; Region brings subsidiary ids. Customer
// is the first half of the views. Extra has no table but an alias and an embedded reference, while
// Stored has a table. Broken refers through an attribute that it inherits. Changing an attribute
// or its position shifts the counts and indexes expected below.
const char* const dictionary = R"(
QYX Order {
    TABLE orders;
    NOCLASSID;
    CHUNKSIZE 50;
    LOGGING OrderLog, orderlog;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR name { DOMAIN PDomChar; len = 20; MLTF ordermltf; }
    ATTR remark { DOMAIN PDomChar; len = 20; MLTF ordermltf; }
    ATTR title { DOMAIN PDomChar; len = 20; MLTF ordertitles; }
    ATTR secret { DOMAIN PDomChar; len = 20; LOG NEVER; }
    ATTR picture { DOMAIN PDomBlob; }
    ATTR doIt { DOMAIN PDomAction; }
    ATTR scratch { NONPERSISTENT; DOMAIN PDomChar; len = 10; LOG ALWAYS; }
    ATTR unlogged { NONPERSISTENT; DOMAIN PDomChar; len = 10; }
    REF customer { QYX Customer; SIMPLE; FROM id TO id; }
}
QYX Region {
    TABLE region;
    LEAFONLYSUBSIDIARIES;
    LOGGING RegionLog, regionlog;
    ATTR code { KEY; DOMAIN PDomChar; len = 4; }
    ATTR label { DOMAIN PDomChar; len = 30; MLTF regionmltf; }
}
QYX Customer {
    TABLE customer;
    NOCLASSID;
    LOCKBYSELF;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR cname { DOMAIN PDomChar; len = 20; }
    REF orders { QYX Order; CONTAINER; FROM id TO id; }
}
QYX Extra {
    NOCLASSID;
    CHUNKSIZE 7;
    ATTR extraId { DOMAIN PDomInt32; }
    ATTR note { DOMAIN PDomChar; len = 20; ALIAS remark; }
    REF holder { QYX Customer; SIMPLE; EMBEDDED; FROM extraId TO id; }
}
QYX Stored {
    TABLE stored;
    NOCLASSID;
    ATTR storedId { DOMAIN PDomInt32; }
}
QYX BaseOfBroken {
    NOCLASSID;
    ATTR inherited { DOMAIN PDomInt32; }
}
QYX Broken {
    PARENT BaseOfBroken;
    ATTR own { DOMAIN PDomInt32; }
    REF up { QYX Customer; SIMPLE; FROM inherited TO id; }
}
)";

// Keeps index order, so comparing the result also checks every attribute's position.
std::vector<std::string> attrNames(const NBwClDesc& d)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < d.getAttrCount(); ++i) out.push_back(d.getAttrName(i));
    return out;
}

// Covers inherited references as well as the descriptor's own, in index order.
std::vector<std::string> refNames(const NBwClDesc& d)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < d.getRefCount(); ++i) out.push_back(d.getRefDesc(i)->getName());
    return out;
}

}  // namespace

// Loads the dictionary for each test and offers two ways to a descriptor besides desc(): a lookup
// by name in the pool, and building a view directly.
class DerivedDescTest : public ClassDataTest {
protected:
    void SetUp() override
    {
        ClassDataTest::SetUp();
        NBwClDesc::setExtensions(nullptr);  // the default builder
        parseDictionary(dictionary);
    }
    void TearDown() override
    {
        // The setting is static and would otherwise carry over into whatever test runs next.
        NBwClDesc::setExtensions(nullptr);
        ClassDataTest::TearDown();
    }

    // Searches what the pool already holds and builds nothing, so an empty result means that no
    // descriptor of that name was registered.
    SPtr<NBwClDesc> registered(const std::string& className)
    {
        for (const auto& [number, d] : core.pool.descriptors) {
            if (d->getName() == className) return d;
        }
        return SPtr<NBwClDesc>();
    }

    // Makes a new descriptor on each call, numbered by the pool under the joined name, such as
    // "Customer|Extra". The order of the two matters: the first becomes the parent and gives the
    // key, the second is the view's main class.
    SPtr<NBwClDesc> view(const std::string& a, const std::string& b)
    {
        const std::int32_t number = core.pool.numberOf(a + "|" + b);
        return SPtr<NBwClDesc>(new NBwClDesc(number, desc(a), desc(b)));
    }
};

TEST_F(DerivedDescTest, LoggingDescriptorHasTheLoggingAttributesThenTheLoggedOnes)
{
    SPtr<NBwClDesc> order = desc("Order");
    const SPtr<NBwClDesc>& log = order->getLoggingDesc();
    ASSERT_TRUE(log);

    // Never-logged, action and blob attributes stay out.
    EXPECT_EQ(attrNames(*log), (std::vector<std::string>{"logid", "logdate", "loguser", "logclass", "logreason", "id",
                                                          "name", "remark", "title", "scratch"}));
    EXPECT_EQ(log->getAttrInfo(0)->getColumn(), "log__id");
    // The five logging attributes plus Order's own key id. The key is the leading part of the
    // list, so id has to come directly after logreason.
    EXPECT_EQ(log->getKeyCount(), 6);
    EXPECT_EQ(log->getName(), "OrderLog");
    EXPECT_EQ(log->getTable(), "orderlog");
    EXPECT_TRUE(log->getIsLoggingDesc());
    EXPECT_TRUE(log->isPersistent());
    // The log describes Order but is its own root: it belongs to no inheritance chain of Order's.
    EXPECT_EQ(log->getDescribedDesc(), order.get());
    EXPECT_EQ(log->getRoot(), log.get());
    // Taken over from Order's CHUNKSIZE, while Order's references are not taken over at all.
    EXPECT_EQ(log->getChunkSize(), 50);
    EXPECT_EQ(log->getRefCount(), 0);
    EXPECT_EQ(log->getInheritedAttrCount(), 0);
    EXPECT_EQ(log->getOptimisticCountIndex(), -1);
    EXPECT_EQ(log->getLockMode(), VxNotLockable);
    // A logged attribute that the class does not store is stored in the log.
    EXPECT_FALSE(order->getAttrInfoByName("scratch")->isPersistent());
    EXPECT_TRUE(log->getAttrInfoByName("scratch")->isPersistent());
    // The log has an attribute object of its own. Turning Order's into a stored one would change
    // Order as well.
    EXPECT_EQ(log->getAttrInfoByName("scratch")->getOwnerDesc(), log.get());

    // The class pool registered it under its number.
    EXPECT_EQ(registered("OrderLog").get(), log.get());
    EXPECT_EQ(core.pool.getClassName(log->getClassId()), "OrderLog");
}

TEST_F(DerivedDescTest, LoggingDescriptorOfASubsidiaryClassLogsTheSubsidiaryIdsButNotTheClassId)
{
    SPtr<NBwClDesc> region = desc("Region");
    // Checked first because the log's list is derived from it: the class id and the subsidiary ids
    // stand between the key and the declared attributes.
    ASSERT_EQ(attrNames(*region),
              (std::vector<std::string>{"code", "classid", "subsidiaryid", "subsidiarygroupid", "label"}));
    const SPtr<NBwClDesc>& log = region->getLoggingDesc();
    ASSERT_TRUE(log);
    EXPECT_EQ(attrNames(*log), (std::vector<std::string>{"logid", "logdate", "loguser", "logclass", "logreason",
                                                          "code", "subsidiaryid", "subsidiarygroupid", "label"}));
    EXPECT_EQ(log->getSubsidiaryMode(), VxLeafOnlySubsidiaries);
    // The flag is still set although the classid attribute is not among the logged ones.
    EXPECT_TRUE(log->getHasClassId());
}

TEST_F(DerivedDescTest, EachMltfNameGivesALanguageTextDescriptorAndTwoReferences)
{
    SPtr<NBwClDesc> order = desc("Order");
    // The declared customer reference plus one for each distinct MLTF name. Three attributes name
    // a text table, but name and remark share ordermltf, so only two are added.
    ASSERT_EQ(order->getRefCount(), 3);
    EXPECT_EQ(order->getRefDesc(0)->getName(), "customer");
    EXPECT_TRUE(order->getHasMltf());

    // The two language-text references follow the ordinary one, in the map's order.
    std::vector<std::string> mltfRefs = {order->getRefDesc(1)->getName(), order->getRefDesc(2)->getName()};
    // Sorted so that the test does not depend on the order in which the map yields the two names.
    std::sort(mltfRefs.begin(), mltfRefs.end());
    EXPECT_EQ(mltfRefs, (std::vector<std::string>{"Order+ordermltf", "Order+ordertitles"}));

    const std::int32_t nameRef = order->getAttrInfoByName("name")->getMltfRefIndex();
    // Attributes with the same MLTF name share one reference. An attribute without a text table
    // has the index -1.
    EXPECT_EQ(order->getAttrInfoByName("remark")->getMltfRefIndex(), nameRef);
    EXPECT_EQ(order->getAttrInfoByName("id")->getMltfRefIndex(), -1);
    const SPtr<NBwRefDesc> toTexts = order->getRefDesc(nameRef);
    EXPECT_EQ(toTexts->getName(), "Order+ordermltf");
    EXPECT_EQ(toTexts->getTargetName(), "Order+ordermltf");
    // The owner contains its texts: they are embedded and deleted with it by cascade. The
    // reference pairs the owner's key id with the id column of the text class.
    EXPECT_EQ(toTexts->getKind(), NBwRefDesc::kindContainer);
    EXPECT_TRUE(toTexts->isEmbedded());
    EXPECT_EQ(toTexts->getRefCheck(), VxNoCheck);
    EXPECT_EQ(toTexts->getDeleteRule(), VxCascade);
    EXPECT_TRUE(toTexts->getIsMltfRef());
    EXPECT_TRUE(toTexts->getMustCopy());
    ASSERT_EQ(toTexts->getPairCount(), 1);
    EXPECT_EQ(toTexts->getRefSrcAttrName(0), "id");
    EXPECT_EQ(toTexts->getRefDstAttrName(0), "id");

    const SPtr<NBwClDesc> texts = registered("Order+ordermltf");
    ASSERT_TRUE(texts);
    // The owner's key comes first, then the language id, then the attributes that share the text
    // table. The first two form the key, which allows one row for each object and language.
    EXPECT_EQ(attrNames(*texts), (std::vector<std::string>{"id", "lang_id", "name", "remark"}));
    EXPECT_EQ(texts->getKeyCount(), 2);
    EXPECT_EQ(texts->getTable(), "ordermltf");
    EXPECT_TRUE(texts->getIsMltfDesc());
    EXPECT_TRUE(texts->isTableOwner());
    EXPECT_FALSE(texts->getHasClassId());
    EXPECT_EQ(texts->getDescribedDesc(), order.get());
    EXPECT_FALSE(texts->getLoggingDesc());
    ASSERT_EQ(texts->getRefCount(), 1);
    // The way back is an ordinary reference to the owner. It must find an owner, but deleting a
    // text leaves that owner alone.
    const SPtr<NBwRefDesc> back = texts->getRefDesc(0);
    EXPECT_EQ(back->getName(), "ordermltf");
    EXPECT_EQ(back->getTargetName(), "Order");
    EXPECT_EQ(back->getKind(), NBwRefDesc::kindSimple);
    EXPECT_FALSE(back->isEmbedded());
    EXPECT_EQ(back->getRefCheck(), VxMust);
    EXPECT_EQ(back->getDeleteRule(), VxIgnore);
    EXPECT_FALSE(back->getIsMltfRef());
    EXPECT_EQ(back->getPairCount(), 1);

    // The reference reaches the registered descriptor through the pool.
    toTexts->resolveTarget(*order);
    // Compares the objects themselves: the resolved target is the descriptor in the pool, not a
    // second one of the same name.
    EXPECT_EQ(toTexts->getTarget(), texts.get());
    EXPECT_EQ(attrNames(*registered("Order+ordertitles")), (std::vector<std::string>{"id", "lang_id", "title"}));
}

TEST_F(DerivedDescTest, LanguageTextDescriptorOfASubsidiaryClassCarriesTheSubsidiaryIds)
{
    // Called for its effect: building Region also registers its language-text descriptor, which
    // the next line looks up.
    desc("Region");
    const SPtr<NBwClDesc> texts = registered("Region+regionmltf");
    ASSERT_TRUE(texts);
    // The owner's key, the language id, the subsidiary ids after the key, then the texts.
    EXPECT_EQ(attrNames(*texts),
              (std::vector<std::string>{"code", "lang_id", "subsidiaryid", "subsidiarygroupid", "label"}));
    // Only code and lang_id are key attributes. The subsidiary ids follow them as plain values.
    EXPECT_EQ(texts->getKeyCount(), 2);
    EXPECT_EQ(texts->getSubsidiaryMode(), VxLeafOnlySubsidiaries);
}

TEST_F(DerivedDescTest, AddedMltfReferenceIsResolvedAtOnce)
{
    SPtr<NBwClDesc> order = desc("Order");
    // This attribute names no text table in the dictionary, so its reference index can come only
    // from the call below.
    const SPtr<NBwAttrInfo> secret = order->getAttrInfoByName("secret");
    const std::int32_t before = order->getRefCount();

    order->addMltfReference("Order+ordertitles", *secret, 1);
    ASSERT_EQ(order->getRefCount(), before + 1);
    // The new reference is appended, so its index equals the count before the call.
    EXPECT_EQ(secret->getMltfRefIndex(), before);
    const SPtr<NBwRefDesc> added = order->getRefDesc(before);
    EXPECT_EQ(added->getName(), "Order+ordertitles");
    EXPECT_TRUE(added->getIsMltfRef());
    // No resolveTarget call is needed here, unlike for the references that are built along with
    // the class. The source and destination ids are known too; both are 0, since id is the first
    // attribute on either side.
    EXPECT_EQ(added->getTarget(), registered("Order+ordertitles").get());
    EXPECT_EQ(added->getRefSrcAttrId(0), 0);
    EXPECT_EQ(added->getRefDstAttrId(0), 0);
}

TEST_F(DerivedDescTest, ViewDescriptorJoinsTheAttributesOfBothClasses)
{
    SPtr<NBwClDesc> customer = desc("Customer");
    SPtr<NBwClDesc> extra = desc("Extra");
    SPtr<NBwClDesc> combined = view("Customer", "Extra");

    EXPECT_EQ(combined->getName(), "Customer|Extra");
    // Customer's two attributes keep their indexes 0 and 1, and Extra's follow as 2 and 3.
    EXPECT_EQ(attrNames(*combined), (std::vector<std::string>{"id", "cname", "extraId", "note"}));
    EXPECT_EQ(combined->getParent().get(), customer.get());
    EXPECT_EQ(combined->getDescribedDesc(), customer.get());
    // Parent, described class and root are all Customer, but the main class is the second one,
    // Extra.
    EXPECT_EQ(combined->getViewMainDesc(), extra.get());
    EXPECT_EQ(combined->getRoot(), customer.get());
    // B has no table: A's is used.
    EXPECT_EQ(combined->getTable(), "customer");
    // The chunk size comes from Extra, while the key and the lock mode come from Customer.
    EXPECT_EQ(combined->getChunkSize(), 7);
    EXPECT_EQ(combined->getKeyCount(), 1);
    EXPECT_EQ(combined->getLockMode(), VxLockBySelf);
    EXPECT_TRUE(combined->getHasAliases());
    // The alias that Extra declares for note still works, and gives note's index within the view.
    EXPECT_EQ(combined->getAttrIndex("remark"), 3);

    // A's references through the parent, then B's built for the view.
    EXPECT_EQ(combined->getInheritedRefCount(), 1);
    EXPECT_EQ(refNames(*combined), (std::vector<std::string>{"orders", "holder"}));
    const SPtr<NBwRefDesc> holder = combined->getRefDesc(1);
    // The holder reference is not shared with Extra. It is built anew with the view as its owner,
    // so its attributes refer to indexes of the view.
    EXPECT_EQ(*holder->getOwnerName(), "Customer|Extra");
    EXPECT_TRUE(combined->getAttrInfoByName("extraId")->isInReference(holder.get()));
    // The embedded reference was entered once when Extra was built and again for the view, each
    // time under its owner's name.
    EXPECT_EQ(core.pool.getEmbedderNames("Customer"), (std::vector<std::string>{"Extra", "Customer|Extra"}));

    // A view's object is keyed by the view's main class and the root class.
    SPtr<NBwClassData> data(new NBwClassData(combined, "", ""));
    data->setText(0, "12");
    std::string text;
    data->keyText(text, keyShownSeparator, false);
    // With true as the last argument the main class is left out, so the key has the form of a
    // plain Customer key.
    EXPECT_EQ(text, "Extra/Customer/12");
    data->keyText(text, keyShownSeparator, true);
    EXPECT_EQ(text, "Customer/12");

    // Stored has a table, and it wins over Customer's.
    EXPECT_EQ(view("Customer", "Stored")->getTable(), "stored");
}

TEST_F(DerivedDescTest, ViewRaisesForAReferenceAttributeThatTheViewLacks)
{
    // The reference up starts from inherited, which Broken has from BaseOfBroken. That attribute
    // does not get into the view, so the reference cannot be translated to the view's indexes, and
    // the error names the attribute.
    const mdtest::Raised error = raised([&] { view("Customer", "Broken"); });
    EXPECT_EQ(error.id, VxMsgNoTranslationFound);
    EXPECT_EQ(error.parameters, (std::vector<std::string>{"inherited"}));
}

TEST_F(DerivedDescTest, UnnamedDerivedDescriptorsCountDownAndCopyTheKey)
{
    SPtr<NBwClDesc> order = desc("Order");
    SPtr<NBwClDesc> first(new NBwClDesc(order, 1, "", "select ..."));
    SPtr<NBwClDesc> second(new NBwClDesc(order, 1, "", "select ..."));

    EXPECT_LT(first->getClassId(), 0);
    // Two equal requests give two descriptors. The numbers are compared with each other, not with
    // fixed values, since earlier tests in the same process may have used some up.
    EXPECT_EQ(second->getClassId(), first->getClassId() - 1);
    // The name is the base class's name, the byte 1 and the number, which keeps unnamed
    // descriptors of one base apart.
    EXPECT_EQ(first->getName(), "Order\x01" + std::to_string(first->getClassId()));
    EXPECT_TRUE(first->getIsDerived());
    EXPECT_EQ(first->getQueryText(), "select ...");
    EXPECT_EQ(first->getDerivedBase().get(), order.get());
    EXPECT_EQ(first->getDescribedDesc(), order.get());
    EXPECT_EQ(first->getDeriveType(), 1);
    EXPECT_EQ(first->getRoot(), first.get());
    EXPECT_EQ(first->getTable(), "orders");
    // Order's chunk size of 50 is not taken over here, whereas a named derived descriptor does
    // take it over.
    EXPECT_EQ(first->getChunkSize(), 0);
    EXPECT_EQ(first->getKeyCount(), 1);
    EXPECT_EQ(attrNames(*first), (std::vector<std::string>{"id"}));
    EXPECT_TRUE(first->getAttrInfo(0)->isPersistent());
    EXPECT_EQ(first->getRefCount(), 0);
    EXPECT_FALSE(registered(first->getName()));
}

TEST_F(DerivedDescTest, DeriveTypeZeroHasNoKeyAndItsObjectsAreKeyedByEveryValue)
{
    SPtr<NBwClDesc> order = desc("Order");
    SPtr<NBwClDesc> sliced(new NBwClDesc(order, 0, "", "q"));
    EXPECT_EQ(sliced->getKeyCount(), 0);
    // The id attribute is still copied, but with derive type 0 it is neither part of a key nor
    // stored.
    ASSERT_EQ(attrNames(*sliced), (std::vector<std::string>{"id"}));
    EXPECT_FALSE(sliced->getAttrInfo(0)->isPersistent());
    // Adds a second value by hand, at index 1, so that the key text below has more than one part
    // to show.
    sliced->addAttrInfo(*order->getAttrInfoByName("name"));

    SPtr<NBwClassData> data(new NBwClassData(sliced, "", ""));
    data->setText(0, "7");
    data->setText(1, "seven");
    std::string text;
    data->keyText(text, keyShownSeparator, false);
    // Without key attributes the values themselves tell objects apart: with the number -3 the text
    // would be "Order", the byte 1, then "-3/7/seven".
    EXPECT_EQ(text, std::string("Order\x01") + std::to_string(sliced->getClassId()) + "/7/seven");
}

TEST_F(DerivedDescTest, NamedDerivedDescriptorIsRegisteredUnderThePoolsNumber)
{
    SPtr<NBwClDesc> order = desc("Order");
    SPtr<NBwClDesc> named(new NBwClDesc(order, 1, "OrderInfo", "q"));
    // The pool gives numbers from 0 up, so the sign tells a named descriptor from an unnamed one.
    EXPECT_GE(named->getClassId(), 0);
    EXPECT_EQ(core.pool.getClassName(named->getClassId()), "OrderInfo");
    EXPECT_EQ(registered("OrderInfo").get(), named.get());
    EXPECT_EQ(named->getName(), "OrderInfo");
    EXPECT_EQ(named->getChunkSize(), 50);
}

// The counter of unnamed derived descriptors is never reset, so its first
// value is checked in a process of its own.
TEST_F(DerivedDescTest, FirstUnnamedDerivedDescriptorOfAProcessHasIdMinusOne)
{
    // The "threadsafe" style runs the statement in a freshly started copy of
    // this binary, where no derived descriptor was made before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test's SetUp again, so the dictionary is loaded there as well.
    // It reports through its exit code and stderr, and _Exit ends it without running any cleanup.
    // In the pattern the escaped caret stands for itself; it is how shown() renders the byte 1 in
    // the name.
    EXPECT_EXIT(
        {
            SPtr<NBwClDesc> first(new NBwClDesc(desc("Order"), 1, "", "q"));
            std::fprintf(stderr, "first unnamed derived descriptor: %d %s\n", first->getClassId(),
                         shown(first->getName()).c_str());
            std::_Exit(first->getClassId() == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "first unnamed derived descriptor: -1 Order\\^-1");
}
