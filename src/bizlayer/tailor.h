// BmTailor answers, for a form, the variants that apply to the current
// application and login: the rows of NFwTailor, read straight through the
// object server's session with a filter made once from the application's
// information and the login values.
#pragma once

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

class BmTailorClass final : public DualObject<BmTailorClass, BmTailor> {
public:
    // The filter on NFwTailor restricted to the application object's
    // product, application, company, client, role and user, ordered by
    // role default and user default (both descending), then by the
    // variant's name.
    static ObjectRef<BmTailorClass> construct();

    HRESULT getTailoredForms(BSTR* formName, VARIANT* result) override;

private:
    BmTailorClass() = default;

    ObjectRef<IDispatch> myTailorFilter_;
    // The ids of form_variant, menu, role_default and user_default.
    VariantValue myTailorAttributeIds_;
};

}  // namespace qyx::bizlayer
