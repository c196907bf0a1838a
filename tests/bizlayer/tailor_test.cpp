// The tailoring object: the form variants of the application and the login
// from the framework's table, in the order of the role's default, the
// user's default and the name; at most 128 rows; Null without rows; and a
// new object with the new values after the login changes.

#include "automation/safearray.h"
#include "base_support.h"
#include "bizlayer/bm_facades.h"

namespace {

using namespace qyx::test;

class Tailoring : public SessionLayer {
protected:
    void SetUp() override
    {
        SessionLayer::SetUp();
        // A skip or a failed ASSERT in the base SetUp does not end this function, so it is asked
        // for here.
        if (IsSkipped() || HasFatalFailure()) return;
        loadExample();
        database->runScript(std::string(QYX_ORDERS_DIR) + "/orders_tailor.sql");
        ObjectRef<IDispatch> appInfo;
        ASSERT_EQ(app->get_appInfo(appInfo.out()), S_OK);
        ASSERT_EQ(lateBound(appInfo.get(), "setApplicationName", DISPATCH_METHOD,
                            {textArg("orders").get(), textArg("Orders").get(), textArg("Sales").get(),
                             textArg("Entry").get()}),
                  S_OK);
        // The login is built by hand, step by step: its base gets the class name, init ties it to
        // the application, newObject starts an empty record, and only then are the attributes
        // filled and the login given to the application.
        login = BmLoginClass::construct();
        ASSERT_EQ(login->get_myBmBase(loginBase.out()), S_OK);
        ASSERT_EQ(lateBound(loginBase.get(), "myClassName", DISPATCH_PROPERTYPUT, {textArg("NFwLogin").get()}), S_OK);
        IDispatch* parent = static_cast<BmApp*>(app.get());
        VariantValue reference = VariantValue::missing();
        VARIANT_BOOL done = VARIANT_FALSE;
        ASSERT_EQ(login->init(&parent, &reference.get(), VariantValue::missing().get(), &done), S_OK);
        ASSERT_EQ(lateBound(loginBase.get(), "newObject", DISPATCH_METHOD, {}), S_OK);
        // Pairs each value with the member function that sets it. The setters take the address of
        // a string, so each value needs a Bstr that lives through its call.
        for (const auto& [value, put] : {std::pair{"000", &BmLoginClass::put_company}, std::pair{"1", &BmLoginClass::put_client},
                                         std::pair{"CLK", &BmLoginClass::put_role}, std::pair{"clerk", &BmLoginClass::put_user}}) {
            Bstr text(value);
            ASSERT_EQ((login.get()->*put)(text.address()), S_OK);
        }
        ASSERT_EQ(app->putref_login(static_cast<BmLogin*>(login.get())), S_OK);
    }
    void TearDown() override
    {
        // The tailoring object is held in the layer's own state and would outlive the test, so it
        // is dropped first. The login is taken from the application before its references are
        // given up, and the cycles are broken while the base can still be reached.
        layerState().theTailor.reset();
        if (app) app->putref_login(nullptr);
        if (loginBase) breakCycles(loginBase.get());
        login.reset();
        loginBase.reset();
        if (app) releaseLiveBases(app.get());
        SessionLayer::TearDown();
    }

    ObjectRef<IDispatch> tailor()
    {
        ObjectRef<IDispatch> made;
        EXPECT_EQ(app->getBmTailor(made.out()), S_OK) << server->trace();
        return made;
    }
    // The variants of the form, early-bound or by member name.
    static HRESULT forms(IDispatch* tailor, bool late, const std::string& form, VariantValue& result)
    {
        // Both paths must give the same grid. The early-bound one needs the typed interface, which
        // is queried from the IDispatch pointer for this call.
        if (late) return lateBound(tailor, "getTailoredForms", DISPATCH_METHOD, {textArg(form).get()}, result.out());
        Bstr name(form);
        return queryObject<BmTailor>(tailor)->getTailoredForms(name.address(), result.out());
    }
    // The grid's rows (its second index) with the four attributes joined.
    static std::vector<std::string> rowsOf(const VARIANT& grid)
    {
        std::vector<std::string> rows;
        // Null stands for a form without variants, so it gives an empty list and no failure.
        if ((grid.vt & VT_ARRAY) == 0) return rows;
        EXPECT_EQ(SafeArrayGetDim(grid.parray), 2u);
        // With -1 a bound that can't be read leaves the loops without a step. The bounds are
        // inclusive: three variants give 3 for the attributes and 2 for the rows.
        std::int32_t attributes = -1, count = -1;
        SafeArrayGetUBound(grid.parray, 1, &attributes);
        SafeArrayGetUBound(grid.parray, 2, &count);
        EXPECT_EQ(attributes, 3);
        for (std::int32_t row = 0; row <= count; ++row) {
            std::string text;
            for (std::int32_t attribute = 0; attribute <= attributes; ++attribute) {
                // The attribute is the first index and the row the second, so one variant's four
                // cells are read by changing the first index.
                const std::int32_t at[2] = {attribute, row};
                VariantValue cell;
                SafeArrayGetElement(grid.parray, at, cell.out());
                text += (attribute == 0 ? "" : "|") + textOf(cell.get());
            }
            rows.push_back(text);
        }
        return rows;
    }
    // The company, client and role are those of the login made in SetUp, so the user alone decides
    // whether the login sees the row. The menu is "m" and shows up as the second part of the
    // expected rows.
    void insertRow(const std::string& form, const std::string& user, const std::string& variant,
                   bool roleDefault = false, bool userDefault = false)
    {
        database->exec("INSERT INTO fwtailor (app_area, exename, frmname, company, client, role, usrname, form_variant, "
                       "menu, role_default, user_default) VALUES ('Or', 'Entry', '" +
                       form + "', '000', '1', 'CLK', '" + user + "', '" + variant + "', 'm', '" +
                       (roleDefault ? "1" : "0") + "', '" + (userDefault ? "1" : "0") + "')");
    }

