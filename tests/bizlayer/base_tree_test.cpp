// The object tree of bases: the lazy state and its transitions, who
// resolves a reference and when, the removal of a base nobody watches, and
// the handling of a failed resolution.
#include <functional>

#include "base_support.h"

namespace {

using namespace qyx::test;

using BaseLazy = BaseTree;

bool lazy(BmBaseClass& base)
{
    VARIANT_BOOL value = VARIANT_FALSE;
    base.get_isBeingLazy(&value);
    return truth(value);
}

// Looks at what the base holds at this moment without resolving it: a lazy base answers false. The
// getter's reference is given back at once, and afterwards the pointer is only compared with null.
bool holdsObject(BmBaseClass& base)
{
    IDispatch* object = nullptr;
    base.get_myBdDataObject(&object);
    if (object != nullptr) object->Release();
    return object != nullptr;
}

std::int32_t queued()
{
    std::int32_t count = 0;
    layerState().lazyQueue->get_count(&count);
    return count;
}

// The argument that marks a setLazy or resetLazy call as passed down by the parent. A null pointer
// in its place means the call is made on the base itself.
VariantValue fromParent() { return VariantValue::boolean(true); }

std::string attributeText(BmBaseClass& base, const char* name)
{
    Bstr attribute(name);
    VariantValue value;
    EXPECT_EQ(base.getAttribute(attribute.address(), value.out()), S_OK) << name;
    // A Null value is spelled out, so that it can be told from an empty text in the expectations.
    return isNull(value.get()) ? "Null" : textOf(value.get());
}

TEST_P(BaseLazy, ABaseSetLazyByItselfIsNoLongerResetByItsParent)
{
    struct Case {
        bool ownCallAfterwards;
        bool lazyAfterParentsReset;
    };
    // In the first case the laziness came from the parent alone and the parent's reset clears it.
    // In the second the owner was also set lazy by itself, and that outlasts the same reset.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        const ObjectRef<TestBusiness> folder = top("Folder");
        const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
        VariantValue transitive = fromParent();
        ASSERT_EQ(owner->base()->setLazy(&transitive.get()), S_OK);
        if (c.ownCallAfterwards) {
            ASSERT_EQ(owner->base()->setLazy(nullptr), S_OK);
        }
        ASSERT_EQ(folder->base()->resetLazy(nullptr), S_OK);
        EXPECT_EQ(lazy(*owner->base()), c.lazyAfterParentsReset) << c.ownCallAfterwards;
    }
}

// Uses a chain of three, folder, owner and label, because the rule covers the subtree too: a reset
// that stops at the owner must not reach the label below it.
TEST_P(BaseLazy, AParentsResetLeavesABaseLazyOnItsOwnAndItsSubtreeAlone)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    const ObjectRef<TestBusiness> label = follower(*owner, "Label", "label");
    ASSERT_EQ(owner->base()->setLazy(nullptr), S_OK);
    EXPECT_TRUE(lazy(*label->base())) << "lazy from its parent";
    VariantValue transitive = fromParent();
    // This plays the part of the folder's reset arriving at the owner. The owner is lazy by its
    // own call, so neither its state nor the label's changes.
    ASSERT_EQ(owner->base()->resetLazy(&transitive.get()), S_OK);
    EXPECT_TRUE(lazy(*owner->base()));
    EXPECT_TRUE(lazy(*label->base()));
    // Its own reset clears the subtree's laziness that it caused.
    ASSERT_EQ(owner->base()->resetLazy(nullptr), S_OK);
    EXPECT_FALSE(lazy(*owner->base()));
    EXPECT_FALSE(lazy(*label->base()));
}

// A top node follows no reference, so there is nothing to put off: the call succeeds, but neither
// the flag nor the queue changes.
TEST_P(BaseLazy, SetLazyOnATopNodeDoesNothing)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    ASSERT_EQ(folder->base()->setLazy(nullptr), S_OK);
    EXPECT_FALSE(lazy(*folder->base()));
    EXPECT_EQ(queued(), 0);
}

