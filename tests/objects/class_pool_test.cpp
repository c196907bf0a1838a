/*
 * Checks how the class pool turns dictionary text into descriptors, prototypes and objects, and
 * how the framework's command functions change the class of those objects. A lookup by name
 * appends an element if there is none, loads the descriptor along with the classes it depends on,
 * and sets a prototype whose class new objects share. An installed command function supplies the
 * prototype for its name; otherwise it is a plain business object or, for views, an NBwView.
 * Prototypes are cached, so installing or removing functions does not alter classes already
 * loaded.
 */
#include <string>
#include <vector>

#include "failing_allocation.h"
#include "foundation/command_functions.h"
#include "objects/framework_classes.h"
#include "objects/view.h"
#include "objects_support.h"
#include "support/trace_capture.h"

namespace objtest {
namespace {

// Classes of an application: two plain ones, a parent defined before its
// child, and a view.
constexpr std::string_view poolDictionary = R"(
QYX Alpha { TABLE alpha; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX Beta { TABLE beta; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX Base { TABLE base; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX Child { PARENT Base; TABLE child; NOCLASSID; ATTR extra { DOMAIN PDomChar; len = 5; } }
VIEW BetaView { MAINOBJECT Beta; ATTR note { DOMAIN PDomChar; len = 5; } }
)";

class ClassPoolTest : public ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        parseDictionary(poolDictionary);
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < pool().getSize(); ++i) out.push_back(pool().getClassName(i));
        return out;
    }
    const NBwClPoolElt& element(const std::string& name)
    {
        // The first match wins when a name occurs twice. Nothing is loaded here, so a test can
        // look at an element whose descriptor is still empty; getClassDescriptor would load it.
        for (std::int32_t i = 0; i < pool().getSize(); ++i) {
            if (pool().getClassName(i) == name) return pool().getElement(i);
        }
        throw std::logic_error("no element " + name);
    }
};

// The framework's command functions, installed for one test.
class FrameworkClassesInstalled {
public:
    // The destructor removes the functions also when an ASSERT returns early or a call throws, so
    // they do not leak into the next test. Copying is deleted because a second destructor would
    // remove them again.
    FrameworkClassesInstalled() { libfwInitialize(1); }
    ~FrameworkClassesInstalled() { libfwInitialize(0); }
    FrameworkClassesInstalled(const FrameworkClassesInstalled&) = delete;
    FrameworkClassesInstalled& operator=(const FrameworkClassesInstalled&) = delete;
};

TEST_F(ClassPoolTest, FrameworkClassesGetTheirOwnPrototypeWhileTheCommandFunctionsAreInstalled)
{
    {
        FrameworkClassesInstalled installed;
        const SPtr<NBwClDesc> lock = pool().getClassDescriptor("NFwLock");
        EXPECT_EQ(element("NFwLock").prototype->GetRuntimeClass(), &NFwLock::classRecord);
        SPtr<NBwClass> object;
        lock->createInstance(object);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->GetRuntimeClass(), &NFwLock::classRecord);
        EXPECT_TRUE(object->IsKindOf(&NBwClass::classRecord));
        EXPECT_EQ(object->getClassDesc().get(), lock.get());
        // The count is 1 although the pool has built a prototype too, so the prototype is not
        // included.
        EXPECT_EQ(core.statistics[VxTotalObjects], 1u);
        // The installer keeps the attribute indexes of the class.
        EXPECT_EQ(NFwLock::attrIndex(NFwLock::objectkey), lock->getAttrIndex("objectkey"));
        EXPECT_EQ(NFwLock::attrIndex(NFwLock::lockdetails), lock->getAttrIndex("lockdetails"));
        // A dictionary class keeps the plain business object.
        pool().getClassDescriptor("Alpha");
        EXPECT_EQ(element("Alpha").prototype->GetRuntimeClass(), &NBwClass::classRecord);
    }
    // The old pool still holds the NFwLock prototype; without a new pool the class would go on
    // being built as NFwLock after the functions are gone.
    core.renewPool();
    const SPtr<NBwClDesc> lock = pool().getClassDescriptor("NFwLock");
    EXPECT_EQ(element("NFwLock").prototype->GetRuntimeClass(), &NBwClass::classRecord);
    SPtr<NBwClass> object;
    lock->createInstance(object);
    EXPECT_EQ(object->GetRuntimeClass(), &NBwClass::classRecord);
}

