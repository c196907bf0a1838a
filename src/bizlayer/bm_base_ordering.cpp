// The ordering and the restriction a business-object base keeps for the
// containers it makes later. The VxOrderBy and the VxSelection are shared
// with the filter and, on a container reference, with the reference
// descriptor, so an attribute added later reaches every holder.
#include "bizlayer/bm_base_frame.h"

namespace qyx::bizlayer {

void BmBaseClass::putReferenceOf(IDispatch* object, const char* member, IDispatch* value)
{
    const VariantValue held = VariantValue::object(value);
    callApplication(object, member, {CallArgument::byValue(held.get())}, DISPATCH_PROPERTYPUTREF);
}

HRESULT BmBaseClass::addOrderingAttribute(BSTR* attributeName, VARIANT_BOOL* ascend)
{
    return trapped(BmBaseMember::addOrderingAttribute, [&] {
        if (!myOrderBy_) {
            myOrderBy_ = newOrderBy();
            // Ordered by the attributes added.
            putProperty(myOrderBy_.get(), "OrderByType", VariantValue::number(3).get());
            if (myBdDataFilter_) putReferenceOf(myBdDataFilter_.get(), "orderBy", myOrderBy_.get());
            if (myReferenceCardinality_ == 2 && myReference_)
                putReferenceOf(myReference_.get(), "orderBy", myOrderBy_.get());
        }
        const VariantValue name = VariantValue::text(attributeName == nullptr ? std::string() : textOf(*attributeName));
        const VariantValue up = VariantValue::boolean(ascend != nullptr && *ascend != VARIANT_FALSE);
        // An entry for the same attribute is replaced.
        call(myOrderBy_.get(), "addOrderingAttribute",
             {CallArgument::byValue(name.get()), CallArgument::byValue(up.get()),
              CallArgument::byValue(VariantValue::boolean(true).get())});
        check(checkReference());
    });
}

HRESULT BmBaseClass::clearOrdering()
{
    return untrapped([&] {
        myOrderBy_.reset();
        if (myBdDataFilter_) putReferenceOf(myBdDataFilter_.get(), "orderBy", newOrderBy().get());
        if (myReferenceCardinality_ == 2) {
            if (myReference_) putReferenceOf(myReference_.get(), "orderBy", newOrderBy().get());
            check(checkReference());
        }
    });
}

HRESULT BmBaseClass::addRestrictionToReference(BSTR* attributeName, BSTR* oper, BSTR* value)
{
    return trapped(BmBaseMember::addRestrictionToReference, [&] {
        if (!mySelection_) mySelection_ = newSelection();
        const VariantValue name = VariantValue::text(attributeName == nullptr ? std::string() : textOf(*attributeName));
        const VariantValue how = VariantValue::text(oper == nullptr ? std::string() : textOf(*oper));
        const VariantValue text = VariantValue::text(value == nullptr ? std::string() : textOf(*value));
        call(mySelection_.get(), "addRestriction",
             {CallArgument::byValue(name.get()), CallArgument::byValue(how.get()), CallArgument::byValue(text.get())});
        check(checkReference());
    });
}

HRESULT BmBaseClass::clearRestrictionToReference()
{
    return untrapped([&] {
        mySelection_.reset();
        check(checkReference());
    });
}

}  // namespace qyx::bizlayer
