// The facades: their member lists against the base's, forwarding with the
// base's errors unchanged, the members that do more than forward, the login
// values' cache and the default class factory.
#include <map>

#include "base_support.h"

#include "bizlayer/bm_facades.h"
#include "bizlayer/layer.h"
#include "support/programs.h"

namespace {

using namespace qyx::test;
using qyx::automation::InterfaceInfo;
using qyx::automation::MemberInfo;

// The member names of an interface, a get and its put counted once.
std::vector<std::string> memberNames(const InterfaceInfo& info)
{
    // Only neighbours of the same name are merged. BmLogin lists five gets and then five puts, so
    // these names stay in the list twice, and the offset 12 further down is 2 + 5 + 5.
    std::vector<std::string> names;
    for (const MemberInfo& m : info.members)
        if (names.empty() || names.back() != m.name) names.emplace_back(m.name);
    return names;
}

// Puts the kind, the name and each parameter's name, type and flags into one text. Two members can
// then be compared in a single step, and a failure prints both signatures.
std::string describe(const MemberInfo& m)
{
    std::string text = std::to_string(static_cast<int>(m.kind)) + " " + std::string(m.name) + "(";
    for (const auto& p : m.params)
        text += std::string(p.name) + ":" + std::to_string(p.vt) + "/" + std::to_string(p.flags) + " ";
    return text + ")";
}

TEST(FacadeLists, TheFacadesHaveTheMembersInOrderAndForwardedOnesTakeTheBasesParameters)
{
    const auto defaults = memberNames(BmDefault::interfaceInfo());
    ASSERT_EQ(defaults.size(), 137u);
    EXPECT_EQ(std::vector<std::string>(defaults.begin(), defaults.begin() + 6),
              (std::vector<std::string>{"myBmBase", "init", "setDefault", "setDirect", "Id", "addError"}));
    EXPECT_EQ(std::vector<std::string>(defaults.end() - 5, defaults.end()),
              (std::vector<std::string>{"myClassName", "myMasterId", "myName", "registerCount", "theParent"}));

    auto browse = memberNames(BmBrowse::interfaceInfo());
    ASSERT_EQ(browse.size(), 137u);
    EXPECT_EQ(browse[4], "setMaster");
    // BmBrowse has the same members as BmDefault, with setMaster moved to index 4. Once it is
    // taken out of both lists, the rest must agree name by name and in order.
    browse.erase(browse.begin() + 4);
    auto withoutMaster = defaults;
    withoutMaster.erase(std::find(withoutMaster.begin(), withoutMaster.end(), "setMaster"));
    EXPECT_EQ(browse, withoutMaster);

    const auto login = memberNames(BmLogin::interfaceInfo());
    EXPECT_EQ(std::vector<std::string>(login.begin(), login.begin() + 7),
              (std::vector<std::string>{"myBmBase", "checkAccess", "user", "role", "company", "client", "subsidiary"}));
    // The gets of the five values, then their puts.
    const auto& members = BmLogin::interfaceInfo().members;
    // These indices count the raw entries and not the merged names. The gets stand at 4 to 8 and
    // the puts at 9 to 13, so i = 0 compares the entries 4 and 9.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(members[4 + i].kind, qyx::automation::MemberKind::get) << members[4 + i].name;
        EXPECT_EQ(members[9 + i].kind, qyx::automation::MemberKind::put) << members[9 + i].name;
        EXPECT_EQ(members[4 + i].name, members[9 + i].name);
    }
    // Skips myBmBase, checkAccess and the ten accessor entries. What follows must be BmDefault's
    // list from init on, without checkAccess, which BmLogin has already listed near its front.
    auto rest = std::vector<std::string>(login.begin() + 12, login.end());
    auto fromInit = std::vector<std::string>(defaults.begin() + 1, defaults.end());
    fromInit.erase(std::find(fromInit.begin(), fromInit.end(), "checkAccess"));
    EXPECT_EQ(rest, fromInit);