TEST_F(ClassPoolTest, ObjectsAreMadeOverTheGivenDataOrANewRecordAndCopiedWithTheirOwnValues)
{
    FrameworkClassesInstalled installed;
    const SPtr<NBwClDesc> session = pool().getClassDescriptor("NFwSession");
    const SPtr<NBwClassData> data(new NBwClassData(session, "", ""));
    data->setText(NFwSession::attrIndex(NFwSession::sessionid), "7");
    SPtr<NBwClass> shared;
    session->createInstance(shared, data);
    EXPECT_EQ(shared->getClassData().get(), data.get());
    EXPECT_EQ(shared->getSession(), &core);
    EXPECT_TRUE(shared->isDataLoaded());
    EXPECT_EQ(shared->getMaster(), -1);

    SPtr<NBwClass> fresh;
    session->createInstance(fresh);
    ASSERT_TRUE(fresh->getClassData());
    EXPECT_NE(fresh->getClassData().get(), data.get());
    EXPECT_EQ(fresh->getClassData()->getDesc().get(), session.get());

    // A copy is of the same class, with values of its own.
    const NFwSession copy(*static_cast<NFwSession*>(shared.get()));
    EXPECT_EQ(copy.GetRuntimeClass(), &NFwSession::classRecord);
    EXPECT_EQ(copy.getClassDesc().get(), session.get());
    EXPECT_EQ(copy.getClassData()->getText(0), "7");
    data->setText(0, "8");
    EXPECT_EQ(copy.getClassData()->getText(0), "7");
}

