// Attaching, dropping and refreshing the data of a base, and the delivery
// of notifications queued for a base to its forms.
#include "base_support.h"

#include "bizlayer/object_dictionary.h"

namespace {

using namespace qyx::test;

using BaseData = BaseTree;

// The result of the getter is ignored: if it failed without writing the flag, the base would count
// as not lazy.
bool lazy(BmBaseClass& base)
{
    VARIANT_BOOL value = VARIANT_FALSE;
    base.get_isBeingLazy(&value);
    return truth(value);
}

// Shows what the base holds at the moment, without making a lazy base resolve. That lets a test
// see an outdated object; the reference is empty when there is none.
ObjectRef<IDispatch> heldObject(BmBaseClass& base)
{
    ObjectRef<IDispatch> object;
    base.get_myBdDataObject(object.out());
    return object;
}

// The counterpart of heldObject for the container, with an empty reference when the base has none.
ObjectRef<IDispatch> heldContainer(BmBaseClass& base)
{
    ObjectRef<IDispatch> container;
    base.get_myBdDataContainer(container.out());
    return container;
}

// A database null is answered as the text "Null", so a stored text of that spelling would look the
// same.
std::string attributeOf(IDispatch* object, const char* name)
{
    VariantValue value;
    EXPECT_EQ(lateBound(object, "getAttribute", DISPATCH_METHOD, {textArg(name).get()}, value.out()), S_OK) << name;
    return isNull(value.get()) ? "Null" : textOf(value.get());
}

// Unlike heldObject, this question makes a lazy base fetch its data first. Tests therefore also
// call it just to bring a child up to date.
VARIANT_BOOL resolved(BmBaseClass& base)
{
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(base.hasCurrentObject(&has), S_OK);
    return has;
}

TEST_P(BaseData, AttachingNothingDropsTheObjectAndTheChildrensDataAndRaisesNothing)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
    // The owner must hold an object before the detach, or finding none afterwards would prove
    // nothing.
    ASSERT_TRUE(truth(resolved(*owner->base())));
    EXPECT_EQ(attach(*folder->base(), nullptr), S_OK);
    EXPECT_FALSE(heldObject(*folder->base()));
    // Looked up with heldObject, because resolved() would itself ask the owner to resolve.
    EXPECT_FALSE(heldObject(*owner->base()));
}

// Uses a chain of three, folder, owner and label, so that the label's parent is itself a child
// with a reference to resolve.
TEST_P(BaseData, AttachingNothingRaisesNothingAfterTheParentsResolutionFailed)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    const ObjectRef<TestBusiness> label = follower(*owner, "Label", "label");
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 3).get()), S_OK);
    ASSERT_TRUE(lazy(*owner->base()));
    // The owner is made lazy on its own account, in addition to the laziness it got from the
    // folder's attach.
    ASSERT_EQ(owner->base()->setLazy(nullptr), S_OK);
    ASSERT_TRUE(lazy(*label->base()));
    // Success is expected here even though 10094 is found on the stack below: the failure is
    // recorded but not passed on to the caller.
    EXPECT_EQ(attach(*label->base(), nullptr), S_OK);
    EXPECT_FALSE(lazy(*label->base()));
    // Searched rather than compared as a whole, since the failed resolution may stack further
    // entries.
    const std::vector<std::int32_t> stacked = stackedNumbers();
    EXPECT_NE(std::find(stacked.begin(), stacked.end(), 10094), stacked.end()) << ::testing::PrintToString(stacked);
}

