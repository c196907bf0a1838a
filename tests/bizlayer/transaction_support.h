// What the tests of transaction masters share: a business object that
// forwards to its base like a facade, writes down every call the layer makes
// on it with its argument, and answers from a script where a test gives one;
// and the orders example's tables and classes on a session layer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "application_support.h"
#include "base_support.h"

namespace qyx::test {

// clang-format off
// {3FAFB93B-329A-4316-B1D7-2EB1A33B371D}
inline constexpr IID IID_IRecordingBusiness{0x3FAFB93B, 0x329A, 0x4316, {0xB1, 0xD7, 0x2E, 0xB1, 0xA3, 0x3B, 0x37, 0x1D}};
#define IRecordingBusiness_MEMBERS(M) \
    M(get, myBmBase, autoId, "The base", 0, Retval<Dispatch, "value">) \
    M(get, myClassName, autoId, "The class", 0, Retval<Text, "value">) \
    M(method, setMaster, autoId, "Forwards to the base", 0, InOut<Dispatch, "theMaster">, Retval<Bool, "result">) \
    M(method, beginTransaction, autoId, "Forwards to the base", 0) \
    M(method, confirm, autoId, "Forwards to the base", 0, Retval<Bool, "result">) \
    M(method, objectAttached, autoId, "Forwards to the base", 0)
// clang-format on
QYX_DUAL_INTERFACE(IRecordingBusiness, IRecordingBusiness_MEMBERS, IID_IRecordingBusiness,
                   "A recording business object of the tests", int)

class RecordingBusiness final : public DualObject<RecordingBusiness, IRecordingBusiness> {
public:
    RecordingBusiness(BmAppClass& app, std::string className) : className_(std::move(className))
    {
        IDispatch* made = nullptr;
        EXPECT_EQ(app.newBmBase(&made), S_OK);
        base_ = ObjectRef<IDispatch>::adopt(made);
    }
    HRESULT get_myBmBase(IDispatch** value) override
    {
        *value = ObjectRef<IDispatch>(base_).detach();
        return S_OK;
    }
    HRESULT get_myClassName(BSTR* value) override
    {
        *value = bstrFromUtf8(className_);
        return S_OK;
    }
    HRESULT setMaster(IDispatch** theMaster, VARIANT_BOOL* result) override
    {
        calls.push_back("setMaster " + idOf(*theMaster));
        if (onSetMaster) return onSetMaster(theMaster, result);
        return base()->setMaster(theMaster, result);
    }
    HRESULT beginTransaction() override
    {
        calls.emplace_back("beginTransaction");
        if (onBeginTransaction) return onBeginTransaction();
        return base()->beginTransaction();
    }
    HRESULT confirm(VARIANT_BOOL* result) override
    {
        calls.emplace_back("confirm");
        if (onConfirm) return onConfirm(result);
        return base()->confirm(result);
    }
    HRESULT objectAttached() override
    {
        calls.emplace_back("objectAttached");
        return base()->objectAttached();
    }

    BmBaseClass* base() const
    {
        BmBaseClass* own = ownObject<BmBaseClass>(base_.get());
        own->Release();
        return own;
    }
    IDispatch* self() { return static_cast<IRecordingBusiness*>(this); }

    // The calls, in order: the member's name and, for setMaster, the
    // objectId of the master it was given.
    std::vector<std::string> calls;
    // The script: where set, the call is answered here instead of by the
    // base.
    std::function<HRESULT(IDispatch**, VARIANT_BOOL*)> onSetMaster;
    std::function<HRESULT()> onBeginTransaction;
    std::function<HRESULT(VARIANT_BOOL*)> onConfirm;

private:
    static std::string idOf(IDispatch* base)
    {
        if (base == nullptr) return "Nothing";
        const ObjectRef<BmBase> typed = queryObject<BmBase>(base);
        BSTR text = nullptr;
        if (!typed || typed->get_objectId(&text) != S_OK) return "?";
        return taken(text);
    }

    std::string className_;
    ObjectRef<IDispatch> base_;
};

// The session layer with the orders example's tables and classes, business
// objects of the recording class initialised as top nodes, and what a base
// of a transaction holds.
class OrdersTransactions : public SessionLayer {
protected:
    void SetUp() override;
    void TearDown() override;

    ObjectRef<RecordingBusiness> object(const std::string& className);
    // A stored object of the example: the customer of the number.
    ObjectRef<IDispatch> customer(const std::string& number);
    HRESULT attach(BmBaseClass& base, IDispatch* object);

    // The state setMaster leaves, made by hand: the base a master with a
    // list that holds it and listed as open; a member under the master
    // listed after it.
    void makeMaster(BmBaseClass& master);
    void makeMember(BmBaseClass& member, BmBaseClass& master);
    // The data object of the base put under the master's number in the
    // object server.
    void fileUnder(BmBaseClass& base, BmBaseClass& master);

    // The objectIds of a list, in its order.
    static std::vector<std::string> idsOf(Collection* list);
    std::vector<std::string> openMasters();
    ObjectRef<IDispatch> masterOf(BmBaseClass& base);
    std::int32_t mode(BmBaseClass& base);
    // The newest entry of the error stack.
    StackEntry lastEntry();
    std::vector<std::string> lastParameters();

    std::optional<ScriptedBoxes> boxes;
    std::vector<ObjectRef<RecordingBusiness>> made;
};

std::string objectIdOf(BmBaseClass& base);

}  // namespace qyx::test
