// The iterators: BmIterator walks a base's container keeping its own
// current object, BmTreeIterator walks the tree of bases forwards and
// backwards, over the whole tree or below a root.
#include "automation/safearray.h"
#include "bizlayer/bm_iterator.h"
#include "tree_support.h"

namespace {

using namespace qyx::test;

// The helpers make iterators through the application object and convert between lists of text and
// VARIANT arrays; order and lines hold the bases during a test.
class Iterators : public ObjectTree {
protected:
    ObjectRef<BmIterator> newIterator()
    {
        ObjectRef<IDispatch> made;
        EXPECT_EQ(app->newBmIterator(made.out()), S_OK);
        return queryObject<BmIterator>(made.get());
    }
    ObjectRef<BmTreeIterator> newTreeIterator()
    {
        ObjectRef<IDispatch> made;
        EXPECT_EQ(app->newBmTreeIterator(made.out()), S_OK);
        return queryObject<BmTreeIterator>(made.get());
    }
    // Order 1 with its lines' base.
    void orderWithLines()
    {
        // The child base is made before the order gets its object, and the lines then wait for
        // their first data access. A failed ASSERT leaves only this helper, not the calling test.
        order = top("Order");
        lines = child(*order, "OrderLine", "lines", "lines");
        ASSERT_EQ(attach(*order->base(), stored("Order", "id", VariantValue::number(1).get()).get()), S_OK);
    }
    static std::vector<std::string> valuesOf(const VARIANT& array)
    {
        std::vector<std::string> texts;
        // Anything but an array, such as VT_EMPTY, gives an empty list, so parray is read only
        // when it is valid.
        if ((array.vt & VT_ARRAY) == 0) return texts;
        std::int32_t lower = 0, upper = -1;
        SafeArrayGetLBound(array.parray, 1, &lower);
        SafeArrayGetUBound(array.parray, 1, &upper);
        for (std::int32_t i = lower; i <= upper; ++i) {
            VariantValue element;
            SafeArrayGetElement(array.parray, &i, element.out());
            texts.push_back(textOf(element.get()));
        }
        return texts;
    }
    static VariantValue names(std::initializer_list<const char*> list)
    {
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(list.size()));
        std::int32_t i = 0;
        for (const char* name : list) {
            const VariantValue element = VariantValue::text(name);
            // SafeArrayPutElement stores a copy of the VARIANT and its string, so element can be
            // freed at the end of each turn.
            SafeArrayPutElement(array, &i, &element.get());
            ++i;
        }
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_ARRAY | VT_VARIANT;
        v.parray = array;
        return VariantValue::take(v);
    }

    // The walk of a base whose position is pending chooses the default
    // position first.
    bool positionsBuilt()
    {
        const ObjectRef<TreeRecordingBusiness> probe = business("OrderLine");
        VARIANT_BOOL positioned = VARIANT_FALSE;
        // Any answer but E_NOTIMPL counts, a failure included: the question is whether the call is
        // implemented, not whether it found a position.
        return probe->base()->setDefaultPosition(&positioned) != E_NOTIMPL;
    }

    ObjectRef<TreeRecordingBusiness> order, lines;
};

