// What the tests of the object tree share: a business class that records
// what the layer asks of it (init, the walk method "visit" answering from a
// script, setSubsidiary), its class factory, and the session layer with the
// example's tables and dictionary, the factory put into theClusters under
// the example's cluster.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "application_support.h"
#include "base_support.h"
#include "bizlayer/collection.h"

namespace qyx::test {

// clang-format off
// {0D1C6E52-7A3B-4F19-8E27-6B5A4C3D2E11}
inline constexpr IID IID_IRecordingBusiness{0x0D1C6E52, 0x7A3B, 0x4F19, {0x8E, 0x27, 0x6B, 0x5A, 0x4C, 0x3D, 0x2E, 0x11}};
#define IRecordingBusiness_MEMBERS(M) \
    M(get, myBmBase, autoId, "The base", 0, Retval<Dispatch, "value">) \
    M(get, myClassName, autoId, "The class", 0, Retval<Text, "value">) \
    M(method, init, autoId, "Initialises the base, recorded", 0, InOut<Dispatch, "parent">, \
      Optional<Variant, "aReference">, Optional<Variant, "className">, Retval<Bool, "result">) \
    M(method, visit, autoId, "The walk method: answers from the script", 0, In<Variant, "parameter">, \
      Retval<Short, "result">) \
    M(method, setSubsidiary, autoId, "Records the subsidiary", 0, InOut<Text, "subsidiary">) \
    M(method, cleanup, autoId, "Forwards to the base", 0, Retval<Bool, "result">)
// {1E2D7F63-8B4C-4A2A-9F38-7C6B5D4E3F22}
inline constexpr IID IID_IRecordingFactory{0x1E2D7F63, 0x8B4C, 0x4A2A, {0x9F, 0x38, 0x7C, 0x6B, 0x5D, 0x4E, 0x3F, 0x22}};
#define IRecordingFactory_MEMBERS(M) \
    M(method, newBmObject, autoId, "A recording business object", 0, InOut<Text, "theClass">, Retval<Dispatch, "result">)
// {2F3E8074-9C5D-4B3B-A049-8D7C6E5F4033}
inline constexpr IID IID_IRecordingPeer{0x2F3E8074, 0x9C5D, 0x4B3B, {0xA0, 0x49, 0x8D, 0x7C, 0x6E, 0x5F, 0x40, 0x33}};
#define IRecordingPeer_MEMBERS(M) \
    M(get, user, autoId, "", 0, Retval<Text, "value">) \
    M(get, company, autoId, "", 0, Retval<Text, "value">) \
    M(get, client, autoId, "", 0, Retval<Text, "value">) \
    M(get, subsidiary, autoId, "", 0, Retval<Text, "value">) \
    M(put, subsidiary, autoId, "", 0, In<Text, "value">) \
    M(get, windowState, autoId, "", 0, Retval<Short, "value">) \
    M(method, cancel, autoId, "Leaves the transaction list when told to", 0, Retval<Bool, "result">) \
    M(method, reportApplicationEnd, autoId, "Counts the ends", 0, Retval<Bool, "result">) \
    M(method, logoff, autoId, "", 0, Retval<Long, "result">) \
    M(method, resize, autoId, "", 0, InOut<Short, "mode">)
// clang-format on
QYX_DUAL_INTERFACE(IRecordingBusiness, IRecordingBusiness_MEMBERS, IID_IRecordingBusiness,
                   "A recording business object of the tests", int)
QYX_DUAL_INTERFACE(IRecordingFactory, IRecordingFactory_MEMBERS, IID_IRecordingFactory, "Its class factory", int)
QYX_DUAL_INTERFACE(IRecordingPeer, IRecordingPeer_MEMBERS, IID_IRecordingPeer,
                   "A login, main window, master, log or controller of the tests", int)

// What the business objects of one test share: the log of calls and the
// walk method's script.
struct TreeRecord {
    // "init:<class>", "visit:<objectId>", "subsidiary:<class>:<text>".
    std::vector<std::string> calls;
    // The walk method's answer by objectId (0 for the others).
    std::map<std::string, std::int16_t> answers;
    // Classes whose objects answer False to init.
    std::vector<std::string> refusing;
};

class RecordingBusiness final : public DualObject<RecordingBusiness, IRecordingBusiness> {
public:
    RecordingBusiness(BmAppClass& app, std::string className, TreeRecord& record);
    HRESULT get_myBmBase(IDispatch** value) override;
    HRESULT get_myClassName(BSTR* value) override;
    HRESULT init(IDispatch** parent, VARIANT aReference, VARIANT className, VARIANT_BOOL* result) override;
    HRESULT visit(VARIANT parameter, std::int16_t* result) override;
    HRESULT setSubsidiary(BSTR* subsidiary) override;
    HRESULT cleanup(VARIANT_BOOL* result) override;

