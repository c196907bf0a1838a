/*
 * Copies a caller's values into one list and hands out enumerators that walk it by position. The
 * list is reached through a shared pointer to const and is cleared when the last enumerator using
 * it goes, while position_ belongs to each enumerator alone. Next gives out further copies, so a
 * caller can clear what it receives without touching the list.
 */
#include "automation/variant_enum.h"

#include <memory>
#include <new>
#include <vector>

#include "automation/object.h"

namespace {

// Owns its values. Copying is deleted because two lists with the same raw pointers would release
// them twice.
struct VariantList {
    std::vector<VARIANT> values;

    VariantList() = default;
    VariantList(const VariantList&) = delete;
    VariantList& operator=(const VariantList&) = delete;
    ~VariantList()
    {
        for (VARIANT& value : values) VariantClear(&value);
    }
};

class VariantListEnumerator final : public qyx::automation::Object<VariantListEnumerator, IEnumVARIANT> {
public:
    VariantListEnumerator(std::shared_ptr<const VariantList> list, std::size_t position) noexcept
        : list_(std::move(list)), position_(position)
    {
    }

    HRESULT Next(ULONG count, VARIANT* values, ULONG* fetched) override
    {
        // Without `fetched` a caller asking for several values could not learn how many it got.
        if (fetched == nullptr && count > 1) return E_INVALIDARG;
        if (fetched != nullptr) *fetched = 0;
        if (count == 0) return S_OK;
        if (values == nullptr) return E_POINTER;
        // VariantCopy clears its target, so the slots need a valid tag first; whatever they held
        // before is not freed.
        for (ULONG i = 0; i < count; ++i) VariantInit(&values[i]);
        ULONG got = 0;
        while (got < count && position_ < list_->values.size()) {
            const HRESULT copied = VariantCopy(&values[got], &list_->values[position_]);
            // The position stays on the value that failed, and the values before it remain stored
            // and counted in `fetched`.
            if (FAILED(copied)) return copied;
            ++position_;
            ++got;
            if (fetched != nullptr) *fetched = got;
        }
        return got == count ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count) override
    {
        // The position never passes the size, so this cannot wrap, and comparing with the
        // remainder avoids an overflowing sum. With 3 values left, Skip(5) moves to the end and
        // answers S_FALSE.
        const std::size_t left = list_->values.size() - position_;
        if (count > left) {
            position_ = list_->values.size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }

    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }

    HRESULT Clone(IEnumVARIANT** copy) override
    {
        if (copy == nullptr) return E_POINTER;
        *copy = new (std::nothrow) VariantListEnumerator(list_, position_);
        return *copy == nullptr ? E_OUTOFMEMORY : S_OK;
    }

private:
    std::shared_ptr<const VariantList> list_;
    std::size_t position_;
};

}  // namespace

HRESULT createVariantEnumerator(const VARIANT* values, std::uint32_t count, IEnumVARIANT** enumerator)
{
    if (enumerator == nullptr || (values == nullptr && count > 0)) return E_POINTER;
    *enumerator = nullptr;
    try {
        auto list = std::make_shared<VariantList>();
        list->values.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            VARIANT& copy = list->values.emplace_back();
            VariantInit(&copy);
            const HRESULT copied = VariantCopy(&copy, &values[i]);
            // Leaving here drops the list, whose destructor clears the copies made so far; the
            // failed one is still VT_EMPTY.
            if (FAILED(copied)) return copied;
        }
        *enumerator = new VariantListEnumerator(std::move(list), 0);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
