/*
 * Exercises the behaviour of business objects: string hash, state flags, last-use clock, data
 * record, key, before-image, properties and reported statuses. The fixture makes objects through
 * the pool's descriptor, and the tests then change values through the object's data record. A
 * change has a fixed order: saveBeforeImage for the attribute comes first and setText second,
 * because the image can keep only a value that has not been overwritten yet. Loading or setting a
 * record replaces the object's data as a whole.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/message_ids.h"
#include "metadata/data.h"
#include "objects/bw_class.h"
#include "objects/session.h"
#include "objects_support.h"

namespace objtest {
namespace {

class BwClassTest : public ObjectsTest {
protected:
    void TearDown() override
    {
        // The clock is static, so a time set by one test would become the last-use time of objects
        // made in later ones.
        NComClass::setClock(0);
        ObjectsTest::TearDown();
    }

    // A new object of the message class with its key and help id set; the
    // tests change the key's value (first) and the help id's (second).
    SPtr<NBwClass> makeMessage()
    {
        // The indexes are looked up by name, so the tests do not depend on the order of attributes
        // in the dictionary. Each call writes the same two fields, which works for several objects
        // because they are of one class.
        SPtr<NBwClass> object;
        const SPtr<NBwClDesc> desc = pool().getClassDescriptor("NFwStatusInfo");
        desc->createInstance(object);
        first = desc->getAttrIndex("msgid");
        second = desc->getAttrIndex("helpid");
        object->getClassData()->setText(first, "7");
        object->getClassData()->setText(second, "alice");
        return object;
    }

    std::int32_t first = 0;
    std::int32_t second = 0;
};

TEST(ComClassHash, BytesAreSignedAndTheBucketIsTheHashModuloSeventeen)
{
    // The listed hashes fit first byte + 256 * last byte + 16 * length: "name" gives 110 + 101 *
    // 256 + 4 * 16 = 26030, and 26030 % 17 = 3. With a single character the same byte counts
    // twice, so "a" is 97 + 97 * 256 + 16 = 24945. An empty text gives 0.
    struct Case {
        std::string text;
        std::uint32_t hash;
        std::uint32_t bucket;
    };
    const Case cases[] = {
        {"a", 24945, 6}, {"name", 26030, 3}, {"", 0, 0}, {"ab", 25217, 25217 % 17},
        // 0xE9 is -23 as a signed byte: -23 - 23 * 256 + 16.
        {"\xE9", static_cast<std::uint32_t>(-23 - 23 * 256 + 16), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NComClass::hashStringKey(c.text), c.hash);
        // The modulo is taken on the unsigned hash. For 0xE9 the sum is -5895, which wraps to
        // 4294961401 and leaves 5; a signed remainder would be -13, which is no bucket.
        EXPECT_EQ(NComClass::hashStringKey(c.text) % 17, c.bucket);
    }
}

TEST(ComClassFlags, EachOperationSetsTestsAndClearsItsOwnBitOnly)
{
    using Set = void (NComClass::*)();
    using Test = std::int32_t (NComClass::*)() const;
    struct Case {
        std::uint32_t bit;
        Set set;
        Set clear;
        Test test;
    };
    const Case cases[] = {
        {0x1, &NComClass::setPersistent, &NComClass::clearPersistent, &NComClass::isPersistent},
        {0x2, &NComClass::setModified, &NComClass::clearModified, &NComClass::isModified},
        {0x4, &NComClass::setDeleted, &NComClass::clearDeleted, &NComClass::isDeleted},
        {0x10, &NComClass::setInserted, &NComClass::clearInserted, &NComClass::isInserted},
        {0x20, &NComClass::setInContainer, &NComClass::clearInContainer, &NComClass::isInContainer},
        {0x80, &NComClass::setDependent, &NComClass::clearDependent, &NComClass::isDependent},
        {0x100, &NComClass::setReplacement, &NComClass::clearReplacement, &NComClass::isReplacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        // A fresh object for each row starts with no bits set, so the exact comparisons below also
        // catch an operation that touches a neighbouring bit.
        NComClass object(nullptr, 0);
        EXPECT_EQ((object.*c.test)(), 0);
        (object.*c.set)();
        EXPECT_EQ(object.getStateFlags(), c.bit);
        EXPECT_EQ((object.*c.test)(), 1);
        EXPECT_EQ(object.isPersistentOrInserted(), c.bit == 0x1 || c.bit == 0x10 ? 1 : 0);
        (object.*c.clear)();
        EXPECT_EQ(object.getStateFlags(), 0u);
    }
    // The container bit has no setter in the table; it comes from the constructor's second
    // argument, where 2 yields 0x8 and 0 yields no container.
    EXPECT_EQ(NComClass(nullptr, 2).getStateFlags(), 0x8u);
    EXPECT_EQ(NComClass(nullptr, 2).isContainer(), 1);
    EXPECT_EQ(NComClass(nullptr, 0).isContainer(), 0);
}

TEST(ComClassClock, LastUseIsTheSetClockAndATakingWrapperStampsIt)
{
    // Beyond 2038: the times are kept in 64 bits.
    NComClass::setClock(4'000'000'000);
    NComClass object(nullptr, 0);
    EXPECT_EQ(object.getLastUseTime(), 4'000'000'000);
    NComClass::setClock(4'000'000'100);
    object.takeExternalRef();
    EXPECT_EQ(object.getExternalRefCount(), 1);
    EXPECT_EQ(object.getLastUseTime(), 4'000'000'100);
    object.dropExternalRef();
    EXPECT_EQ(object.getExternalRefCount(), 0);
    // Clock 0 stands for the real time: the next object is stamped with more than 1.7 billion
    // seconds, not with 0. This test has no fixture, so it does the reset itself.
    NComClass::setClock(0);
    EXPECT_GT(NComClass(nullptr, 0).getLastUseTime(), 1'700'000'000);
}

TEST_F(BwClassTest, TheFirstChangeUnderAMasterSharesEveryValueButTheChangedOne)
{
    SPtr<NBwClass> object = makeMessage();
    // An image needs both a persistent object and a master; the next test shows that saving does
    // nothing when either is lacking.
    object->setPersistent();
    object->setMasterId(5);
    const SPtr<NBwClassData> current = object->getClassData();
    const SPtr<NBwData> unchanged = current->getValue(second);

    // The image becomes a second record while the object goes on using the current one, so
    // pointers to the current record stay good. So far just the value at first is separate; the
    // other slots still point at the same value objects.
    object->saveBeforeImage(first);
    current->setText(first, "8");
    EXPECT_EQ(core.statistics[VxTotalChangedObjects], 1u);
    const SPtr<NBwClassData> before = object->getBeforeImageData();
    ASSERT_NE(before.get(), current.get());
    EXPECT_EQ(before->getText(first), "7");
    EXPECT_EQ(current->getText(first), "8");
    EXPECT_EQ(before->getValue(second).get(), unchanged.get());
    for (std::int32_t index = 0; index < current->getValueCount(); ++index) {
        if (index == first) continue;
        EXPECT_EQ(before->getValue(index).get(), current->getValue(index).get()) << index;
    }

    // A second attribute is copied on its own first change; the image stays.
    object->saveBeforeImage(second);
    current->setText(second, "bob");
    // Saving again after the change must not put "bob" into the image, or the value to go back to
    // would be lost. The statistic stays at 1 because it counts changed objects, not changed
    // attributes.
    object->saveBeforeImage(second);
    EXPECT_EQ(object->getBeforeImageData().get(), before.get());
    EXPECT_EQ(before->getText(second), "alice");
    EXPECT_EQ(core.statistics[VxTotalChangedObjects], 1u);

    // A replacing instance takes a copy of the image with values of its own.
    SPtr<NBwClass> replacing = makeMessage();
    replacing->copyBeforeImageFrom(*object);
    EXPECT_EQ(replacing->getBeforeImageData()->getText(first), "7");
    EXPECT_NE(replacing->getBeforeImageData()->getValue(second).get(), unchanged.get());

    object->dropBeforeImage();
    EXPECT_EQ(object->getBeforeImageData().get(), current.get());
}

TEST_F(BwClassTest, ANewObjectOrOneWithoutMasterKeepsNoBeforeImage)
{
    struct Case {
        bool persistent;
        std::int32_t master;
    };
    // At least one condition fails in each case; -1 means no master. The text is changed all the
    // same, so that a wrongly made image would show up as a different record.
    for (const Case c : {Case{false, 5}, Case{true, -1}, Case{false, -1}}) {
        SCOPED_TRACE(c.master);
        SPtr<NBwClass> object = makeMessage();
        if (c.persistent) object->setPersistent();
        object->setMasterId(c.master);
        object->saveBeforeImage(first);
        object->getClassData()->setText(first, "8");
        EXPECT_EQ(object->getBeforeImageData().get(), object->getClassData().get());
    }
    EXPECT_EQ(core.statistics[VxTotalChangedObjects], 0u);
}

TEST_F(BwClassTest, ACopyIsAScratchObjectAndCommittedValuesStartANewChange)
{
    SPtr<NBwClass> object = makeMessage();
    object->setPersistent();
    object->setMasterId(3);
    object->saveBeforeImage(first);

    NBwClass copy(*object);
    EXPECT_EQ(copy.getStateFlags(), 0u);
    EXPECT_EQ(copy.getMaster(), -1);
    EXPECT_EQ(copy.getSession(), object->getSession());
    EXPECT_EQ(copy.getBeforeImageData().get(), copy.getClassData().get());
    // The values are duplicated, not shared, so the changes made to the original below do not
    // reach the copy.
    EXPECT_NE(copy.getClassData()->getValue(first).get(), object->getClassData()->getValue(first).get());
    EXPECT_EQ(copy.getClassData()->getText(second), "alice");
    EXPECT_TRUE(copy.getKey());

    // The key's value is changed twice, so the check below covers a value with several changes
    // behind it. After the commit it must read changedOnce like the rest.
    object->getClassData()->setText(first, "8");
    object->getClassData()->setText(first, "9");
    object->commitValueStates();
    for (std::int32_t index = 0; index < object->getClassData()->getValueCount(); ++index) {
        const SPtr<NBwData> value = object->getClassData()->getValue(index);
        if (value) {
            EXPECT_EQ(value->getChangeState(), NBwData::changedOnce) << index;
        }
    }
}

TEST_F(BwClassTest, SetDataMakesTheRecordCurrentAndRebuildsTheKey)
{
    SPtr<NBwClass> object = makeMessage();
    // Holding the old key keeps its address in use, so the rebuilt key cannot land on the same
    // address and spoil the comparison.
    const SPtr<NBwKey> oldKey = object->getKey();
    const SPtr<NBwClassData> data(new NBwClassData(*object->getClassData(), false));
    object->setData(data);
    EXPECT_EQ(object->getClassData().get(), data.get());
    EXPECT_TRUE(object->isDataLoaded());
    EXPECT_NE(object->getKey().get(), oldKey.get());
    NBwClass prototype;
    EXPECT_FALSE(prototype.isDataLoaded());
    EXPECT_EQ(prototype.getMaster(), -1);
    EXPECT_EQ(prototype.holdsLock(), 0);
}

TEST_F(BwClassTest, ALoadedRowKeepsTheOldStatusesAndDropsTheBeforeImage)
{
    SPtr<NBwClass> object = makeMessage();
    object->setPersistent();
    object->setMasterId(2);
    object->saveBeforeImage(second);
    object->getClassData()->setText(second, "bob");
    object->getClassData()->getValue(second)->userStatus = 0x40;

    const SPtr<NBwClassData> row(new NBwClassData(object->getClassDesc(), "", ""));
    row->setText(first, "7");
    row->setText(second, "carol");
    // This second assignment changes the value again; taking the row must put its state back to
    // changedOnce while the text stays "dave".
    row->getValue(second)->setText("dave");
    // The flag is cleared first, so the check for it proves that takeLoadedData sets it.
    object->clearPersistent();
    object->takeLoadedData(row);

    EXPECT_EQ(object->getClassData().get(), row.get());
    EXPECT_EQ(object->isPersistent(), 1);
    EXPECT_TRUE(object->isDataLoaded());
    EXPECT_EQ(object->getBeforeImageData().get(), row.get());
    EXPECT_EQ(row->getText(second), "dave");
    EXPECT_EQ(row->getValue(second)->userStatus, 0x40u);
    EXPECT_EQ(row->getValue(second)->getChangeState(), NBwData::changedOnce);
}

TEST_F(BwClassTest, ReportedStatusesNameTheClassAndKeyAndTheFailingObjectIsTakenOnce)
{
    SPtr<NBwClass> object = makeMessage();
    const std::int32_t queued = session.statusQueue().getCount();
    const std::uint32_t code = object->reportStatus(1, 10040);
    EXPECT_EQ(code, 0x80000000u | 10040u);
    ASSERT_EQ(session.statusQueue().getCount(), queued + 1);
    const SPtr<NBaStatus> status = session.statusQueue().getStatuses().getHead();
    EXPECT_EQ(status->getCode(), code);
    ASSERT_EQ(status->getParameters().size(), 2u);
    EXPECT_EQ(status->getParameters()[0], "NFwStatusInfo");
    EXPECT_EQ(status->getParameters()[1], object->getKeyString());
    EXPECT_NE(object->getKeyString().find("7"), std::string::npos);

    // The failing confirm object is kept in a session core.
    NBaSession core;
    NBwClass::setFailingConfirmObject(core, object);
    EXPECT_EQ(NBwClass::takeFailingConfirmObject(core).get(), object.get());
    EXPECT_FALSE(NBwClass::takeFailingConfirmObject(core));
}

TEST_F(BwClassTest, PropertiesAreValuesOfTheirDomainUnderNamesOfTheirOwn)
{
    SPtr<NBwClass> object = makeMessage();
    EXPECT_EQ(raised([&] { object->addProperty("count", "PDomInt32"); }).id, 0);
    // getProperty hands out the stored value and not a copy, which is why the "5" set through
    // count is read back through the object.
    const SPtr<NBwData> count = object->getProperty("count");
    ASSERT_TRUE(count);
    ASSERT_TRUE(count->attribute);
    EXPECT_EQ(count->attribute->getName(), "count");
    EXPECT_EQ(count->attribute->getKind(), attrKindProperty);
    EXPECT_EQ(count->attribute->getDomainType(), 3);
    count->setText("5");
    EXPECT_EQ(object->getProperty("count")->getText(0), "5");

    const mdtest::Raised again = raised([&] { object->addProperty("count", "PDomInt32"); });
    EXPECT_EQ(again.id, VxMsgPropertyDefined);
    EXPECT_EQ(again.parameters, (std::vector<std::string>{"count"}));

    // A blob, an abstract domain (no length), one without validation, an
    // unknown one.
    for (const char* domain : {"PDomBlob", "PDomChar", "PDomAction", "NoSuchDomain"}) {
        SCOPED_TRACE(domain);
        const mdtest::Raised bad = raised([&] { object->addProperty("other", domain); });
        EXPECT_EQ(bad.id, VxMsgImproperDomain);
        EXPECT_EQ(bad.parameters, (std::vector<std::string>{domain}));
    }
    EXPECT_EQ(object->getPropertyCount(), 1);

    for (const auto& call : std::vector<std::function<void()>>{[&] { object->getProperty("nope"); },
                                                                [&] { object->dropProperty("nope"); }}) {
        const mdtest::Raised unknown = raised(call);
        EXPECT_EQ(unknown.id, VxMsgBadProperty);
        EXPECT_EQ(unknown.parameters, (std::vector<std::string>{"nope"}));
    }

    // A value handed out stays usable after its property went.
    object->dropProperty("count");
    EXPECT_EQ(object->getPropertyCount(), 0);
    EXPECT_EQ(raised([&] { object->getProperty("count"); }).id, VxMsgBadProperty);
    // count still reaches its attribute after the object dropped the property, so a value must
    // keep what it points to alive.
    EXPECT_EQ(count->attribute->getDomainType(), 3);
    EXPECT_EQ(count->getText(0), "5");
    // Names of one bucket ("a" and "r" share bucket 6) are told apart.
    object->addProperty("a", "PDomInt32");
    object->addProperty("r", "PDomInt32");
    EXPECT_EQ(NComClass::hashStringKey("a") % 17, NComClass::hashStringKey("r") % 17);
    // Equal buckets mean that the lookup has to compare names as well; stopping at the bucket
    // would return one value for both.
    EXPECT_NE(object->getProperty("a").get(), object->getProperty("r").get());
}

TEST_F(BwClassTest, TheObjectServesItsDataAndTheReferenceCache)
{
    SPtr<NBwClass> object = makeMessage();
    // owner is a raw pointer that does not keep the object alive, so it must not be used once
    // object is released near the end.
    NBwDataObject* owner = object->getClassData()->getObject();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->getAttrIndex("helpid"), second);
    EXPECT_EQ(owner->getText(second), "alice");
    // Without a latest database version there is no optimistic check.
    EXPECT_EQ(owner->getOptCheckObject(), nullptr);

    // A cached object that is neither persistent nor inserted has gone.
    SPtr<NBwClass> holder = makeMessage();
    ASSERT_GT(holder->getClassData()->getRefCount(), 0);
    for (const std::uint32_t flags : {0u, NComClass::flagPersistent, NComClass::flagInserted}) {
        SCOPED_TRACE(flags);
        SPtr<NBwClass> cached = makeMessage();
        cached->addStateFlags(flags);
        holder->getClassData()->setRefObject(0, SPtr<NBaRefCount>(cached.get()));
        SPtr<NBaRefCount> valid;
        holder->getClassData()->getValidRefObject(0, valid);
        EXPECT_EQ(valid.get() == cached.get(), flags != 0);
    }

    // A data record that outlives its object names no object.
    const SPtr<NBwClassData> data = object->getClassData();
    // Destroying the object must clear the record's way back to it; otherwise getObject would
    // return a dangling pointer.
    object = nullptr;
    EXPECT_EQ(data->getObject(), nullptr);
}

}  // namespace
}  // namespace objtest
