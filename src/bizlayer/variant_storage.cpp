/*
 * Implements the VariantStorage interface by forwarding each call to one StoreVariants object that
 * the storage holds for its lifetime. The adapter turns failing HRESULTs into raised errors and
 * out parameters into return values. It keeps no values of its own, so ids have meaning just for
 * the object behind it.
 */
#include "bizlayer/variant_storage.h"

#include "bizlayer/runtime_error.h"
#include "bizlayer/store_variants.h"

namespace qyx::bizlayer {

namespace {

// The storage of a sort-and-select set: a StoreVariants object of its own.
class StoredVariants final : public VariantStorage {
public:
    StoredVariants() : variants_(StoreVariantsClass::construct()) {}

    std::int32_t store(const VARIANT& value) override
    {
        std::int32_t id = 0;
        raiseOnFailure(variants_->store(value, &id));
        return id;
    }
    VariantValue restore(std::int32_t id) override
    {
        VariantValue value;
        // The member takes the id by address. It gets that of this function's own parameter, so a
        // write to it would not reach the caller.
        raiseOnFailure(variants_->restore(&id, value.out()));
        return value;
    }
    void remove(std::int32_t id) override { raiseOnFailure(variants_->Delete(&id)); }
    std::int32_t storeSelectId(const std::string& text) override
    {
        // Frees the BSTR on leaving the function, also when raiseOnFailure raises.
        TextArgument selectId(text);
        std::int32_t id = 0;
        raiseOnFailure(variants_->storeSelectId(selectId.address(), &id));
        return id;
    }
    std::int16_t findSelectId(const std::string& text, std::int32_t& id) override
    {
        TextArgument wanted(text);
        std::int16_t count = 0;
        // The caller's `id` is passed straight through, so it must be set beforehand if it is read
        // after a count of 0.
        raiseOnFailure(variants_->findSelectId(wanted.address(), &id, &count));
        return count;
    }
    ObjectRef<IDispatch> storageObject() const override
    {
        ObjectRef<IDispatch> object;
        raiseOnFailure(variants_->get_myBmObject(object.out()));
        return object;
    }

private:
    // The counted reference keeps the object alive as long as this storage and releases it with
    // it.
    ObjectRef<StoreVariantsClass> variants_;
};

}  // namespace

std::unique_ptr<VariantStorage> newVariantStorage() { return std::make_unique<StoredVariants>(); }

}  // namespace qyx::bizlayer