// The label is found through the owner's keys, so the owner needs its object before the label can
// get one. Only the label is asked here; the owner losing its laziness shows that the request
// climbed the tree.
TEST_P(BaseLazy, ALazyChildOfALazyParentResolvesTheParentFirst)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    const ObjectRef<TestBusiness> label = follower(*owner, "Label", "label");
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
    // Set on the owner only; the label becomes lazy through it, as the next check confirms before
    // anything is resolved.
    ASSERT_EQ(owner->base()->setLazy(nullptr), S_OK);
    ASSERT_TRUE(lazy(*label->base()));
    VARIANT_BOOL has = VARIANT_FALSE;
    ASSERT_EQ(label->base()->hasCurrentObject(&has), S_OK);
    EXPECT_TRUE(truth(has));
    EXPECT_FALSE(lazy(*owner->base()));
    EXPECT_EQ(attributeText(*owner->base(), "name"), "Ann");
    EXPECT_EQ(attributeText(*label->base(), "text"), "blue");
}

TEST_P(BaseLazy, ALazyChildNobodyWatchesWaitsForItsFirstDataAccessAWatchedOneForTheIdleTimer)
{
    for (const std::int16_t watchers : {std::int16_t{0}, std::int16_t{1}}) {
        const ObjectRef<TestBusiness> folder = top("Folder");
        const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
        // Has to be set before the attach, which is where a child is made lazy and, if watched,
        // queued.
        owner->base()->put_registerCount(watchers);
        ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
        EXPECT_TRUE(lazy(*owner->base()));
        EXPECT_FALSE(holdsObject(*owner->base()));
        // The loop value serves as the expected count: 0 watchers leave the queue empty, 1 watcher
        // puts one base in it.
        EXPECT_EQ(queued(), watchers);
        if (watchers == 0) {
            // Without a watcher no timer will fetch the object, so this question is the first
            // access and resolves the reference on the spot.
            VARIANT_BOOL has = VARIANT_FALSE;
            ASSERT_EQ(owner->base()->hasCurrentObject(&has), S_OK);
            EXPECT_TRUE(truth(has));
        } else {
            runLazyQueue();
            EXPECT_FALSE(lazy(*owner->base()));
            EXPECT_TRUE(holdsObject(*owner->base()));
        }
        EXPECT_EQ(attributeText(*owner->base(), "name"), "Ann");
        // The queue is shared by both rounds; an entry left over would spoil the count expected in
        // the next one.
        layerState().lazyQueue->clear();
    }
}

// Each of the four members needs the object to answer for an attribute, so calling it on a lazy
// base has to fetch the object first. The status values themselves are not checked.
TEST_P(BaseLazy, TheAttributeStatusMembersResolveALazyChildFirst)
{
    const struct {
        const char* name;
        std::function<HRESULT(BmBaseClass&)> call;
    } members[] = {
        {"addAttributeStatus",
         [](BmBaseClass& base) {
             Bstr name("name");
             std::int32_t bits = 0x1;
             return base.addAttributeStatus(name.address(), &bits);
         }},
        {"subAttributeStatus",
         [](BmBaseClass& base) {
             Bstr name("name");
             std::int32_t bits = 0x1;
             return base.subAttributeStatus(name.address(), &bits);
         }},
        {"getAttributeStatus",
         [](BmBaseClass& base) {
             Bstr name("name");
             std::int32_t status = 0;
             return base.getAttributeStatus(name.address(), &status);
         }},
        {"isValid",
         [](BmBaseClass& base) {
             Bstr name("name");
             VARIANT_BOOL valid = VARIANT_FALSE;
             return base.isValid(name.address(), &valid);
         }},
    };
    // Every member gets a fresh tree, since a base resolved by the previous call would no longer
    // be lazy and the check would prove nothing.
    for (const auto& member : members) {
        const ObjectRef<TestBusiness> folder = top("Folder");
        const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
        ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
        ASSERT_TRUE(lazy(*owner->base())) << member.name;
        EXPECT_EQ(member.call(*owner->base()), S_OK) << member.name;
        EXPECT_FALSE(lazy(*owner->base())) << member.name;
        EXPECT_TRUE(holdsObject(*owner->base())) << member.name;
    }
}