    // Every member the facade only forwards has the base's parameters:
    // names, types, optional flags and passing.
    std::map<std::string, const MemberInfo*> base;
    // The kind is part of the key because the get and the put of a property share their name. With
    // the name alone, one would overwrite the other in the map.
    for (const MemberInfo& m : BmBase::interfaceInfo().members)
        base[std::to_string(static_cast<int>(m.kind)) + std::string(m.name)] = &m;
    // The members that do more than forward, or that may differ from the base. They are left out
    // of the comparison, so a facade member with parameters of its own has to be added here.
    const std::vector<std::string> own{"myBmBase", "init", "setDefault", "setDirect", "getAttributeAt", "getIndex",
                                       "setFilterMode", "myClassName", "myMasterId", "myName", "registerCount",
                                       "theParent"};
    int compared = 0;
    for (const MemberInfo& m : BmDefault::interfaceInfo().members) {
        if (std::find(own.begin(), own.end(), m.name) != own.end()) continue;
        const auto found = base.find(std::to_string(static_cast<int>(m.kind)) + std::string(m.name));
        // Must stop the test here, since the next line dereferences the iterator.
        ASSERT_NE(found, base.end()) << m.name;
        EXPECT_EQ(describe(m), describe(*found->second));
        ++compared;
    }
    // Guards against a loop that compares too little. `compared` counts raw entries while 137
    // counts merged names, so the equality also needs each forwarded name to have a single entry:
    // 137 - 12 = 125.
    EXPECT_EQ(compared, 137 - 12);
}

// Facade and base refer to each other, so dropping the test's references alone does not free them.
// The fixture remembers what defaultOver made and unties the pairs in TearDown.
class Facades : public BaseTree {
protected:
    // A facade from the default class factory, initialised over the class
    // as a top node.
    ObjectRef<IDispatch> defaultOver(const std::string& className)
    {
        // Follows the path a client takes: the application's clusters, the factory under
        // "clDefault", its newBmObject, and from the new facade to the base inside it.
        ObjectRef<Collection> clusters;
        EXPECT_EQ(app->get_theClusters(clusters.out()), S_OK);
        VariantValue factory;
        EXPECT_EQ(clusters->Item(VariantValue::text("clDefault").get(), factory.out()), S_OK);
        VariantValue made;
        EXPECT_EQ(lateBound(factory.get().pdispVal, "newBmObject", DISPATCH_METHOD, {textArg(className).get()},
                            made.out()),
                  S_OK);
        ObjectRef<IDispatch> facade = objectOf(made.get());
        VariantValue base;
        EXPECT_EQ(lateBound(facade.get(), "myBmBase", DISPATCH_PROPERTYGET, {}, base.out()), S_OK);
        // The class name has to be on the base before init runs, because init takes the class from
        // there. The factory was given the name too, but the test sets it explicitly.
        EXPECT_EQ(lateBound(base.get().pdispVal, "myClassName", DISPATCH_PROPERTYPUT, {textArg(className).get()}),
                  S_OK);
        IDispatch* parent = static_cast<BmApp*>(app.get());
        VARIANT_BOOL done = VARIANT_FALSE;
        EXPECT_EQ(queryObject<BmDefault>(facade.get())
                      ->init(&parent, VariantValue::missing().get(), VariantValue::missing().get(), &done),
                  S_OK);
        // Registers the facade for TearDown. A facade made in another way has to be untied by its
        // own test.
        made_.push_back(facade);
        return facade;
    }
    // The cycles are broken first, then the references are dropped, and only then does the base
    // fixture take down what the facades still use.
    void TearDown() override
    {
        for (const auto& facade : made_) {
            VariantValue base;
            lateBound(facade.get(), "myBmBase", DISPATCH_PROPERTYGET, {}, base.out());
            breakCycles(base.get().pdispVal);
        }
        made_.clear();
        BaseTree::TearDown();
    }
    std::int16_t stackCount()
    {
        ObjectRef<ErrorStack> stack;
        app->get_theErrorStack(stack.out());
        std::int16_t count = 0;
        stack->get_count(&count);
        return count;
    }
    std::vector<ObjectRef<IDispatch>> made_;
};

