// What the tests of containers, positions, ordering and filters share: the
// example's tables and seed rows (customers Mayer with addresses in Berlin
// and Munich, Adler in Berlin, O'Brien blocked in Dublin; order 1 with two
// lines, orders 2 and 3 open) and bases of the example's business classes.
#pragma once

#include <string>
#include <vector>

#include "application_support.h"
#include "base_support.h"
#include "business_objects.h"

namespace qyx::test {

class OrdersBases : public SessionLayer {
protected:
    void SetUp() override;
    void TearDown() override;

    // The base of an example business object.
    template <class Business>
    static BmBaseClass& baseOf(Business& business)
    {
        BmBaseClass* own = ownObject<BmBaseClass>(business.base());
        own->Release();
        return *own;
    }
    // A business object of the class whose base is a top node.
    template <class Business>
    ObjectRef<Business> top()
    {
        ObjectRef<Business> made = Business::make(*app);
        IDispatch* application = static_cast<BmApp*>(app.get());
        VARIANT_BOOL done = VARIANT_FALSE;
        EXPECT_EQ(made->init(&application, VariantValue::missing().get(), VariantValue::missing().get(), &done), S_OK);
        addTopNode(made->base());
        return made;
    }
    // A business object whose base follows the parent's reference, added to
    // the parent's children under the name (by default the reference's).
    template <class Business, class Parent>
    ObjectRef<Business> follower(Parent& parent, const std::string& parentClass, const std::string& referenceName,
                                 const std::string& childName = {})
    {
        ObjectRef<Business> made = Business::make(*app);
        IDispatch* parentObject = static_cast<orders::OrdersBusiness*>(&parent);
        const VariantValue ref = VariantValue::object(reference(parentClass, referenceName).get());
        VARIANT_BOOL done = VARIANT_FALSE;
        EXPECT_EQ(made->init(&parentObject, ref.get(), VariantValue::missing().get(), &done), S_OK);
        IDispatch* child = made->base();
        Bstr name(childName.empty() ? referenceName : childName);
        EXPECT_EQ(parent.base()->addChild(&child, name.address(), &done), S_OK);
        return made;
    }
    void addTopNode(IDispatch* base);
    ObjectRef<IDispatch> reference(const std::string& className, const std::string& referenceName);
    // The stored object of the class whose attribute has the value.
    ObjectRef<IDispatch> stored(const std::string& className, const std::string& attribute, const VariantValue& value);
    // attachDataObject of the base with the stored object (updateParent False).
    void attach(BmBase& base, IDispatch* object);
    // Mayer (C1001) as the current customer, with his addresses resolved.
    void attachMayer(orders::Customer& customer, orders::Address& addresses);
    // A new selection of the class with one restriction.
    ObjectRef<IDispatch> selection(const std::string& className, const std::string& attribute, const std::string& oper,
                                   const std::string& value);
    // The attribute's values of the base's container, in its order (as text).
    std::vector<std::string> column(BmBaseClass& base, const std::string& attribute);
    // The attribute of the base's current object, as text ("Null").
    std::string current(BmBaseClass& base, const std::string& attribute);
    // The numbers on the application object's error stack, oldest first.
    std::vector<std::int32_t> stackedNumbers();
    std::int32_t containerCount(BmBaseClass& base);

    std::optional<ScriptedBoxes> boxes;
};


}  // namespace qyx::test