TEST_P(Iterators, BmIteratorWalksTheContainerWithoutMovingTheBase)
{
    // Order 1's lines in the base's container, the base on its first line.
    order = top("Order");
    const ObjectRef<IDispatch> orderObject = stored("Order", "id", VariantValue::number(1).get());
    ASSERT_EQ(attach(*order->base(), orderObject.get()), S_OK);
    lines = child(*order, "OrderLine", "lines", "lines");
    VariantValue container;
    ASSERT_EQ(lateBound(orderObject.get(), "getContainerByReferencePath", DISPATCH_METHOD, {textArg("lines").get()},
                        container.out()),
              S_OK);
    ASSERT_EQ(lines->base()->putref_myBdDataContainer(container.get().pdispVal), S_OK);
    VariantValue realIndex;
    VariantValue firstLine;
    // The object at index 0 comes back as the result, while the second argument is a by-reference
    // VARIANT pointing at realIndex, which must therefore outlive the call.
    ASSERT_EQ(lateBound(container.get().pdispVal, "getAt", DISPATCH_METHOD,
                        {VariantValue::number(0).get(), [&] {
                             VARIANT byRef{};
                             byRef.vt = VT_BYREF | VT_VARIANT;
                             byRef.pvarVal = &realIndex.get();
                             return byRef;
                         }()},
                        firstLine.out()),
              S_OK);
    ASSERT_EQ(lines->base()->putref_myBdDataObject(firstLine.get().pdispVal), S_OK);
    std::int32_t indexBefore = 0;
    // The HRESULT is kept because the comparison at the end is skipped on E_NOTIMPL and otherwise
    // expects the same answer again.
    const HRESULT indexed = lines->base()->getIndex(VariantValue::missing().get(), &indexBefore);
    const ObjectRef<BmIterator> it = newIterator();
    // init takes the address of an IDispatch pointer. Here it gets the business object; the lazy
    // test passes the base itself, and both are accepted.
    IDispatch* object = static_cast<ITreeRecordingBusiness*>(lines.get());
    ASSERT_EQ(it->init(&object), S_OK);
    // The values come in the order of these names: a row of 2, 1 is quantity 2 at position 1.
    ASSERT_EQ(it->setAttributeNames(names({"quantity", "position"}).get()), S_OK);
    ObjectRef<IDispatch> current;
    lines->base()->get_myBdDataObject(current.out());
    // Without this the identity check at the end could pass by comparing null with null.
    ASSERT_TRUE(current);

    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(it->firstObject(&found), S_OK);
    EXPECT_TRUE(truth(found));
    VariantValue row;
    ASSERT_EQ(it->getAttributeValues(row.out()), S_OK);
    EXPECT_EQ(valuesOf(row.get()), (std::vector<std::string>{"2", "1"}));
    ASSERT_EQ(it->nextObject(&found), S_OK);
    EXPECT_TRUE(truth(found));
    ASSERT_EQ(it->getAttributeValues(row.out()), S_OK);
    EXPECT_EQ(valuesOf(row.get()), (std::vector<std::string>{"10", "2"}));

    // Past the last line: False and no object; the next step starts again.
    ASSERT_EQ(it->nextObject(&found), S_OK);
    EXPECT_FALSE(truth(found));
    ObjectRef<IDispatch> held;
    it->get_myBdDataObject(held.out());
    EXPECT_FALSE(held);
    ASSERT_EQ(it->nextObject(&found), S_OK);
    EXPECT_TRUE(truth(found));
    ASSERT_EQ(it->getAttributeValues(row.out()), S_OK);
    EXPECT_EQ(valuesOf(row.get()), (std::vector<std::string>{"2", "1"}));

    ObjectRef<IDispatch> after;
    lines->base()->get_myBdDataObject(after.out());
    EXPECT_EQ(after.get(), current.get()) << "the base keeps its current object";
    if (indexed != E_NOTIMPL) {
        std::int32_t indexAfter = -2;
        ASSERT_EQ(lines->base()->getIndex(VariantValue::missing().get(), &indexAfter), indexed);
        EXPECT_EQ(indexAfter, indexBefore) << "and its position";
    }
}

TEST_P(Iterators, BmIteratorLoadsALazyContainerAndFailsWithoutABase)
{
    // Ends the test at once when setting a default position is not implemented, because the walk
    // below has to choose one first.
    ASSERT_EQ(positionsBuilt() ? S_OK : E_NOTIMPL, S_OK);
    orderWithLines();
    ObjectRef<IDispatch> loaded;
    lines->base()->get_myBdDataContainer(loaded.out());
    ASSERT_FALSE(loaded);
    ASSERT_TRUE(lines->base()->lazy()) << "the lines wait for their first data access";
    const ObjectRef<BmIterator> it = newIterator();
    IDispatch* base = lines->base()->self();
    ASSERT_EQ(it->init(&base), S_OK);
    VariantValue row;
    ASSERT_EQ(it->getAttributeValues(row.out()), S_OK);
    EXPECT_EQ(row.type(), VT_EMPTY) << "a lazy base has no values yet";
    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(it->firstObject(&found), S_OK);
    EXPECT_TRUE(truth(found));
    ObjectRef<IDispatch> container;
    lines->base()->get_myBdDataContainer(container.out());
    EXPECT_TRUE(container) << "the first step loaded the container";

    // An iterator without a base fails through its error path.
    const ObjectRef<BmIterator> bare = newIterator();
    // No init was called on this one. found still holds True from the walk above, so the False
    // below shows that firstObject writes it even when it fails.
    EXPECT_EQ(numberOf(bare->firstObject(&found)), 91);
    EXPECT_FALSE(truth(found));
    EXPECT_FALSE(traceLinesWith("BmIterator::firstObject: Error 91").empty());
    EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{91});
}