    ObjectRef<BmLoginClass> login;
    ObjectRef<IDispatch> loginBase;
};

TEST_P(Tailoring, TheVariantsOfAFormComeInTheOrderOfTheDefaultsThenTheName)
{
    const ObjectRef<IDispatch> made = tailor();
    ASSERT_TRUE(made);
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late-bound" : "early-bound");
        VariantValue grid;
        ASSERT_EQ(forms(made.get(), late, "OrderForm", grid), S_OK) << server->trace();
        ASSERT_EQ(grid.type(), VT_ARRAY | VT_VARIANT);
        // The role's default first, then the user's, then the rest by name:
        // the key order would put "Archive" first.
        EXPECT_EQ(rowsOf(grid.get()), (std::vector<std::string>{"Full entry|mnuFull|True|False",
                                                                "Quick entry|mnuQuick|False|True",
                                                                "Archive|mnuArchive|False|False"}));
        // Another form replaces the name of the earlier call.
        ASSERT_EQ(forms(made.get(), late, "CustomerForm", grid), S_OK);
        // Also shows that no rows are left over from the call before; the third call then finds
        // the first form's rows again.
        EXPECT_EQ(grid.type(), VT_NULL);
        ASSERT_EQ(forms(made.get(), late, "OrderForm", grid), S_OK);
        EXPECT_EQ(rowsOf(grid.get()).size(), 3u);
    }
    // The application object keeps the one object.
    EXPECT_EQ(tailor().get(), made.get());
}

TEST_P(Tailoring, TheUsersDefaultThenTheNameOrderTheVariantsWithTheSameRoleDefault)
{
    // Two variants for most pairs of defaults, so the name breaks the tie;
    // the key order would give them as listed.
    const struct {
        const char* variant;
        bool roleDefault, userDefault;
    } rows[] = {{"a plain", false, false}, {"b user", false, true}, {"c role", true, false},
                {"d both", true, true},    {"e role", true, false}, {"f user", false, true}};
    // The rows go in by name, so an answer in the order of insertion would fail. The role's
    // default splits off c, d and e; among them the user's default puts d first, and the name puts
    // c before e.
    for (const auto& row : rows) insertRow("TiedForm", "clerk", row.variant, row.roleDefault, row.userDefault);
    VariantValue grid;
    ASSERT_EQ(forms(tailor().get(), false, "TiedForm", grid), S_OK) << server->trace();
    EXPECT_EQ(rowsOf(grid.get()),
              (std::vector<std::string>{"d both|m|True|True", "c role|m|True|False", "e role|m|True|False",
                                        "b user|m|False|True", "f user|m|False|True", "a plain|m|False|False"}));
}

TEST_P(Tailoring, AtMost128RowsComeBack)
{
    for (int i = 0; i < 130; ++i) {
        char name[16];
        // The zeros in front make the order by name the same as the order by number: 009 comes
        // before 010.
        std::snprintf(name, sizeof name, "variant %03d", i);
        insertRow("ManyForm", "clerk", name);
    }
    // A row of another user, which must not take one of the 128 places.
    insertRow("ManyForm", "other", "not the clerk");
    VariantValue grid;
    ASSERT_EQ(forms(tailor().get(), false, "ManyForm", grid), S_OK);
    const std::vector<std::string> rows = rowsOf(grid.get());
    ASSERT_EQ(rows.size(), 128u);
    EXPECT_EQ(rows.front(), "variant 000|m|False|False");
    // 130 rows match, numbered 0 to 129. The limit applies after the sorting, so 128 and 129 are
    // the two left out.
    EXPECT_EQ(rows.back(), "variant 127|m|False|False");
}

TEST_P(Tailoring, AfterTheLoginsUserChangesANewObjectSelectsTheNewUsersRows)
{
    // Same form, other user: this row must stay hidden from the clerk's object and be the only one
    // that the new object finds.
    insertRow("OrderForm", "other", "Another variant");
    const ObjectRef<IDispatch> before = tailor();
    Bstr user("other");
    // Only the attribute changes and the login is not set on the application again, so getBmTailor
    // has to notice the new value by itself.
    ASSERT_EQ(login->put_user(user.address()), S_OK);
    const ObjectRef<IDispatch> after = tailor();
    ASSERT_TRUE(after);
    // The earlier object is still held in before, so its address can't be used again and different
    // pointers do mean different objects.
    EXPECT_NE(after.get(), before.get());
    VariantValue grid;
    ASSERT_EQ(forms(after.get(), true, "OrderForm", grid), S_OK);
    EXPECT_EQ(rowsOf(grid.get()), (std::vector<std::string>{"Another variant|m|False|False"}));
    // The earlier object keeps the values it was made with.
    ASSERT_EQ(forms(before.get(), true, "OrderForm", grid), S_OK);
    EXPECT_EQ(rowsOf(grid.get()).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Databases, Tailoring, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