TEST_P(BaseData, AnotherObjectLeavesTheChildrenLazyTheFirstObjectResolvesThoseThatShowData)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    // The owner shows data before its folder has an object.
    ASSERT_EQ(attach(*owner->base(), stored("Owner", "ownerno", 2).get()), S_OK);
    // The folder's first object replaces what the owner showed: owner 2 gives way to Ann, the
    // owner of folder 1, without anyone asking.
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
    EXPECT_FALSE(lazy(*owner->base()));
    ObjectRef<IDispatch> shown = heldObject(*owner->base());
    ASSERT_TRUE(shown);
    EXPECT_EQ(attributeOf(shown.get(), "name"), "Ann");

    // The second object is treated differently. The owner only becomes lazy and goes on holding
    // Ann, who belongs to folder 1.
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 2).get()), S_OK);
    EXPECT_TRUE(lazy(*owner->base()));
    shown = heldObject(*owner->base());
    ASSERT_TRUE(shown) << "a lazy child keeps its object until it is asked";
    EXPECT_EQ(attributeOf(shown.get(), "name"), "Ann");
    // Its parent's reset does not touch the laziness that is its own.
    ASSERT_EQ(folder->base()->resetLazy(nullptr), S_OK);
    EXPECT_TRUE(lazy(*owner->base()));
    // Asking is what finally resolves the owner, and Ann is replaced by Bob, the owner of folder
    // 2.
    ASSERT_TRUE(truth(resolved(*owner->base())));
    EXPECT_EQ(attributeOf(heldObject(*owner->base()).get(), "name"), "Bob");
}

TEST_P(BaseData, ObjectAttachedIsCalledAsTheNotificationSettingSays)
{
    struct Case {
        const char* className;
        const char* key;
        std::int32_t number;
        std::int16_t setting;
        int calls;
    };
    // Setting 0 expects no call and setting 1 expects one. With setting 2 it depends on the
    // object: none for label 1, but one for label 2 and for the sheet.
    const std::vector<Case> cases{
        {"Label", "labelno", 1, 0, 0},  {"Label", "labelno", 1, 1, 1}, {"Label", "labelno", 1, 2, 0},
        {"Label", "labelno", 2, 2, 1},  {"Sheet", "sheetno", 1, 2, 1},
    };
    for (const Case& c : cases) {
        const ObjectRef<TestBusiness> object = top(c.className);
        // Must be set before attach, since the call being counted is made during the attach.
        object->base()->put_hasObjectAttachedNotification(c.setting);
        ObjectRef<IDispatch> found = stored(c.className, c.key, c.number);
        // A sheet is looked up by two attributes, folderno and sheetno, while stored() takes a
        // single key. So an object of the class is filled with both values, and its getObject
        // answers the stored sheet.
        if (std::string(c.className) == "Sheet") {
            VariantValue probe;
            ASSERT_EQ(sessionCall("getObject", {textArg("Sheet").release()}, probe.out()), S_OK);
            lateBound(probe.get().pdispVal, "setAttribute", DISPATCH_METHOD,
                      {textArg("folderno").get(), VariantValue::number(1).get()});
            lateBound(probe.get().pdispVal, "setAttribute", DISPATCH_METHOD,
                      {textArg("sheetno").get(), VariantValue::number(1).get()});
            VariantValue got;
            ASSERT_EQ(lateBound(probe.get().pdispVal, "getObject", DISPATCH_METHOD, {}, got.out()), S_OK);
            found = objectOf(got.get());
        }
        ASSERT_TRUE(found) << c.className;
        EXPECT_EQ(attach(*object->base(), found.get()), S_OK) << c.className << c.setting;
        EXPECT_EQ(object->objectAttachedCalls, c.calls) << c.className << " " << c.number << " " << c.setting;
    }
}

TEST_P(BaseData, DropOnATopNodeNeedsForceAnObjectReferenceChildKeepsItsContainerUnlessForced)
{
    // Both rounds build a new tree, because the drop in the first one changes the data of the
    // second.
    for (const bool force : {false, true}) {
        const ObjectRef<TestBusiness> folder = top("Folder");
        ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
        VARIANT_BOOL answer = VARIANT_FALSE;
        ASSERT_EQ(folder->base()->drop(VariantValue::boolean(false).get(), &answer), S_OK);
        // The unforced drop answers true and still leaves the top node its object, so the answer
        // does not tell whether anything was let go.
        EXPECT_TRUE(truth(answer));
        EXPECT_TRUE(heldObject(*folder->base()));

        const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
        VariantValue container;
        ASSERT_EQ(sessionCall("getContainer", {textArg("Owner").release()}, container.out()), S_OK);
        IDispatch* passed = container.get().pdispVal;
        // The pointer is handed over by address and might be replaced by the callee. With a
        // reference of its own, `passed` can be released afterwards without touching the one in
        // `container`.
        passed->AddRef();
        ASSERT_EQ(owner->base()->attachContainer(&passed), S_OK);
        passed->Release();
        // Attaching a container is not enough for this test: the owner needs a current object that
        // the drop can take away.
        ASSERT_EQ(owner->base()->resolveReference(), S_OK);
        ASSERT_TRUE(heldObject(*owner->base()));
        ASSERT_EQ(owner->base()->drop(VariantValue::boolean(force).get(), &answer), S_OK);
        EXPECT_FALSE(heldObject(*owner->base())) << force;
        // The object goes in both rounds, but the container goes only with force: it is kept for
        // false and gone for true.
        EXPECT_EQ(static_cast<bool>(heldContainer(*owner->base())), !force) << force;
    }
}

