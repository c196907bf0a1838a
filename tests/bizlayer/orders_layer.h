// What the tests of properties, BLOB attributes and actions share: a session
// layer on the example's tables and dictionary, business objects of the
// example's classes in the tree, and stored objects found by their keys.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "application_support.h"
#include "base_support.h"
#include "business_objects.h"

namespace qyx::test {

class OrdersLayer : public SessionLayer {
protected:
    void SetUp() override;
    void TearDown() override;

    // A business object of the example's class whose base is a top node.
    template <class Business>
    ObjectRef<Business> topNode()
    {
        ObjectRef<Business> made = Business::make(*app);
        EXPECT_EQ(initBusiness(made.get(), static_cast<BmApp*>(app.get()), VariantValue::missing()), S_OK);
        return made;
    }
    // A business object whose base follows the parent's reference, a
    // child of the parent under the reference's name.
    template <class Business>
    ObjectRef<Business> follower(orders::OrdersBusiness& parent, const std::string& parentClass,
                                 const std::string& referenceName)
    {
        ObjectRef<Business> made = Business::make(*app);
        EXPECT_EQ(initBusiness(made.get(), &parent, VariantValue::object(reference(parentClass, referenceName).get())),
                  S_OK);
        VARIANT_BOOL done = VARIANT_FALSE;
        IDispatch* child = made->base();
        Bstr name(referenceName);
        ObjectRef<BmBase> parentBase;
        EXPECT_EQ(parent.get_myBmBase(reinterpret_cast<IDispatch**>(parentBase.out())), S_OK);
        EXPECT_EQ(parentBase->addChild(&child, name.address(), &done), S_OK);
        return made;
    }
    ObjectRef<IDispatch> reference(const std::string& className, const std::string& referenceName);
    // The business object's init, late-bound as the layer calls it, with
    // the parent and the reference (missing for none).
    static HRESULT initBusiness(IDispatch* business, IDispatch* parent, const VariantValue& aReference);
    // The stored object of the class with the attributes' values.
    ObjectRef<IDispatch> stored(const std::string& className,
                                const std::vector<std::pair<std::string, std::int32_t>>& keys);
    // attachDataObject of the base (updateParent False).
    HRESULT attach(BmBase& base, IDispatch* object);
    std::vector<StackEntry> stack();
    // The object server's plain SQL for the BLOB column's length and bytes
    // (as upper-case hex) of an article.
    std::string datasheetLength(std::int32_t article);
    std::string datasheetHex(std::int32_t article);

    std::optional<ScriptedBoxes> boxes;
};

// A VARIANT array of texts with the lower bound.
VariantValue textArray(const std::vector<std::string>& texts, std::int32_t lowerBound = 0);
// Bytes 0, 1, ..., 255, 0, ... of the count, offset by `seed`.
std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed);
std::string hexOf(const std::vector<std::uint8_t>& bytes);
// The bytes of a VT_ARRAY | VT_UI1 value.
std::vector<std::uint8_t> bytesOf(const VARIANT& value);
VariantValue byteArray(const std::vector<std::uint8_t>& bytes);

}  // namespace qyx::test
