// Every member of every interface of the type library QYX, called late-bound
// by its name on objects of a connected session made by ProgID, with empty
// arguments of the declared types: none answers E_NOTIMPL, and none brings
// the process down (sanitizers).
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "server/order_entry_client.h"
#include "server/session_support.h"
#include "server/typelib.h"

namespace clienttest {
namespace {

// The empty argument of a parameter: its type's zero value, an out
// parameter as a reference to such a value.
struct Arguments {
    // Builds one entry in values per parameter except the return value, which the caller passes
    // separately as the result pointer. Afterwards values can go to the call as it stands.
    explicit Arguments(std::span<const qyx::automation::ParamInfo> params)
    {
        for (const qyx::automation::ParamInfo& param : params) {
            if ((param.flags & qyx::automation::paramRetval) != 0) continue;
            storage.emplace_back();
            VARIANT& place = storage.back();
            VariantInit(&place);
            const VARTYPE type = param.vt;
            // For VT_VARIANT the place stays VT_EMPTY, since a VARIANT is not itself tagged as
            // holding a VARIANT.
            if (type != VT_VARIANT) place.vt = type;
            values.emplace_back();
            VARIANT& value = values.back();
            VariantInit(&value);
            if ((param.flags & qyx::automation::paramOut) != 0) {
                value.vt = static_cast<VARTYPE>(VT_BYREF | type);
                // An out VT_I4 (3) becomes VT_BYREF | VT_I4 (0x4003). The union's members share
                // one address, so &lVal serves each plain type, while an out VARIANT needs the
                // address of the whole structure.
                value.byref = type == VT_VARIANT ? static_cast<void*>(&place) : static_cast<void*>(&place.lVal);
            } else {
                value = place;
            }
        }
    }
    ~Arguments()
    {
        // Only storage is cleared: it holds what a call wrote through an out reference. The
        // entries in values are references or shallow copies of it, and clearing them too could
        // free the same content twice.
        for (VARIANT& place : storage) VariantClear(&place);
    }
    // A deque because emplace_back leaves earlier elements where they are; the references in
    // values would dangle if storage moved its elements while growing.
    std::deque<VARIANT> storage;
    std::vector<VARIANT> values;
};

// A suite of its own, so that it can be instantiated late-bound only: one binding times two
// databases gives two runs.
class MemberWalkTest : public OrderEntryClientTest {};

INSTANTIATE_TEST_SUITE_P(Databases, MemberWalkTest,
                         testing::Combine(testing::Values(Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(MemberWalkTest, NoMemberOfTheTypeLibraryAnswersNotImplemented)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> descriptor = objectOf(client.value(s.get(), "getDescriptor", {"Customer"}));
    ASSERT_TRUE(descriptor);
    // This lookup must fail: it gives the session an error for getErrorObject to hand out below.
    EXPECT_EQ(client.call(s.get(), "getDescriptor", {"Nobody"}), answerOf(10064));
    std::vector<std::pair<std::string, Ref<IDispatch>>> objects;
    {
        IDispatch* first = nullptr;
        std::int32_t next = 0;
        ASSERT_EQ(interfaceOf<IVxSession>(s.get())->getErrorObject(1, &first, &next), S_OK);
        ASSERT_NE(first, nullptr);
        objects.emplace_back("IVxErrorObject", Ref<IDispatch>(first));
    }

    // An object that could not be made shows up as a null target in the walk, where the assertion
    // names its interface.
    const auto add = [&](const char* name, Value made) { objects.emplace_back(name, objectOf(made)); };
    add("IVxDataObject", client.value(s.get(), "getObject", {"Customer"}));
    add("IVxDataContainer", client.value(s.get(), "getContainer", {"Customer"}));
    add("IVxDataFilter", client.value(s.get(), "getFilter", {"Customer"}));
    add("IVxReferenceDescriptor",
        client.value(descriptor.get(), "getReferenceDescriptor", {client.value(descriptor.get(),
                                                                                "getReferenceIdFromName", {"orders"})}));
    add("IVxSelection", client.value(descriptor.get(), "getSelection"));
    add("IVxOrderBy", client.value(descriptor.get(), "getOrderBy"));
    add("IVxObjectList", client.value(s.get(), "getScratchList"));
    {
        void* made = nullptr;
        ASSERT_EQ(CoCreateInstance("VxBcd", nullptr, IID_IVxBcd, &made), S_OK);
        objects.emplace_back("IVxBcd", Ref<IDispatch>(static_cast<IDispatch*>(made)));
    }
    // Moved only now because the calls above still use the descriptor; it is empty from here on.
    objects.emplace_back("IVxDataDescriptor", std::move(descriptor));
    // The session last: its reset and its disconnecting members come at
    // the end.
    s.get()->AddRef();
    objects.emplace_back("IVxSession", Ref<IDispatch>(s.get()));

    std::set<std::string> walked;
    // The walk follows the library's order; objects is only searched by name.
    for (const qyx::automation::TypeEntry& entry : qyx::server::qyxTypeLibrary().types) {
        if (entry.interface == nullptr || entry.interface->members.empty()) continue;
        const std::string interfaceName(entry.interface->name);
        IDispatch* target = nullptr;
        for (const auto& [name, object] : objects)
            if (name == interfaceName) target = object.get();
        ASSERT_NE(target, nullptr) << interfaceName;
        walked.insert(interfaceName);
        for (const qyx::automation::MemberInfo& member : entry.interface->members) {
            const std::string name(member.name);
            // A Release called by name would take away a reference that objects still owns.
            if (name == "QueryInterface" || name == "AddRef" || name == "Release") continue;
            // Made anew for each member, so nothing written by one call reaches the next.
            Arguments arguments(member.params);
            Value result;
            const HRESULT hr =
                sessiontest::lateCall(target, name, static_cast<std::uint16_t>(member.kind), arguments.values,
                                      member.kind == qyx::automation::MemberKind::method ||
                                              member.kind == qyx::automation::MemberKind::get
                                          ? &result.get()
                                          : nullptr);
            // Other failures pass, as a member may well refuse empty arguments.
            EXPECT_NE(hr, E_NOTIMPL) << interfaceName << "." << name;
        }
    }
    // The assertion above finds an object for each interface; this finds the reverse, that none of
    // the 11 objects was left out of the walk.
    EXPECT_EQ(walked.size(), objects.size());
}

}  // namespace
}  // namespace clienttest