TEST_P(Facades, AForwardedMemberAnswersTheBasesErrorUnchangedWithoutASecondStackEntry)
{
    const ObjectRef<IDispatch> facade = defaultOver("Folder");
    // The early-bound interface is needed for the first call, while the later ones go by name
    // through IDispatch.
    ObjectRef<BmDefault> early = queryObject<BmDefault>(facade.get());
    ASSERT_TRUE(early);
    const std::int16_t before = stackCount();
    Bstr name("title");
    VariantValue value;
    // A Folder facade without newObject has no current data object, so reading an attribute fails
    // with 11004.
    EXPECT_EQ(numberOf(early->getAttribute(name.address(), value.out())), 11004);
    EXPECT_EQ(stackCount(), before + 1);
    // Late-bound the same as the base's own answer: number, source and
    // description.
    VariantValue base;
    ASSERT_EQ(lateBound(facade.get(), "myBmBase", DISPATCH_PROPERTYGET, {}, base.out()), S_OK);
    // Zeroed at the start, so the comparison and the clearing below find null pointers and not
    // random ones if a call does not fill them.
    EXCEPINFO own{};
    EXCEPINFO forwarded{};
    VariantValue read;
    EXPECT_EQ(invokeByName(base.get().pdispVal, "getAttribute", DISPATCH_METHOD, {textArg("title").get()}, read.out(),
                           &own),
              DISP_E_EXCEPTION);
    EXPECT_EQ(invokeByName(facade.get(), "getAttribute", DISPATCH_METHOD, {textArg("title").get()}, read.out(),
                           &forwarded),
              DISP_E_EXCEPTION);
    EXPECT_EQ(numberOf(forwarded.scode), 11004);
    EXPECT_EQ(forwarded.scode, own.scode);
    EXPECT_EQ(utf8FromBstr(forwarded.bstrSource), utf8FromBstr(own.bstrSource));
    EXPECT_EQ(utf8FromBstr(forwarded.bstrDescription), utf8FromBstr(own.bstrDescription));
    // Three failing calls, one early-bound, one on the base and one through the facade, add one
    // entry each. A facade that filed the error again would push the count beyond before + 3.
    EXPECT_EQ(stackCount(), before + 3);
    // The texts in an EXCEPINFO belong to the caller, who has to free them.
    clearExceptionInfo(own);
    clearExceptionInfo(forwarded);
}

TEST_P(Facades, BrowseRefusesSetMasterAndLoginRefusesEveryAccessWithTheirErrors)
{
    const ObjectRef<BmBrowseClass> browse = BmBrowseClass::construct();
    ObjectRef<IDispatch> base;
    ASSERT_EQ(browse->get_myBmBase(base.out()), S_OK);
    // init is not called here. The class name is set because the message of error 11015 has to
    // mention it, which the search for "Folder" below checks.
    ASSERT_EQ(lateBound(base.get(), "myClassName", DISPATCH_PROPERTYPUT, {textArg("Folder").get()}), S_OK);
    VARIANT_BOOL done = VARIANT_TRUE;
    EXPECT_EQ(numberOf(browse->setMaster(VariantValue::missing().get(), &done)), 11015);
    const ObjectRef<BmLoginClass> login = BmLoginClass::construct();
    // The empty name is refused like the real one, so there is no resource text that means "no
    // check needed" among the two.
    for (const char* resource : {"", "orders"}) {
        Bstr text(resource);
        EXPECT_EQ(numberOf(login->checkAccess(text.address())), 11016) << resource;
    }
    ObjectRef<ErrorStack> stack;
    ASSERT_EQ(app->get_theErrorStack(stack.out()), S_OK);
    const auto entries = stackEntries(*stack);
    // The indices below subtract up to 3 from an unsigned size, which would wrap round if there
    // were fewer entries.
    ASSERT_GE(entries.size(), 3u);
    // The last three entries in the order of the calls: 11015 from setMaster, 11016 for the empty
    // resource and 11016 for "orders".
    EXPECT_EQ(entries[entries.size() - 3].number, 11015);
    EXPECT_NE(entries[entries.size() - 3].text.find("Folder"), std::string::npos) << entries[entries.size() - 3];
    EXPECT_EQ(entries[entries.size() - 2].number, 11016);
    EXPECT_NE(entries.back().text.find("orders"), std::string::npos) << entries.back();
}