    BmBaseClass* base() const;
    std::string objectId() const;

private:
    std::string className_;
    TreeRecord& record_;
    ObjectRef<IDispatch> base_;
};

class RecordingFactory final : public DualObject<RecordingFactory, IRecordingFactory> {
public:
    RecordingFactory(BmAppClass& app, TreeRecord& record) : app_(app), record_(record) {}
    HRESULT newBmObject(BSTR* theClass, IDispatch** result) override;

private:
    BmAppClass& app_;
    TreeRecord& record_;
};

// A login (user, company, client, subsidiary), main window (windowState),
// master (cancel), log (reportApplicationEnd) and controller (logoff,
// resize) in one.
class RecordingPeer final : public DualObject<RecordingPeer, IRecordingPeer> {
public:
    HRESULT get_user(BSTR* value) override { return text("u1", value); }
    HRESULT get_company(BSTR* value) override { return text("000", value); }
    HRESULT get_client(BSTR* value) override { return text("c1", value); }
    HRESULT get_subsidiary(BSTR* value) override { return text(subsidiary, value); }
    HRESULT put_subsidiary(BSTR value) override
    {
        subsidiary = utf8FromBstr(value);
        return S_OK;
    }
    HRESULT get_windowState(std::int16_t* value) override
    {
        *value = 2;
        return S_OK;
    }
    HRESULT cancel(VARIANT_BOOL* result) override;
    HRESULT reportApplicationEnd(VARIANT_BOOL* result) override
    {
        ++ends;
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT logoff(std::int32_t* result) override
    {
        *result = 7;
        return S_OK;
    }
    HRESULT resize(std::int16_t* mode) override
    {
        resized.push_back(*mode);
        return S_OK;
    }

    std::string subsidiary = "s0";
    // cancel leaves the layer's transaction list when this is set.
    bool leavesOnCancel = true;
    int cancels = 0;
    int ends = 0;
    std::vector<std::int16_t> resized;

private:
    static HRESULT text(const std::string& t, BSTR* value)
    {
        *value = bstrFromUtf8(t);
        return S_OK;
    }
};

// Lets go of what holds a base that stays through its node servers and
// its holder.
void releaseNodes(IDispatch* base);

inline ObjectRef<RecordingPeer> newPeer() { return ObjectRef<RecordingPeer>::adopt(new RecordingPeer()); }

// The session layer with the example's tables and dictionary and the
// recording factory under the example's cluster.
class ObjectTree : public SessionLayer {
protected:
    void SetUp() override;
    void TearDown() override;

    // A recording business object whose base is not initialised.
    ObjectRef<RecordingBusiness> business(const std::string& className);
    // A business object initialised as a top node, in myChildren under
    // `name` (its class name when empty).
    ObjectRef<RecordingBusiness> top(const std::string& className, const std::string& name = {});
    // A business object initialised under the parent through its
    // reference (a child by class without one), added under the name.
    ObjectRef<RecordingBusiness> child(RecordingBusiness& parent, const std::string& className,
                                       const std::string& referenceName, const std::string& name);
    // The stored object of the class whose attribute has the value.
    ObjectRef<IDispatch> stored(const std::string& className, const std::string& attribute, const VARIANT& value);
    HRESULT attach(BmBaseClass& base, IDispatch* object);
    std::vector<std::int32_t> stackedNumbers();
    // The application object's top-level collection.
    ObjectRef<Collection> topLevel();
    // Whether newBmObject of the application object is there yet.
    bool factoriesBuilt();

    TreeRecord record;
    std::optional<ScriptedBoxes> boxes;
};

}  // namespace qyx::test
