// The test server library: the class QyxTest behind IQyxTest.
#include "test_server.h"

#include <sys/mman.h>

#include <string>

#include "automation/error_info.h"
#include "automation/loader.h"
#include "automation/object.h"
#include "automation/server.h"

namespace qyx::test {

namespace {

// Raised by the start callback in testModule and read back through get_startUps.
int startUps = 0;

// Gives concat's third argument a readable form: a VT_I4 of 5 becomes "5", and a type with no case
// of its own becomes "vt " and its number. VT_ERROR has a case because an omitted optional
// argument conventionally arrives as one.
std::string describeValue(const VARIANT& v)
{
    switch (v.vt) {
    case VT_EMPTY: return "empty";
    case VT_I4: return std::to_string(v.lVal);
    case VT_BSTR: return utf8FromBstr(v.bstrVal);
    case VT_ERROR: {
        // "error ", eight hex digits and the terminator take 15 of the 16 bytes.
        char text[16];
        std::snprintf(text, sizeof text, "error %08X", static_cast<unsigned>(v.scode));
        return text;
    }
    default: return "vt " + std::to_string(v.vt);
    }
}

// Owns name_ and item_: setters store copies or counted references, getters hand out copies, and
// the destructor frees both. Most bodies run as a lambda inside memberCall, whose result is the
// member's HRESULT; the kind, startUps and liveCount getters answer directly.
class QyxTest final : public DualObject<QyxTest, IQyxTest> {
public:
    QyxTest() { VariantInit(&item_); }
    ~QyxTest() override
    {
        VariantClear(&item_);
        SysFreeString(name_);
    }

    HRESULT concat(BSTR first, std::int32_t second, VARIANT third, BSTR* joined) override
    {
        return memberCall([&] {
            if (joined == nullptr) return E_POINTER;
            // "a", 2 and a VT_I4 of 3 join to "a|2|3".
            const std::string text = utf8FromBstr(first) + "|" + std::to_string(second) + "|" + describeValue(third);
            *joined = bstrFromUtf8(text);
            return S_OK;
        });
    }
    HRESULT get_name(BSTR* value) override
    {
        return memberCall([&] {
            if (value == nullptr) return E_POINTER;
            *value = SysAllocStringLen(name_, SysStringLen(name_));
            return S_OK;
        });
    }
    HRESULT put_name(BSTR value) override
    {
        return memberCall([&] {
            SysFreeString(name_);
            name_ = SysAllocStringLen(value, SysStringLen(value));
            return S_OK;
        });
    }
    HRESULT get_item(VARIANT* value) override
    {
        return memberCall([&] {
            if (value == nullptr) return E_POINTER;
            // VariantCopy clears its destination first, so what the caller left there must become
            // a valid empty VARIANT before the copy.
            VariantInit(value);
            return VariantCopy(value, &item_);
        });
    }
    HRESULT put_item(VARIANT value) override
    {
        // VariantCopyInd follows a VT_BYREF argument, so item_ holds the value itself and no
        // pointer into the caller's memory.
        return memberCall([&] { return VariantCopyInd(&item_, &value); });
    }
    HRESULT putref_item(IDispatch* value) override
    {
        return memberCall([&] {
            // Drops the old value and leaves item_ empty, which is also the outcome for a null
            // object.
            VariantClear(&item_);
            if (value != nullptr) {
                // item_ owns a reference of its own, given back by a later VariantClear.
                value->AddRef();
                item_.vt = VT_DISPATCH;
                item_.pdispVal = value;
            }
            return S_OK;
        });
    }
    HRESULT setIndex(std::int32_t index, VARIANT* realIndex) override
    {
        return memberCall([&] {
            if (realIndex == nullptr) return E_POINTER;
            // A client that passes a reference to its own Long gets the number written there, and
            // the VARIANT keeps its type: index 5 stores 10.
            if (realIndex->vt == (VT_BYREF | VT_I4)) {
                *realIndex->plVal = 2 * index;
                return S_OK;
            }
            // Any other content is released before the VARIANT is turned into a VT_I4.
            VariantClear(realIndex);
            realIndex->vt = VT_I4;
            realIndex->lVal = 2 * index;
            return S_OK;
        });
    }
    HRESULT describe(IQyxTest* other, BSTR* name) override
    {
        return memberCall([&] {
            if (other == nullptr || name == nullptr) return E_POINTER;
            return other->get_name(name);
        });
    }
    HRESULT fail(std::int32_t code) override
    {
        return memberCall([&] {
            // The record is set before the code is returned, so the client finds the source, text,
            // help file and help context 42 along with the failure.
            setErrorRecord({IID_IQyxTest, "QyxTest", "failing on purpose", "qyxtest.hlp", 42});
            return static_cast<HRESULT>(code);
        });
    }
    HRESULT crash() override
    {
        return memberCall([&] {
            // PROT_NONE forbids every access to the page, so the write below faults; volatile
            // keeps the compiler from dropping it.
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
            return S_OK;
        });
    }
    HRESULT callBack(IDispatch* target, BSTR member, VARIANT* result) override
    {
        return memberCall([&] { return callByName(target, utf8FromBstr(member), DISPATCH_METHOD, {}, result); });
    }
    HRESULT isOwn(IUnknown* object, VARIANT_BOOL* own) override
    {
        return memberCall([&] {
            if (own == nullptr) return E_POINTER;
            // A match comes back with a reference added, which the Release below balances; null
            // means the object is not this module's.
            QyxTest* found = ownObject<QyxTest>(object);
            *own = found != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
            if (found != nullptr) found->Release();
            return S_OK;
        });
    }
    HRESULT get_kind(QyxTestKind* value) override
    {
        if (value == nullptr) return E_POINTER;
        *value = QyxKindSpecial;
        return S_OK;
    }
    HRESULT get_startUps(std::int32_t* count) override
    {
        if (count == nullptr) return E_POINTER;
        *count = startUps;
        return S_OK;
    }
    HRESULT get_liveCount(std::int32_t* count) override
    {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<std::int32_t>(liveObjects());
        return S_OK;
    }
    HRESULT get_Id(BSTR* value) override { return get_name(value); }

private:
    BSTR name_ = nullptr;
    VARIANT item_;
};

const ServerModule& testModule()
{
    static const std::array<CreatableClass, 1> classes{
        creatableClass<QyxTest>(CLSID_QyxTest, "QyxTest", "QyxTest.Object")};
    // The start callback is what makes startUps count.
    static const ServerModule module{classes, &qyxTestLibrary(), nullptr, [] { ++startUps; }, nullptr};
    return module;
}

}  // namespace

}  // namespace qyx::test

QYX_SERVER_MODULE(qyx::test::testModule)
