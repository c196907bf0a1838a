/*
 * Checks the counting pointer SPtr and the base class NBaRefCount that holds the count. Objects
 * start at 0, each SPtr adds one, and the object is deleted when the last one goes. The tests
 * watch this through a live counter outside the objects.
 */
#include "foundation/sptr.h"

#include <gtest/gtest.h>

namespace {

// Counts live instances so that tests see exactly when an object is deleted.
class Counted : public NBaRefCount {
public:
    explicit Counted(int* liveCounter) : live(liveCounter) { ++*live; }
    // Copies must count too, or the destructor would take the counter below the true number.
    Counted(const Counted& other) : NBaRefCount(other), live(other.live) { ++*live; }
    ~Counted() override { --*live; }
    SPtr<Counted> member;  // a referent that only this object may hold
private:
    // Points to a counter in the test, which must outlive the object.
    int* live;
};

}  // namespace

TEST(SPtr, ReferentIsDeletedExactlyWhenItsLastReferenceGoes)
{
    int live = 0;
    auto* raw = new Counted(&live);
    EXPECT_EQ(raw->refCount(), 0);
    {
        SPtr<Counted> a(raw);
        EXPECT_EQ(raw->refCount(), 1);
        {
            SPtr<Counted> b = a;
            EXPECT_EQ(raw->refCount(), 2);
        }
        EXPECT_EQ(raw->refCount(), 1);
        EXPECT_EQ(live, 1);
    }
    EXPECT_EQ(live, 0);
}

TEST(SPtr, SelfAssignmentKeepsReferentAndCount)
{
    int live = 0;
    SPtr<Counted> a(new Counted(&live));
    SPtr<Counted>& alias = a;
    a = alias;
    EXPECT_EQ(a->refCount(), 1);
    // Releasing the old referent first would take its count from 1 to 0 and delete the object
    // being assigned.
    a = a.get();
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(live, 1);
}

TEST(SPtr, AssigningReferentHeldOnlyByOldReferentKeepsItAlive)
{
    int live = 0;
    SPtr<Counted> p(new Counted(&live));
    p->member = new Counted(&live);
    Counted* inner = p->member.get();
    EXPECT_EQ(live, 2);
    // The inner object needs its new reference before the outer one is released; its count goes
    // from 1 to 2 and back to 1.
    p = p->member;  // the outer object goes, and with it its member reference
    EXPECT_EQ(live, 1);
    EXPECT_EQ(p.get(), inner);
    EXPECT_EQ(p->refCount(), 1);
    p.reset();
    EXPECT_EQ(live, 0);
}

TEST(NBaRefCount, CopyStartsUnreferencedAndAssignmentKeepsTargetCount)
{
    SPtr<NBaRefCount> a(new NBaRefCount), b(a), c(a);
    SPtr<NBaRefCount> other(new NBaRefCount);
    ASSERT_EQ(a->refCount(), 3);

    // The count belongs to the object, not to its value, so a copy starts at 0.
    NBaRefCount copy(*a);
    EXPECT_EQ(copy.refCount(), 0);

    *other = *a;  // target held once, source three times
    EXPECT_EQ(other->refCount(), 1);
    *a = *other;
    EXPECT_EQ(a->refCount(), 3);
}

TEST(NBaObject, TextsAndRuntimeClass)
{
    NBaObject plain;
    int live = 0;
    Counted counted(&live);
    EXPECT_EQ(plain.stateText(), "");
    EXPECT_EQ(counted.stateText(), "ok");
    EXPECT_EQ(plain.infoText(), "");
    for (int mask : {0, 1, -1, 0x7fffffff}) EXPECT_EQ(plain.traceInfo(mask), "ok");
    // Counted declares no runtime class of its own, so it reports that of its base.
    EXPECT_STREQ(counted.GetRuntimeClass()->className, "NBaRefCount");
    EXPECT_TRUE(counted.IsKindOf(QYX_RUNTIME_CLASS(NBaObject)));
    EXPECT_FALSE(plain.IsKindOf(QYX_RUNTIME_CLASS(NBaRefCount)));
    EXPECT_EQ(qyx::platform::RuntimeClass::find("NBaRefCount"), QYX_RUNTIME_CLASS(NBaRefCount));
}