TEST_P(Facades, InitUsesTheClassNameSetOnTheBaseAndTracesTheFacadeAsTheirLinesSay)
{
    VARIANT_BOOL on = VARIANT_TRUE;
    // The trace has to be on before the facade is built, otherwise its "new" line would be
    // missing.
    ASSERT_EQ(app->put_qyxTrace(&on), S_OK);
    {
        // The facade lives in a block of its own, so its last reference goes at the closing brace
        // and the "delete" line is written before the trace is read.
        const ObjectRef<BmLoginClass> login = BmLoginClass::construct();
        ObjectRef<IDispatch> base;
        ASSERT_EQ(login->get_myBmBase(base.out()), S_OK);
        ASSERT_EQ(lateBound(base.get(), "myClassName", DISPATCH_PROPERTYPUT, {textArg("Folder").get()}), S_OK);
        IDispatch* parent = static_cast<BmApp*>(app.get());
        VariantValue reference = VariantValue::missing();
        VARIANT_BOOL done = VARIANT_FALSE;
        ASSERT_EQ(login->init(&parent, &reference.get(), VariantValue::text("Label").get(), &done), S_OK);
        EXPECT_TRUE(truth(done));
        VariantValue name;
        ASSERT_EQ(lateBound(base.get(), "objectId", DISPATCH_PROPERTYGET, {}, name.out()), S_OK);
        // rfind with the position 0 tests for a prefix: the id has to start with "Folder(", and
        // what follows is left open.
        EXPECT_EQ(textOf(name.get()).rfind("Folder(", 0), 0u) << textOf(name.get());
        // The base is the facade's: its business object is the facade.
        VariantValue businessObject;
        ASSERT_EQ(lateBound(base.get(), "myBmObject", DISPATCH_PROPERTYGET, {}, businessObject.out()), S_OK);
        // The base refers back to its facade, and this is the cycle that has to be broken before
        // the block ends.
        EXPECT_TRUE(queryObject<BmLogin>(businessObject.get().pdispVal));
        // Without this the facade would survive the block, and the "delete BmRole" line expected
        // below would not appear.
        breakCycles(base.get());
    }
    for (const char* line : {"new BmRole", "init BmRole", "delete BmRole"})
        EXPECT_EQ(traceLinesWith(line).size(), 1u) << line << "\n" << server->trace();
    // The trace lines of BmLogin carry the name BmRole. Nothing is written under BmLogin itself,
    // so a search in the trace has to use the other name.
    EXPECT_TRUE(traceLinesWith("BmLogin").empty());

    VARIANT_BOOL off = VARIANT_FALSE;
    ASSERT_EQ(app->put_qyxTrace(&off), S_OK);
    { const ObjectRef<BmDefaultClass> quiet = BmDefaultClass::construct(); }
    // No BmDefault line has been written before this point, so the facade built and dropped with
    // the trace off is what is tested.
    EXPECT_TRUE(traceLinesWith("BmDefault").empty());
}

// Goes through the five login values with the same steps: put, look at the tailoring object, read
// the attribute on the base, change it there, and read the value through the facade again.
TEST_P(Facades, TheLoginValuesAreCachedOnceReadAndEveryPutDropsTheTailoringObject)
{
    const ObjectRef<BmLoginClass> login = BmLoginClass::construct();
    ObjectRef<IDispatch> base;
    ASSERT_EQ(login->get_myBmBase(base.out()), S_OK);
    ASSERT_EQ(lateBound(base.get(), "myClassName", DISPATCH_PROPERTYPUT, {textArg("NFwLogin").get()}), S_OK);
    IDispatch* parent = static_cast<BmApp*>(app.get());
    VariantValue reference = VariantValue::missing();
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(login->init(&parent, &reference.get(), VariantValue::missing().get(), &done), S_OK);
    BSTR text = nullptr;
    // Without a current object the getter fails as getAttribute does.
    EXPECT_EQ(numberOf(login->get_user(&text)), 11004);
    // The attributes need a current object. Without it the puts below would have nothing to write
    // to.
    ASSERT_EQ(lateBound(base.get(), "newObject", DISPATCH_METHOD, {}), S_OK);

    // Pairs the accessors with the attribute behind them. The names differ for two of the five:
    // company is stored as "companyid" and subsidiary as "subsidiaryid".
    struct Case {
        HRESULT (BmLoginClass::*put)(BSTR*);
        HRESULT (BmLoginClass::*get)(BSTR*);
        const char* attribute;
    };
    const Case cases[] = {{&BmLoginClass::put_user, &BmLoginClass::get_user, "user"},
                          {&BmLoginClass::put_role, &BmLoginClass::get_role, "role"},
                          {&BmLoginClass::put_company, &BmLoginClass::get_company, "companyid"},
                          {&BmLoginClass::put_client, &BmLoginClass::get_client, "client"},
                          {&BmLoginClass::put_subsidiary, &BmLoginClass::get_subsidiary, "subsidiaryid"}};
    for (const Case& c : cases) {
        // Twice with the same value: the tailoring object goes each time.
        for (int round = 0; round < 2; ++round) {
            // Counted before the new object is made. If the number is the same after the put, the
            // object was really freed and not just taken out of the layer's state.
            const std::uint32_t before = TestTool::liveObjects();
            // The layer state takes over the only reference, so dropping it there is enough to end
            // the object.
            layerState().theTailor = ObjectRef<IDispatch>::adopt(new TestTool());
            Bstr value("ab1");
            ASSERT_EQ((login.get()->*c.put)(value.address()), S_OK) << c.attribute;
            EXPECT_FALSE(layerState().theTailor) << c.attribute;
            EXPECT_EQ(TestTool::liveObjects(), before) << c.attribute;
        }
        VariantValue stored;
        // Read from the base and not through the facade, so the check shows that the put reached
        // the attribute and not just the cache.
        ASSERT_EQ(lateBound(base.get(), "getAttribute", DISPATCH_METHOD, {textArg(c.attribute).get()}, stored.out()),
                  S_OK);
        EXPECT_EQ(textOf(stored.get()), "ab1") << c.attribute;
        // A change of the attribute behind the value's back is not seen.
        ASSERT_EQ(lateBound(base.get(), "setAttribute", DISPATCH_METHOD,
                            {textArg(c.attribute).get(), textArg("xy2").get()}),
                  S_OK);
        ASSERT_EQ((login.get()->*c.get)(&text), S_OK);
        // The attribute now holds "xy2", but the facade still answers "ab1" from its cache. Code
        // that changes the attribute directly must not expect the facade to notice.
        EXPECT_EQ(utf8FromBstr(text), "ab1") << c.attribute;
        // The getter hands out a text that the caller owns. It is freed and the pointer reset,
        // because the next round writes a new one over it.
        SysFreeString(text);
        text = nullptr;
    }
    // This facade was not made by defaultOver, so TearDown does not know it and the cycle is
    // broken here.
    breakCycles(base.get());
}