TEST_P(BaseData, AChangedReferenceAttributeDropsOrResolvesTheChildrenThatFollowIt)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    const ObjectRef<TestBusiness> label = follower(*folder, "Label", "label");
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
    // Both children are resolved at the start, so each one holds data that a later step could
    // drop.
    ASSERT_TRUE(truth(resolved(*owner->base())));
    ASSERT_TRUE(truth(resolved(*label->base())));

    // A value: the owner, whose reference is checked, is resolved at once;
    // the label's reference is not checked and the label decides itself.
    ASSERT_EQ(owner->base()->setLazy(nullptr), S_OK);
    ASSERT_EQ(label->base()->setLazy(nullptr), S_OK);
    Bstr ownerno("ownerno");
    ASSERT_EQ(folder->base()->refreshAttributeReferences(ownerno.address(), VariantValue::number(1).get()), S_OK);
    EXPECT_FALSE(lazy(*owner->base()));
    EXPECT_TRUE(lazy(*label->base()));
    Bstr labelno("labelno");
    ASSERT_EQ(folder->base()->refreshAttributeReferences(labelno.address(), VariantValue::number(1).get()), S_OK);
    EXPECT_TRUE(lazy(*label->base())) << "lazy on its own: checkReference leaves it";

    // Null: the followers of the attribute let go of their data.
    ASSERT_EQ(folder->base()->refreshAttributeReferences(ownerno.address(), VariantValue::null().get()), S_OK);
    EXPECT_FALSE(heldObject(*owner->base()));
    EXPECT_TRUE(heldObject(*label->base()));
    // An attribute no reference uses changes nothing.
    Bstr title("title");
    ASSERT_EQ(folder->base()->refreshAttributeReferences(title.address(), VariantValue::null().get()), S_OK);
    EXPECT_TRUE(heldObject(*label->base()));
}

TEST_P(BaseData, SetParentAttributesOfATopNodeOrOfAChildWithoutObjectAnswersFalseAndChangesNothing)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    const ObjectRef<IDispatch> first = stored("Folder", "folderno", 1);
    ASSERT_EQ(attach(*folder->base(), first.get()), S_OK);
    // Two ways to have nothing to set: the folder has no parent, and the owner has not been given
    // an object.
    for (BmBaseClass* base : {folder->base(), owner->base()}) {
        // Starts as true, so a false answer must have been written by the call.
        VARIANT_BOOL answer = VARIANT_TRUE;
        ASSERT_EQ(base->setParentAttributes(&answer), S_OK);
        EXPECT_FALSE(truth(answer));
    }
    // Compares the pointers, so a re-read copy of folder 1 would not pass.
    EXPECT_EQ(heldObject(*folder->base()).get(), first.get());
    // Also preset to the opposite: the refused call must not leave the owner skipping its
    // reference.
    VARIANT_BOOL skipping = VARIANT_TRUE;
    owner->base()->get_skipReference(&skipping);
    EXPECT_FALSE(truth(skipping));
}

TEST_P(BaseData, RefillingAnObjectDeletedElsewhereDropsItAndRaises10110UnlessTheBusinessObjectAbsorbsIt)
{
    for (const bool absorbs : {false, true}) {
        const ObjectRef<TestBusiness> folder = top("Folder");
        // The rounds need different folders, as the first one deletes folder 1 for good: 1 when
        // the error is raised, 2 when it is absorbed.
        const std::int32_t number = absorbs ? 2 : 1;
        ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", number).get()), S_OK);
        // Deleted by plain SQL behind the object layer, so the base learns of it only when it
        // refills.
        database->exec("DELETE FROM folder WHERE folderno = " + std::to_string(number));
        // This flag goes with the business object's handler for the removal, and absorbsRemoval
        // decides how that handler answers.
        folder->base()->put_hasHandleObjectRemovedError(VARIANT_TRUE);
        folder->absorbsRemoval = absorbs;
        const HRESULT hr = folder->base()->refillObject();
        // The handler is asked once in both rounds; only what follows its answer differs.
        EXPECT_EQ(folder->removedCalls, 1) << absorbs;
        if (absorbs) {
            EXPECT_EQ(hr, S_OK);
        } else {
            EXPECT_EQ(numberOf(hr), 10110);
            EXPECT_FALSE(heldObject(*folder->base()));
        }
    }
}