// One iterator and a tree of five bases for the tests below. Siblings are visited in the order in
// which SetUp makes them, so changing that order changes the expected lists.
class TreeIterators : public ObjectTree {
protected:
    // A(B, C(D)) and E.
    void SetUp() override
    {
        ObjectTree::SetUp();
        // A skip or fatal failure in ObjectTree::SetUp returns only from that function, so it is
        // checked here before the application object is used.
        if (IsSkipped() || HasFatalFailure()) return;
        a = top("Customer", "A");
        b = child(*a, "Address", "", "B");
        c = child(*a, "Order", "", "C");
        d = child(*c, "OrderLine", "", "D");
        e = top("Article", "E");
        ObjectRef<IDispatch> made;
        ASSERT_EQ(app->newBmTreeIterator(made.out()), S_OK);
        it = queryObject<BmTreeIterator>(made.get());
    }
    void TearDown() override
    {
        // The iterator goes first, then the bases, so the fixture's references are gone before
        // ObjectTree::TearDown runs.
        it.reset();
        a.reset(), b.reset(), c.reset(), d.reset(), e.reset();
        ObjectTree::TearDown();
    }
    std::string name(IDispatch* base)
    {
        if (base == nullptr) return "Nothing";
        return readText([&](BSTR* t) { return baseOf(base)->get_myName(t); });
    }
    // The steps until the first False: name and depth of each, and the
    // state after it.
    std::vector<std::string> walk(HRESULT (BmTreeIterator::*step)(VARIANT_BOOL*))
    {
        std::vector<std::string> seen;
        // The bound stops a walk that never answers False. The longest expected one has six
        // entries, so 20 leaves room to see a wrong path.
        for (int guard = 0; guard < 20; ++guard) {
            VARIANT_BOOL found = VARIANT_FALSE;
            EXPECT_EQ(((*it).*step)(&found), S_OK);
            ObjectRef<IDispatch> current;
            it->get_theBmBase(current.out());
            std::int16_t depth = -1;
            it->get_depth(&depth);
            // A step to D at depth 4 gives "D4"; a closing one with no current base and depth 1
            // gives "end Nothing1". It is recorded before the break, so the final state is
            // compared too.
            seen.push_back(std::string(truth(found) ? "" : "end ") + name(current.get()) + std::to_string(depth));
            if (!truth(found)) break;
        }
        return seen;
    }
    // Sets where the walk belongs; null means the whole tree. Calling it again restarts an
    // iterator that has already walked.
    void root(IDispatch* object)
    {
        IDispatch* passed = object;
        ASSERT_EQ(it->init(&passed), S_OK);
    }

    ObjectRef<TreeRecordingBusiness> a, b, c, d, e;
    ObjectRef<BmTreeIterator> it;
};

TEST_P(TreeIterators, TheWholeTreeForwardsAndBackwards)
{
    root(nullptr);
    // Without a root the top-level bases stand at depth 2, B and C at 3 and D at 4, and parents
    // come before their children.
    EXPECT_EQ(walk(&BmTreeIterator::nextObject), (std::vector<std::string>{"A2", "B3", "C3", "D4", "E2", "end Nothing1"}));
    root(nullptr);
    // The exact reverse, so children come before their parent. The end state differs too: depth 0
    // here against 1 after the forward walk.
    EXPECT_EQ(walk(&BmTreeIterator::previousObject),
              (std::vector<std::string>{"E2", "D4", "C3", "B3", "A2", "end Nothing0"}));
    ObjectRef<IDispatch> object;
    ASSERT_EQ(it->theBmObject(object.out()), S_OK);
    EXPECT_FALSE(object);
}

TEST_P(TreeIterators, BelowARootTheWalkEndsAtTheRoot)
{
    root(static_cast<ITreeRecordingBusiness*>(c.get()));
    // The root is itself the first step, at depth 1 instead of the 3 that C has in the whole tree,
    // and its sibling B is left out. Forwards, the root stays current after the end; backwards,
    // nothing does.
    EXPECT_EQ(walk(&BmTreeIterator::nextObject), (std::vector<std::string>{"C1", "D2", "end C1"}));
    root(c->base()->self());
    EXPECT_EQ(walk(&BmTreeIterator::previousObject), (std::vector<std::string>{"D2", "C1", "end Nothing0"}));
    // A root without children.
    root(e->base()->self());
    EXPECT_EQ(walk(&BmTreeIterator::nextObject), (std::vector<std::string>{"E1", "end E1"}));
    ObjectRef<IDispatch> object;
    ASSERT_EQ(it->theBmObject(object.out()), S_OK);
    // The root was given as a base, yet theBmObject answers its business object, even after the
    // walk has ended.
    EXPECT_EQ(object.get(), static_cast<ITreeRecordingBusiness*>(e.get()));
}

TEST_P(TreeIterators, WithoutTopLevelBasesTheWalkFailsThroughTheErrorPath)
{
    ASSERT_EQ(app->putref_myChildren(newCollection().get()), S_OK);
    root(nullptr);
    // Preset to True, as depth below is to -1, so the False and the 0 must have been stored by the
    // iterator.
    VARIANT_BOOL found = VARIANT_TRUE;
    EXPECT_EQ(numberOf(it->firstObject(&found)), 9);
    EXPECT_FALSE(truth(found));
    std::int16_t depth = -1;
    it->get_depth(&depth);
    EXPECT_EQ(depth, 0);
    EXPECT_FALSE(traceLinesWith("BmTreeIterator::firstObject: Error 9").empty());
    EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{9});
}

INSTANTIATE_TEST_SUITE_P(Databases, Iterators, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);
INSTANTIATE_TEST_SUITE_P(Databases, TreeIterators,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL), databaseName);

}  // namespace