TEST_F(ClassPoolTest, EachOwnClassIsBuiltByItsCommandFunction)
{
    FrameworkClassesInstalled installed;
    struct Case {
        const char* name;
        const qyx::platform::RuntimeClass* own;
    };
    const Case cases[] = {
        {"NFwCompany", &NFwCompany::classRecord},       {"NFwLock", &NFwLock::classRecord},
        {"NFwSession", &NFwSession::classRecord},       {"NFwStatusInfo", &NFwStatusInfo::classRecord},
        {"NFwContainerResult", &NFwContainerResult::classRecord}, {"NFwSelection", &NFwSelection::classRecord},
        {"NFwOrderBy", &NFwOrderBy::classRecord},       {"NFwContentId", &NFwContentId::classRecord},
        {"NFwClassSubsRoot", &NFwClassSubsRoot::classRecord}, {"NFwSubsRootGroup", &NFwSubsRootGroup::classRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SPtr<NBwClass> object;
        pool().getClassDescriptor(c.name)->createInstance(object);
        EXPECT_EQ(object->GetRuntimeClass(), c.own);
        EXPECT_STREQ(object->GetRuntimeClass()->className, c.name);
    }
    EXPECT_EQ(NFwStatusInfo::attrIndex(NFwStatusInfo::helpid),
              pool().getClassDescriptor("NFwStatusInfo")->getAttrIndex("helpid"));
    EXPECT_EQ(NFwContainerResult::attrIndex(NFwContainerResult::datestored),
              pool().getClassDescriptor("NFwContainerResult")->getAttrIndex("datestored"));
}

TEST_F(ClassPoolTest, AnOwnClassLackingAnAttributeRaises10039AndStaysUnloaded)
{
    FrameworkClassesInstalled installed;
    // Only the domains and a session class without "starttime".
    NBwDomain::clearDomainMap();
    ddLibMain(0);
    ddLibMain(1);
    loadBuiltInDomains();
    NBwDomain::createPrimitiveDomains();
    parseDictionary("QYX NFwSession { TABLE fwsession; NOCLASSID; ATTR sessionid { KEY; DOMAIN PDomInt32; } "
                    "ATTR startdate { DOMAIN PDomDate; } }");
    // The class has startdate but not starttime, so the message names that attribute. The element
    // stays in the pool without a descriptor; the element helper would throw if it were gone.
    const mdtest::Raised failure = raised([&] { pool().getClassDescriptor("NFwSession"); });
    EXPECT_EQ(failure.id, VxMsgNoTranslationFound);
    EXPECT_EQ(failure.parameters, (std::vector<std::string>{"starttime"}));
    EXPECT_FALSE(element("NFwSession").descriptor);
}

// A command function that answers without building anything.
std::int32_t buildsNothing(NBaIosArg, NBaIosArg, NBaIosArg, NBaIosArg, NBaIosArg) { return 1; }

TEST_F(ClassPoolTest, ACommandFunctionThatBuildsNothingRaises10064AndLeavesTheClassUnloaded)
{
    std::int32_t usage = 0;
    // The method record and its counter are locals, so they must be taken out of the manager
    // before the test ends. The checks before the remove call are EXPECTs, which do not leave the
    // test when they fail.
    NBaIosMethod empty("Alpha", &buildsNothing, &usage);
    ASSERT_EQ(NBaIosCommandFunctionManager::instance().install(&empty), 1);
    const mdtest::Raised failure = raised([&] { pool().getClassDescriptor("Alpha"); });
    EXPECT_EQ(failure.id, VxMsgBadClassName);
    EXPECT_EQ(failure.parameters, (std::vector<std::string>{"Alpha"}));
    EXPECT_FALSE(element("Alpha").descriptor);
    EXPECT_FALSE(element("Alpha").prototype);
    // Nothing was cached: making an object of the class raises as well.
    SPtr<NBwClass> object;
    // Index 0 is Alpha, the first name looked up in this pool. The same element serves the
    // successful call further down, so a failed load does not spoil it.
    EXPECT_EQ(raised([&] { pool().newObject(0, object, SPtr<NBwClassData>()); }).id, VxMsgBadClassName);
    EXPECT_FALSE(object);
    EXPECT_EQ(NBaIosCommandFunctionManager::instance().remove(&empty), 1);
    // Built from the dictionary once the function is gone.
    EXPECT_TRUE(pool().getClassDescriptor("Alpha"));
    pool().newObject(0, object, SPtr<NBwClassData>());
    EXPECT_EQ(object->GetRuntimeClass(), &NBwClass::classRecord);
}

TEST_F(ClassPoolTest, ViewCombinationWithAnUnknownPartRaises10064AndStaysUnloaded)
{
    const mdtest::Raised second = raised([&] { pool().getClassDescriptor("Alpha|Unknown"); });
    EXPECT_EQ(second.id, VxMsgBadClassName);
    // The message names the part that could not be found and not the whole combination, whichever
    // side of the bar it is on.
    EXPECT_EQ(second.parameters, (std::vector<std::string>{"Unknown"}));
    EXPECT_FALSE(element("Alpha|Unknown").descriptor);

    const mdtest::Raised first = raised([&] { pool().getClassDescriptor("Nowhere|Alpha"); });
    EXPECT_EQ(first.parameters, (std::vector<std::string>{"Nowhere"}));
    const mdtest::Raised plain = raised([&] { pool().getClassDescriptor("Nowhere"); });
    EXPECT_EQ(plain.id, VxMsgBadClassName);
    EXPECT_EQ(plain.parameters, (std::vector<std::string>{"Nowhere"}));
}

TEST_F(ClassPoolTest, AFailedLoadLeavesTheLastLookupAsItWas)
{
    const SPtr<NBwClDesc> alpha = pool().getClassDescriptor("Alpha");
    EXPECT_THROW(pool().getClassDescriptor("Alpha|Unknown"), NBaException);
    // The failed load went through other names on its way; a remembered last result must not be
    // left pointing at one of them when Alpha is asked for again.
    EXPECT_EQ(pool().getClassDescriptor("Alpha").get(), alpha.get());
    // The element of the failed name is loaded again on the next request.
    EXPECT_THROW(pool().getClassDescriptor("Alpha|Unknown"), NBaException);
    // Two failures leave one element for the combination, and Unknown itself gets none.
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Alpha|Unknown"}));
}

TEST_F(ClassPoolTest, ViewCombinationsAreBuiltFromBothClassesWithAViewPrototype)
{
    const SPtr<NBwClDesc> combination = pool().getClassDescriptor("Alpha|BetaView");
    EXPECT_EQ(combination->getName(), "Alpha|BetaView");
    EXPECT_EQ(combination->getClassId(), 0);
    // An element is appended before the classes it needs are loaded, so the combination comes
    // first, then Alpha, then BetaView, and last Beta, the main object of BetaView.
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha|BetaView", "Alpha", "BetaView", "Beta"}));
    EXPECT_EQ(element("Alpha|BetaView").prototype->GetRuntimeClass(), &NBwView::classRecord);
    // A dictionary view class is a view too.
    EXPECT_EQ(element("BetaView").prototype->GetRuntimeClass(), &NBwView::classRecord);
    SPtr<NBwClass> object;
    combination->createInstance(object);
    EXPECT_EQ(object->GetRuntimeClass(), &NBwView::classRecord);
}

TEST_F(ClassPoolTest, AClassIsLoadedOnceWhateverTheOrderOfLookups)
{
    const SPtr<NBwClDesc> a = pool().getClassDescriptor("Alpha");
    const SPtr<NBwClDesc> b = pool().getClassDescriptor("Beta");
    EXPECT_EQ(pool().getClassDescriptor("Alpha").get(), a.get());
    EXPECT_EQ(pool().getClassDescriptor("Beta").get(), b.get());
    std::int32_t index = -1;
    EXPECT_EQ(pool().findOrAdd("Alpha", index, NBwClPool::findLoaded).get(), a.get());
    EXPECT_EQ(index, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta"}));
    // With NOCLASSID in the dictionary the id equals the position in the pool: Alpha 0, Beta 1.
    EXPECT_EQ(a->getClassId(), 0);
    EXPECT_EQ(b->getClassId(), 1);
}

TEST_F(ClassPoolTest, AParentIsLoadedBeforeItsChildAndComesAfterIt)
{
    const SPtr<NBwClDesc> child = pool().getClassDescriptor("Child");
    // The child's element is appended first and its parent is loaded while the child's own load is
    // under way, so the child can be linked to a finished descriptor. Its two attributes are the
    // inherited id and its own extra.
    EXPECT_EQ(names(), (std::vector<std::string>{"Child", "Base"}));
    ASSERT_TRUE(child->getParent());
    EXPECT_EQ(child->getParent().get(), element("Base").descriptor.get());
    EXPECT_EQ(child->getAttrCount(), 2);
}

TEST_F(ClassPoolTest, FindOrAddLoadsAnExistingElementOnlyInModeTwo)
{
    pool().addClass("Alpha");
    pool().addClass("Alpha");
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha"}));
    std::int32_t index = -1;
    // The element exists but findOnly does not load it, so the result is empty while index is
    // still set to 0.
    EXPECT_FALSE(pool().findOrAdd("Alpha", index, NBwClPool::findOnly));
    EXPECT_EQ(index, 0);
    // A name without element is appended and loaded in either mode.
    EXPECT_TRUE(pool().findOrAdd("Beta", index, NBwClPool::findOnly));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(pool().getDescriptorAt(0));
    EXPECT_TRUE(element("Alpha").descriptor);
}

TEST_F(ClassPoolTest, EmbedderNamesAreKeptOnceInTheOrderFound)
{
    // The second name is the embedder. Its element is created first, which is why the pool order
    // is Beta, Alpha and not the order of the arguments; repeating the pair changes nothing.
    pool().addEmbedder("Alpha", "Beta");
    pool().addEmbedder("Alpha", "Beta");
    pool().addEmbedder("Alpha", "Base");
    EXPECT_EQ(pool().getEmbedderNames("Alpha"), (std::vector<std::string>{"Beta", "Base"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Beta", "Alpha", "Base"}));
    EXPECT_TRUE(pool().getEmbedderNames("Beta").empty());
    // An existing element is never loaded by them; a new one always is.
    pool().addClass("Child");
    pool().addEmbedder("Child", "Alpha");
    EXPECT_FALSE(element("Child").descriptor);
    // Asking for the embedders of a name without an element tries to load it, so an unknown class
    // raises rather than giving an empty list.
    EXPECT_EQ(raised([&] { pool().getEmbedderNames("Unknown"); }).id, VxMsgBadClassName);
}

TEST_F(ClassPoolTest, AddDescriptorAppendsASecondElementAndLookupsFindTheFirst)
{
    const SPtr<NBwClDesc> alpha = pool().getClassDescriptor("Alpha");
    core.renewPool();
    const SPtr<NBwClDesc> first = pool().getClassDescriptor("Alpha");
    // The name is not checked against existing elements, so the descriptor goes to the end, at
    // index 1. It can then be reached by position but not by name.
    EXPECT_EQ(pool().addDescriptor(alpha), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Alpha"}));
    EXPECT_EQ(pool().getClassDescriptor("Alpha").get(), first.get());
    EXPECT_EQ(pool().getDescriptorAt(1).get(), alpha.get());
    EXPECT_EQ(pool().getElement(1).prototype->GetRuntimeClass(), &NBwClass::classRecord);
    pool().doNothing();
}

TEST(LibfwInitialize, InstallsOnOneRemovesOnZeroAndIgnoresOtherModes)
{
    qyx::test::TraceCapture trace(9);
    // Mode 2 is tried before and after installing, to show that it neither installs nor removes,
    // yet returns 1 like the other modes.
    EXPECT_EQ(libfwInitialize(2), 1);
    EXPECT_EQ(NBaIosCommandFunctionManager::instance().find("NFwLock"), nullptr);
    EXPECT_EQ(libfwInitialize(1), 1);
    EXPECT_NE(NBaIosCommandFunctionManager::instance().find("NFwLock"), nullptr);
    EXPECT_NE(NBaIosCommandFunctionManager::instance().find("NFwSubsRootGroup"), nullptr);
    EXPECT_EQ(NBaIosCommandFunctionManager::instance().find("NFwAccess"), nullptr);
    EXPECT_EQ(libfwInitialize(2), 1);
    EXPECT_NE(NBaIosCommandFunctionManager::instance().find("NFwLock"), nullptr);
    {
        // The ten functions share one usage counter.
        const NBaIosMethodRef lock = NBaIosCommandFunctionManager::instance().getMethod("NFwLock");
        const NBaIosMethodRef company = NBaIosCommandFunctionManager::instance().getMethod("NFwCompany");
        // find leaves the counter alone; the two references from getMethod count until they go out
        // of scope. The removal inside this block therefore traces 2 and the one after it 0.
        EXPECT_EQ(commandFunctionsUsage(), 2);
        removeCommandFunctions();
        installCommandFunctions();
    }
    EXPECT_EQ(commandFunctionsUsage(), 0);
    EXPECT_EQ(libfwInitialize(0), 1);
    EXPECT_EQ(NBaIosCommandFunctionManager::instance().find("NFwCompany"), nullptr);
    EXPECT_TRUE(trace.contains("libfw installCommandFunctions: Installed the global command functions"));
    EXPECT_TRUE(trace.contains("libfw removeCommandFunctions: Global command functions usage count :2"));
    EXPECT_TRUE(trace.contains("libfw removeCommandFunctions: Global command functions usage count :0"));
    EXPECT_TRUE(trace.contains("libfw removeCommandFunctions: Removed the global command functions"));
}

TEST(LibfwInitialize, ARegistryWithoutMemoryInstallsNothingAndNoSuccessIsTraced)
{
    qyx::test::TraceCapture trace(9);
    {
        // Allocations fail only while this object lives. The checks on the trace stand outside the
        // block because they may need memory themselves.
        FailingAllocation noMemory;
        // The result is 1 even though nothing gets installed, so it does not tell whether the
        // installation worked.
        EXPECT_EQ(libfwInitialize(1), 1);
        EXPECT_TRUE(noMemory.happened());
    }
    EXPECT_EQ(NBaIosCommandFunctionManager::instance().find("NFwLock"), nullptr);
    EXPECT_TRUE(trace.contains("NBaIosCommandFunctionManager::install: got mem EXCEPTION"));
    EXPECT_FALSE(trace.contains("libfw installCommandFunctions: Installed the global command functions"));
}

}  // namespace
}  // namespace objtest