TEST_P(BaseData, RefreshReReadsTheObjectAndNeverRaisesWhereItsStepsFail)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    const ObjectRef<TestBusiness> sheets = follower(*folder, "Sheet", "sheets");
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
    VARIANT_BOOL has = VARIANT_FALSE;
    // Gives the sheets a container before the refresh, so there is a child whose data has to be
    // refilled too.
    ASSERT_EQ(sheets->base()->hasContainer(&has), S_OK);
    // Changed by SQL alone: the attached object still has the old title, and only a real re-read
    // can bring "renamed".
    database->exec("UPDATE folder SET title = 'renamed' WHERE folderno = 1");
    // The sheets' container is refilled and positioned on its first sheet.
    EXPECT_EQ(folder->base()->refresh(), S_OK);
    EXPECT_EQ(attributeOf(heldObject(*folder->base()).get(), "title"), "renamed");
    // Looks at the stack as well as the answer, because refresh is expected to answer S_OK even
    // when a step fails.
    EXPECT_TRUE(stackedNumbers().empty());
}

TEST_P(BaseData, DoesReferenceExistAsksTheCurrentObject)
{
    struct Case {
        std::int32_t folder;
        bool exists;
    };
    // Folder 1 has sheets and folder 2 has none, so both answers occur with the same reference
    // name.
    for (const Case c : {Case{1, true}, Case{2, false}}) {
        const ObjectRef<TestBusiness> folder = top("Folder");
        Bstr name("sheets");
        VARIANT_BOOL answer = VARIANT_TRUE;
        ASSERT_EQ(folder->base()->doesReferenceExist(name.address(), nullptr, &answer), S_OK);
        // With no object attached the question is no error: the call answers S_OK and overwrites
        // the preset true with false.
        EXPECT_FALSE(truth(answer)) << "no current object";
        ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", c.folder).get()), S_OK);
        ASSERT_EQ(folder->base()->doesReferenceExist(name.address(), nullptr, &answer), S_OK);
        EXPECT_EQ(truth(answer), c.exists) << c.folder;
    }
}

// ---- Notifications ----

struct Forms {
    // Comes before the forms, which write into it, so it is destroyed after them. A filled Forms
    // must stay where it is, because its forms refer to this very log.
    std::vector<std::string> log;
    ObjectRef<TestForm> form, formBase;
};

// Gives the base one form in each of its two lists. Their names in the log then tell which list a
// notification was delivered to.
void giveForms(BmBaseClass& base, Forms& forms)
{
    forms.form = ObjectRef<TestForm>::adopt(new TestForm("form", forms.log));
    forms.formBase = ObjectRef<TestForm>::adopt(new TestForm("formBase", forms.log));
    ObjectRef<ObjectQueue> plain = newObjectQueue();
    ObjectRef<ObjectQueue> bases = newObjectQueue();
    plain->add(forms.form.get());
    bases->add(forms.formBase.get());
    base.putref_myForms(plain.get());
    base.putref_myFormBases(bases.get());
}

