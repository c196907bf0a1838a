/*
 * Stores a text and an integer array as variants, restores them by id and prints them, then lists
 * the tailored variants of a form for a clerk. The tailoring part puts the clerk's role and user
 * into the application's login before it asks for the tailor, and puts the former values back at
 * the end. Login values are read and written late-bound, by property name.
 */
#include "front_variants.h"

#include <cstdio>
#include <string>

#include "automation/safearray.h"
#include "bizlayer/application_call.h"
#include "bizlayer/runtime_error.h"
#include "bizlayer/utilities.h"
#include "bizlayer/values.h"

namespace {

using namespace qyx::bizlayer;

// Prints the array's own bounds and then its elements; three Integers from index 3 read "bounds 3
// to 5: 300 400 500".
std::string texts(const VARIANT& array)
{
    std::int32_t lower = 0, upper = -1;
    SafeArrayGetLBound(array.parray, 1, &lower);
    SafeArrayGetUBound(array.parray, 1, &upper);
    std::string shown = "bounds " + std::to_string(lower) + " to " + std::to_string(upper) + ":";
    for (std::int32_t i = lower; i <= upper; ++i) {
        VARIANT element;
        VariantInit(&element);
        // The element is written straight into the VARIANT's value field, so its type must fit in
        // eight bytes, as VT_I2 does. The type tag is set only after the copy has succeeded.
        raiseOnFailure(SafeArrayGetElement(array.parray, &i, &element.llVal));
        element.vt = static_cast<VARTYPE>(array.vt & VT_TYPEMASK);
        VariantValue held = VariantValue::take(element);
        shown += " " + textOf(held.get());
    }
    return shown;
}

std::string loginValue(IDispatch* login, const char* name)
{
    return textOf(callApplication(login, name, {}, DISPATCH_PROPERTYGET).get());
}

void setLoginValue(IDispatch* login, const char* name, const std::string& value)
{
    VariantValue text = VariantValue::text(value);
    callApplication(login, name, {CallArgument::byReference(text.get())}, DISPATCH_PROPERTYPUT);
}

}  // namespace

void showVariantsAndTailoring(BmApp& app)
{
    std::printf("\nStored variants and tailored forms:\n");
    ObjectRef<IDispatch> made;
    raiseOnFailure(app.newStoreVariants(made.out()));
    const ObjectRef<StoreVariants> variants = queryObject<StoreVariants>(made.get());
    const std::string text = "Deliver to the back door; ring twice, then wait.";
    // The text has 48 characters, so two dots are added. A text longer than 50 would make the
    // unsigned subtraction wrap around.
    const std::string fifty = text + std::string(50 - text.size(), '.');
    std::int32_t id = 0;
    raiseOnFailure(variants->store(VariantValue::text(fifty).get(), &id));
    VariantValue back;
    raiseOnFailure(variants->restore(&id, back.out()));
    std::printf("  a text of %zu characters stored under id %d, restored: \"%s\"\n", fifty.size(), id,
                textOf(back.get()).c_str());

    // The lower bound is 3 rather than 0, so the output shows whether the bounds survive storing.
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_I2, 3, 3);
    for (std::int32_t i = 3; i <= 5; ++i) {
        const std::int16_t value = static_cast<std::int16_t>(i * 100);
        raiseOnFailure(SafeArrayPutElement(numbers, &i, &value));
    }
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_ARRAY | VT_I2;
    holder.parray = numbers;
    // Takes over the array, so no SafeArrayDestroy follows.
    const VariantValue array = VariantValue::take(holder);
    std::printf("  an array of Integers, %s\n", texts(array.get()).c_str());
    raiseOnFailure(variants->store(array.get(), &id));
    raiseOnFailure(variants->restore(&id, back.out()));
    std::printf("  stored under id %d, restored with %s\n", id, texts(back.get()).c_str());

    // The clerk's login for the tailoring rows; its values come back after.
    ObjectRef<IDispatch> login;
    raiseOnFailure(app.get_login(login.out()));
    // Both values are read before they are overwritten, since the end of the block needs them.
    const std::string role = loginValue(login.get(), "role");
    const std::string user = loginValue(login.get(), "user");
    setLoginValue(login.get(), "role", "CLK");
    setLoginValue(login.get(), "user", "clerk");
    ObjectRef<IDispatch> tailor;
    raiseOnFailure(app.getBmTailor(tailor.out()));
    BSTR form = bstrFromUtf8("OrderForm");
    VariantValue grid;
    // The result is kept so that the BSTR is freed before a failure raises.
    const HRESULT hr = queryObject<BmTailor>(tailor.get())->getTailoredForms(&form, grid.out());
    SysFreeString(form);
    raiseOnFailure(hr);
    std::printf("  the variants of \"OrderForm\" for the clerk (variant | menu | role default | user default):\n");
    std::int32_t rows = -1;
    // In this grid the rows lie in dimension 2 and the attributes in dimension 1. Without an array
    // the bound stays -1 and no row is printed.
    if ((grid.type() & VT_ARRAY) != 0) SafeArrayGetUBound(grid.get().parray, 2, &rows);
    for (std::int32_t row = 0; row <= rows; ++row) {
        std::string line;
        for (std::int32_t attribute = 0; attribute < 4; ++attribute) {
            const std::int32_t at[2] = {attribute, row};
            VariantValue cell;
            raiseOnFailure(SafeArrayGetElement(grid.get().parray, at, cell.out()));
            line += (attribute == 0 ? "" : " | ") + textOf(cell.get());
        }
        std::printf("    %s\n", line.c_str());
    }
    setLoginValue(login.get(), "role", role);
    setLoginValue(login.get(), "user", user);
}
