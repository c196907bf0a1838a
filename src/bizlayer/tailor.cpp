/*
 * Finds the form variants that apply by running one prepared filter in the object server's
 * session. construct does what is the same for every form: it restricts the filter by program and
 * login, sets the ordering and looks up the attribute ids. getTailoredForms adds the form name to
 * that filter and fetches the values as a grid. The login values are read once, so an object made
 * before a change of login still uses the old ones. Calls share the filter, and each overwrites
 * the form name of the call before.
 */
#include "bizlayer/tailor.h"

#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/member_frame.h"
#include "platform/utf8.h"

namespace qyx::bizlayer {

namespace {

// Passed to the single getAttributeGrid call in getTailoredForms, which makes no further call for
// later rows.
constexpr std::int32_t gridRows = 128;
// The lengths of the application-area and program columns of NFwTailor: a
// longer product or application name is compared by its first characters,
// which are all a row can hold.
constexpr std::size_t areaLength = 2;
constexpr std::size_t programLength = 8;

VariantValue call(IDispatch* object, std::string_view member, std::initializer_list<CallArgument> arguments = {})
{
    return callApplication(object, member, arguments);
}

VariantValue property(IDispatch* object, std::string_view name)
{
    return callApplication(object, name, {}, DISPATCH_PROPERTYGET);
}

// Counts characters, not bytes, so that a UTF-8 text is not cut within a character. With a count
// of 8, "Accounting" becomes "Accounti"; a shorter text stays as it is.
VariantValue firstCharacters(const VariantValue& value, std::size_t count)
{
    const std::string text = textOf(value.get());
    return VariantValue::text(text.substr(0, qyx::platform::utf8PrefixChars(text, count)));
}

void restrict(IDispatch* filter, const char* attribute, const VARIANT& value)
{
    const VariantValue name = VariantValue::text(attribute);
    call(filter, "setAttribute", {CallArgument::byValue(name.get()), CallArgument::byValue(value)});
}

VariantValue names(std::initializer_list<const char*> list)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(list.size()));
    if (array == nullptr) raiseError(errOutOfMemory);
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_ARRAY | VT_VARIANT;
    holder.parray = array;
    // The VariantValue owns the array from here on, so an error while elements are put in frees
    // it. SafeArrayPutElement copies each VARIANT, which lets the local text end with its turn of
    // the loop.
    VariantValue made = VariantValue::take(holder);
    std::int32_t i = 0;
    for (const char* name : list) {
        const VariantValue element = VariantValue::text(name);
        raiseOnFailure(SafeArrayPutElement(array, &i, &element.get()));
        ++i;
    }
    return made;
}

}  // namespace

ObjectRef<BmTailorClass> BmTailorClass::construct()
{
    // Neither the application object nor its session is created here; both must exist already,
    // otherwise an error is raised.
    BmAppClass* app = currentBmApp();
    if (app == nullptr) raiseError(errObjectNotSet);
    IDispatch* session = app->session();
    if (session == nullptr) raiseError(errObjectNotSet);
    ObjectRef<BmTailorClass> made = ObjectRef<BmTailorClass>::adopt(new BmTailorClass());

    const VariantValue className = VariantValue::text("NFwTailor");
    const ObjectRef<IDispatch> descriptor =
        objectOf(call(session, "getDescriptor", {CallArgument::byValue(className.get())}).get());
    made->myTailorFilter_ = objectOf(call(session, "getFilter", {CallArgument::byValue(className.get())}).get());
    IDispatch* filter = made->myTailorFilter_.get();
    if (filter == nullptr) raiseError(errObjectNotSet);

    ObjectRef<IDispatch> appInfo;
    raiseOnFailure(app->get_appInfo(appInfo.out()));
    restrict(filter, "app_area", firstCharacters(property(appInfo.get(), "productName"), areaLength).get());
    restrict(filter, "exename", firstCharacters(property(appInfo.get(), "applicationName"), programLength).get());
    ObjectRef<IDispatch> login;
    raiseOnFailure(app->get_login(login.out()));
    restrict(filter, "company", property(login.get(), "company").get());
    restrict(filter, "client", property(login.get(), "client").get());
    restrict(filter, "role", property(login.get(), "role").get());
    restrict(filter, "usrname", property(login.get(), "user").get());

    // A new order-by orders by the key; it orders by its attributes only with
    // the type that says so. Setting the type drops the attributes, so the
    // type comes first.
    const ObjectRef<IDispatch> orderBy = objectOf(call(descriptor.get(), "getOrderBy").get());
    callApplication(orderBy.get(), "OrderByType", {CallArgument::byValue(VariantValue::number(3).get())},
                    DISPATCH_PROPERTYPUT);
    // The attributes are added in the order in which they are to rank, so moving a pair changes
    // which variants are listed first.
    for (const auto& [attribute, ascend] : {std::pair{"role_default", false}, std::pair{"user_default", false},
                                            std::pair{"form_variant", true}}) {
        const VariantValue name = VariantValue::text(attribute);
        call(orderBy.get(), "addOrderingAttribute",
             {CallArgument::byValue(name.get()), CallArgument::byValue(VariantValue::boolean(ascend).get())});
    }
    // Set by reference because the property receives an object, unlike the plain number put into
    // OrderByType above.
    callApplication(filter, "orderBy", {CallArgument::byValue(VariantValue::object(orderBy.get()).get())},
                    DISPATCH_PROPERTYPUTREF);

    const VariantValue wanted = names({"form_variant", "menu", "role_default", "user_default"});
    // Looked up once and passed unchanged to each grid call, so the names chosen here decide which
    // attributes the answer holds.
    made->myTailorAttributeIds_ =
        call(descriptor.get(), "getIdsFromNames", {CallArgument::byValue(wanted.get())});
    return made;
}

// The result is initialised, not cleared, so it must not come in holding a value that needs
// freeing. It stays Empty if the call fails.
HRESULT BmTailorClass::getTailoredForms(BSTR* formName, VARIANT* result)
{
    VariantInit(result);
    return runMember(BmTailorMember::getTailoredForms, [&] {
        IDispatch* filter = myTailorFilter_.get();
        if (filter == nullptr) raiseError(errObjectNotSet);
        // Must come before getContainer, because the filter still carries the form name of the
        // previous call. A null name is looked up as an empty text.
        restrict(filter, "frmname", VariantValue::text(formName == nullptr ? std::string() : textOf(*formName)).get());
        const ObjectRef<IDispatch> container = objectOf(call(filter, "getContainer").get());
        if (!container) raiseError(errObjectNotSet);
        callApplication(container.get(), "purgeOnExit", {CallArgument::byValue(VariantValue::boolean(true).get())},
                        DISPATCH_PROPERTYPUT);
        // The real index is not looked at.
        VariantValue realIndex;
        *result = call(container.get(), "getAttributeGrid",
                       {CallArgument::byValue(VariantValue::number(0).get()),
                        CallArgument::byValue(VariantValue::number(gridRows).get()),
                        CallArgument::byValue(myTailorAttributeIds_.get()), CallArgument::byReference(realIndex.get()),
                        CallArgument::missing()})
                      .release();
    });
}

}  // namespace qyx::bizlayer