TEST_P(BaseData, NotificationsReachTheFormsAndFormBasesByTheirTypeAtTheNextTick)
{
    struct Case {
        std::int16_t type;
        const char* attribute;
        std::vector<std::string> delivered;
    };
    // Type 4 goes to the forms when it names an attribute and to the form bases when it names
    // none. Type 8 reaches both, the form first.
    const std::vector<Case> cases{
        {4, "title", {"form:4:title"}},
        {4, "", {"formBase:4:"}},
        {8, "title", {"form:8:title", "formBase:8:title"}},
    };
    for (const Case& c : cases) {
        const ObjectRef<TestBusiness> folder = top("Folder");
        Forms forms;
        giveForms(*folder->base(), forms);
        std::int16_t type = c.type;
        // An empty name in the table stands for an argument that is left out, which is not the
        // same as passing an empty text.
        const VariantValue attribute = *c.attribute == 0 ? VariantValue::missing() : VariantValue::text(c.attribute);
        ASSERT_EQ(app->addNotification(folder->base()->self(), &type, attribute.get(), VariantValue::missing().get(),
                                       VariantValue::missing().get()),
                  S_OK);
        EXPECT_TRUE(forms.log.empty()) << "nothing before the tick";
        std::int16_t next = 0;
        ASSERT_EQ(app->tasks()->onIdle(&next), S_OK);
        EXPECT_EQ(forms.log, c.delivered) << c.type << " " << c.attribute;
        // Objects that refer to each other are not freed by reference counting alone, so the tree
        // is taken apart by hand before the next case builds its own.
        breakCycles(folder->base()->self());
    }
}

TEST_P(BaseData, WithAMainWindowTheWholeQueueGoesToItAndNoFormIsCalled)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    Forms forms;
    giveForms(*folder->base(), forms);
    std::vector<std::string> windowLog;
    const auto window = ObjectRef<TestForm>::adopt(new TestForm("window", windowLog));
    ASSERT_EQ(app->putref_theMDIForm(window.get()), S_OK);
    // Both types would have reached the plain form without a window, so its empty log below means
    // something.
    for (std::int16_t type : {std::int16_t{4}, std::int16_t{8}}) {
        ASSERT_EQ(app->addNotification(folder->base()->self(), &type, VariantValue::text("title").get(),
                                       VariantValue::missing().get(), VariantValue::missing().get()),
                  S_OK);
    }
    ASSERT_EQ(app->handleNotifications(), S_OK);
    // The window gets one call for the queue with its 2 entries, not one call for each
    // notification.
    EXPECT_EQ(windowLog, std::vector<std::string>{"window:queue:2"});
    EXPECT_TRUE(forms.log.empty());
    // The application would otherwise keep a window that writes into a log about to go out of
    // scope.
    app->putref_theMDIForm(nullptr);
}

TEST_P(BaseData, ANotificationWithoutAValueReadsTheAttributeAndIsReusedAfterDelivery)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    ASSERT_EQ(attach(*folder->base(), stored("Folder", "folderno", 1).get()), S_OK);
    Forms forms;
    giveForms(*folder->base(), forms);
    std::int16_t type = 4;
    ObjectRef<BmNotify> made;
    // The value is left out, so reading it below has to fetch the title from the attached folder,
    // which is "first".
    ASSERT_EQ(app->newBmNotify(folder->base()->self(), &type, VariantValue::text("title").get(),
                               VariantValue::missing().get(), VariantValue::missing().get(), made.out()),
              S_OK);
    VariantValue value;
    ASSERT_EQ(made->get_value(value.out()), S_OK);
    EXPECT_EQ(textOf(value.get()), "first");
    // Let go before the queued notification is made, so this one is not in use during the reuse
    // check.
    made.reset();

    ASSERT_EQ(app->addNotification(folder->base()->self(), &type, VariantValue::text("title").get(),
                                   VariantValue::missing().get(), VariantValue::missing().get()),
              S_OK);
    ASSERT_EQ(app->handleNotifications(), S_OK);
    ASSERT_EQ(forms.form->received.size(), 1u);
    // Kept only as an address to compare; it holds no reference and must not be called through.
    const IDispatch* delivered = forms.form->received.front().get();
    // The form keeps what it receives. As long as it does, the notification is still in use and
    // cannot be handed out again.
    forms.form->received.clear();
    ObjectRef<BmNotify> next;
    ASSERT_EQ(app->newBmNotify(folder->base()->self(), &type, VariantValue::text("title").get(),
                               VariantValue::missing().get(), VariantValue::missing().get(), next.out()),
              S_OK);
    // The same address shows that the delivered notification was taken up again and not replaced
    // by a new one.
    EXPECT_EQ(static_cast<IDispatch*>(next.get()), delivered);
}

// BaseData is only an alias of the fixture, but the test framework names a suite after the word in
// the macro, so this must match the TEST_P lines.
INSTANTIATE_TEST_SUITE_P(Databases, BaseData, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