TEST_P(BaseLazy, AnIdleResolutionOfABaseNobodyWatchesRemovesItInstead)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
    ASSERT_TRUE(lazy(*owner->base()));
    const std::string id = readText([&](BSTR* t) { return owner->base()->get_objectId(t); });
    // With no watcher the attach did not queue this base, so it is queued by hand to bring an
    // unwatched base before the idle timer.
    ASSERT_EQ(layerState().lazyQueue->add(owner->base()->self()), S_OK);
    // The id was read beforehand because the test gives up its own hold on the business object
    // here. What remains is the tree's, which the removal has to undo.
    owner.reset();
    runLazyQueue();
    EXPECT_FALSE(registered(id));
    ObjectRef<Collection> children;
    folder->base()->get_myChildren(children.out());
    // Starts at -1 so that a getter that writes nothing cannot pass for an empty collection.
    std::int32_t count = -1;
    children->get_Count(&count);
    EXPECT_EQ(count, 0);
}

// Folder 4 has no owner key. That is an ordinary empty reference, unlike folder 3, whose key names
// an owner that is not there and raises 10094.
TEST_P(BaseLazy, NullKeysInTheParentLeaveTheChildEmptyWithoutAnError)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 4).get()), S_OK);
    // Starts as true, so the check below holds only if the call really writes false.
    VARIANT_BOOL has = VARIANT_TRUE;
    ASSERT_EQ(owner->base()->hasCurrentObject(&has), S_OK);
    EXPECT_FALSE(truth(has));
    EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{});
}

TEST_P(BaseLazy, SubChildFindsTheKeyByNameByReferenceNameOrByClassName)
{
    struct Case {
        const char* myName;
        bool withReference;
        const char* key;
    };
    // The cases follow the order of precedence: myName wins over the reference name "label", which
    // wins over the class name "Label". The last is used only when both others are missing.
    for (const Case c : {Case{"mine", true, "mine"}, Case{"", true, "label"}, Case{"", false, "Label"}}) {
        const ObjectRef<TestBusiness> folder = top("Folder");
        const ObjectRef<TestBusiness> label = business("Label");
        Bstr name(c.myName);
        label->base()->put_myName(name);
        IDispatch* object = static_cast<ITestBusiness*>(label.get());
        IDispatch* parent = static_cast<ITestBusiness*>(folder.get());
        const VariantValue ref =
            c.withReference ? VariantValue::object(reference("Folder", "label").get()) : VariantValue::missing();
        VARIANT_BOOL result = VARIANT_FALSE;
        ASSERT_EQ(label->base()->init(&object, &parent, ref.get(), &result), S_OK);
        IDispatch* child = label->base()->self();
        Bstr key(c.key);
        // The key is given outright here, while subChild gets only the child and must work out the
        // same key. A different one would leave the child in the collection and the count at 1.
        ASSERT_EQ(folder->base()->addChild(&child, key.address(), &result), S_OK);
        ASSERT_EQ(folder->base()->subChild(&child), S_OK) << c.key;
        ObjectRef<Collection> children;
        folder->base()->get_myChildren(children.out());
        std::int32_t count = -1;
        children->get_Count(&count);
        EXPECT_EQ(count, 0) << c.key;
    }
}