TEST_P(Facades, TheDefaultFactoryTracesTheUnknownClassAndMakesADefaultObject)
{
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(app->put_qyxTrace(&on), S_OK);
    ObjectRef<Collection> clusters;
    ASSERT_EQ(app->get_theClusters(clusters.out()), S_OK);
    VariantValue factory;
    ASSERT_EQ(clusters->Item(VariantValue::text("clDefault").get(), factory.out()), S_OK);
    VariantValue made;
    // An unknown class name is no failure: the factory answers S_OK, notes the name in the trace
    // and makes a BmDefault in its place.
    ASSERT_EQ(lateBound(factory.get().pdispVal, "newBmObject", DISPATCH_METHOD, {textArg("X").get()}, made.out()),
              S_OK);
    EXPECT_TRUE(queryObject<BmDefault>(made.get().pdispVal));
    EXPECT_EQ(traceLinesWith("LxDefault::newBmObject: Unknown className: X").size(), 1u) << server->trace();
}

TEST_P(Facades, SetDefaultSetDirectAndTheIndexMembersReachTheBase)
{
    const ObjectRef<IDispatch> facade = defaultOver("Label");
    // Gives the facade a current object. Without it the attribute calls that follow would fail
    // with 11004, as the test of the forwarded error shows.
    ASSERT_EQ(lateBound(facade.get(), "newObject", DISPATCH_METHOD, {}), S_OK);
    ASSERT_EQ(lateBound(facade.get(), "setDefault", DISPATCH_METHOD, {textArg("text").get(), textArg("one").get()}),
              S_OK);
    VariantValue value;
    ASSERT_EQ(lateBound(facade.get(), "getAttribute", DISPATCH_METHOD, {textArg("text").get()}, value.out()), S_OK);
    EXPECT_EQ(textOf(value.get()), "one");
    // Overwrites the value that setDefault left, so reading "two" shows that this call really
    // reached the attribute.
    ASSERT_EQ(lateBound(facade.get(), "setDirect", DISPATCH_METHOD,
                        {textArg("text").get(), textArg("two").get(), VariantValue::boolean(false).get()}),
              S_OK);
    ASSERT_EQ(lateBound(facade.get(), "getAttribute", DISPATCH_METHOD, {textArg("text").get()}, value.out()), S_OK);
    EXPECT_EQ(textOf(value.get()), "two");
    // Without a container: the base's answer, Empty.
    const HRESULT at = lateBound(facade.get(), "getAttributeAt", DISPATCH_METHOD,
                                 {textArg("text").get(), VariantValue::number(0).get()}, value.out());
    EXPECT_EQ(at, S_OK);
    EXPECT_EQ(value.type(), VT_EMPTY);
}

TEST_P(Facades, TheModulesDefaultFactoryMakesAFacadeThatAnswersLateAndEarlyBound)
{
    // The library is registered first, because CoCreateInstance finds the class below by its
    // registered name.
    ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BIZLAYER_LIBRARY}), 0);
    ObjectRef<IDispatch> server;
    ASSERT_EQ(CoCreateInstance("bizlayer.BmAppServer", nullptr, IID_IDispatch, server.outVoid()), S_OK);
    VariantValue made;
    ASSERT_EQ(lateBound(server.get(), "getBmApp", DISPATCH_METHOD, {}, made.out()), S_OK);
    // This application comes from the loaded library and is not the fixture's `app`, so the calls
    // from here on cross the module's border.
    const ObjectRef<IDispatch> moduleApp = objectOf(made.get());
    // The new application has no session of its own and is lent the fixture's. The last line of
    // the test takes it back.
    ASSERT_EQ(lateBound(moduleApp.get(), "theBdSession", DISPATCH_PROPERTYPUTREF,
                        {VariantValue::object(session.get()).get()}),
              S_OK);
    VariantValue clusters;
    ASSERT_EQ(lateBound(moduleApp.get(), "theClusters", DISPATCH_PROPERTYGET, {}, clusters.out()), S_OK);
    VariantValue factory;
    ASSERT_EQ(lateBound(clusters.get().pdispVal, "Item", DISPATCH_METHOD, {textArg("clDefault").get()}, factory.out()),
              S_OK);
    VariantValue facade;
    ASSERT_EQ(lateBound(factory.get().pdispVal, "newBmObject", DISPATCH_METHOD, {textArg("Label").get()},
                        facade.out()),
              S_OK);
    ObjectRef<BmDefault> early;
    ASSERT_EQ(facade.get().pdispVal->QueryInterface(IID_BmDefault, early.outVoid()), S_OK);
    // Early-bound: the inner base's variables through the facade.
    Bstr className("Label");
    // The class name is set through the facade this time and not on the inner base. It has to be
    // there before init is called.
    ASSERT_EQ(early->put_myClassName(className.address()), S_OK);
    BSTR read = nullptr;
    ASSERT_EQ(early->get_myClassName(&read), S_OK);
    EXPECT_EQ(taken(read), "Label");
    IDispatch* parent = moduleApp.get();
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(early->init(&parent, VariantValue::missing().get(), VariantValue::missing().get(), &done), S_OK);
    EXPECT_TRUE(truth(done));
    // Late-bound: a forwarded member with the base's error.
    VariantValue value;
    EXPECT_EQ(numberOf(lateBound(facade.get().pdispVal, "getAttribute", DISPATCH_METHOD, {textArg("text").get()},
                                 value.out())),
              11004);
    ASSERT_EQ(lateBound(facade.get().pdispVal, "newObject", DISPATCH_METHOD, {}), S_OK);
    ASSERT_EQ(lateBound(facade.get().pdispVal, "setDefault", DISPATCH_METHOD,
                        {textArg("text").get(), textArg("green").get()}),
              S_OK);
    ASSERT_EQ(lateBound(facade.get().pdispVal, "getAttribute", DISPATCH_METHOD, {textArg("text").get()}, value.out()),
              S_OK);
    EXPECT_EQ(textOf(value.get()), "green");
    VariantValue base;
    ASSERT_EQ(lateBound(facade.get().pdispVal, "myBmBase", DISPATCH_PROPERTYGET, {}, base.out()), S_OK);
    // This facade is unknown to the fixture, so its cycle is untied by hand: the base lets go of
    // its business object.
    lateBound(base.get().pdispVal, "myBmObject", DISPATCH_PROPERTYPUTREF, {VariantValue::object(nullptr).get()});
    // Takes the lent session back, so that the module's application holds no reference to it when
    // the fixture closes the session.
    lateBound(moduleApp.get(), "theBdSession", DISPATCH_PROPERTYPUTREF, {VariantValue::object(nullptr).get()});
}

std::string databaseLabel(const ::testing::TestParamInfo<TestDatabase::Kind>& info) { return databaseName(info); }

INSTANTIATE_TEST_SUITE_P(Databases, Facades, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseLabel);

}  // namespace