// A container child is lazy in two steps: asking for the container fetches it, but the position in
// it still waits in the queue. checkReference repeats the first step and must bring back the
// second.
TEST_P(BaseLazy, ACheckedContainerChildIsResolvedAgainAndWaitsForItsPositionAgain)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> sheets = follower(*folder, "Sheet", "sheets");
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
    VARIANT_BOOL has = VARIANT_FALSE;
    ASSERT_EQ(sheets->base()->hasContainer(&has), S_OK);
    EXPECT_TRUE(truth(has));
    EXPECT_TRUE(lazy(*sheets->base())) << "the default position waits";
    EXPECT_EQ(queued(), 1);
    // Emptied so that the count of 1 further down can only come from checkReference queuing the
    // base again.
    layerState().lazyQueue->clear();
    IDispatch* before = nullptr;
    sheets->base()->get_myBdDataContainer(&before);
    ASSERT_NE(before, nullptr);
    // The base keeps its own reference; from here on the pointer serves only for comparison with
    // the one read after the check.
    before->Release();
    const int attached = sheets->containerAttachedCalls;
    ASSERT_EQ(sheets->base()->checkReference(), S_OK);
    IDispatch* after = nullptr;
    sheets->base()->get_myBdDataContainer(&after);
    ASSERT_NE(after, nullptr);
    // The server found the same container: the base keeps it, attaches
    // nothing and goes back to waiting for its position.
    EXPECT_EQ(after, before);
    EXPECT_EQ(traceLinesWith("getRefContainerWithCheck: found the same container").size(), 1u);
    EXPECT_EQ(sheets->containerAttachedCalls, attached);
    EXPECT_TRUE(lazy(*sheets->base()));
    EXPECT_EQ(queued(), 1);
    // Folder 1 has two sheets; counting them shows that the kept container can still be used.
    VariantValue count;
    ASSERT_EQ(lateBound(after, "Count", DISPATCH_PROPERTYGET, {}, count.out()), S_OK);
    EXPECT_EQ(longOf(count.get()), 2);
    after->Release();
}

// Folder 3 names owner 99. The owner must exist, so the failed lookup reaches the caller as an
// error, and the base stays without an object.
TEST_P(BaseLazy, AMissingObjectThatMustExistRaises10094WithTheSeededMessage)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 3).get()), S_OK);
    VARIANT_BOOL has = VARIANT_TRUE;
    EXPECT_EQ(numberOf(owner->base()->hasCurrentObject(&has)), 10094);
    const std::vector<StackEntry> stacked = stackEntries(*app->errorStack());
    // The whole stack is searched, since the failure may leave other entries around the one with
    // the message.
    const bool seeded = std::any_of(stacked.begin(), stacked.end(), [](const StackEntry& e) {
        return e.number == 10094 && e.text == "The folder names owner 99, who does not exist.";
    });
    EXPECT_TRUE(seeded) << ::testing::PrintToString(stacked);
    EXPECT_FALSE(holdsObject(*owner->base()));
}

TEST_P(BaseLazy, ABusinessObjectThatHandlesReferenceErrorsMayGiveAnotherObject)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    // The flag makes the base hand a failed lookup to its business object. TestBusiness then
    // answers with replacement and sets the error number to its default replacedErrNo, 0, so the
    // call succeeds.
    owner->base()->put_hasHandleReferenceError(VARIANT_TRUE);
    owner->replacement = stored("Owner", "ownerno", 2);
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 3).get()), S_OK);
    VARIANT_BOOL has = VARIANT_FALSE;
    ASSERT_EQ(owner->base()->hasCurrentObject(&has), S_OK);
    // Exactly one entry: the handler was asked once, and with the original number 10094. The name
    // "Bob" then shows that owner 2 was taken in place of the missing 99.
    EXPECT_EQ(owner->handledErrors, std::vector<std::int32_t>{10094});
    EXPECT_EQ(attributeText(*owner->base(), "name"), "Bob");
}

TEST_P(BaseLazy, AnIdleCommandOtherThanResolvingRaises11001WithTheCommand)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    Bstr command("other");
    EXPECT_EQ(numberOf(folder->base()->onIdle(command.address())), 11001);
    const std::vector<StackEntry> stacked = stackEntries(*app->errorStack());
    // Must stop the test when it fails, because back() on an empty vector is undefined.
    ASSERT_FALSE(stacked.empty());
    EXPECT_EQ(stacked.back().number, 11001);
    EXPECT_NE(stacked.back().text.find("other"), std::string::npos) << stacked.back().text;
}

// Runs each test above once per database; SetUp reads the parameter to choose the matching script.
INSTANTIATE_TEST_SUITE_P(Databases, BaseLazy, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
