// NBwClass: one business object, a row of a persistent class with its class
// descriptor, its session and its current data. The class pool keeps one
// prototype per class and makes the class's objects through the prototype's
// createInstance, so a class implemented by the object server (the
// framework classes, the views) makes objects of its own kind.
//
// NBwView: the business object of a view class, presented over an object of
// the view's main class.
#pragma once

#include <cstdint>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/session_services.h"
#include "odbc/object_link.h"

class NBwClass : public NBaRefCount, public NDbObject {
    QYX_DECLARE_RUNTIME_CLASS(NBwClass)
public:
    // The prototype: no session, no descriptor, an empty data record.
    NBwClass();
    // An object of the descriptor over the data record; without one, a new
    // record of the descriptor. The session is the descriptor's.
    NBwClass(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data);
    // The same session and descriptor, a copy of the current data (values
    // cloned, not shared), flags 0 and no master.
    NBwClass(const NBwClass& other);
    NBwClass& operator=(const NBwClass&) = delete;
    ~NBwClass() override;

    // A new object of the same concrete class over the descriptor and data.
    virtual SPtr<NBwClass> createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const;

    const SPtr<NBwClDesc>& getClassDesc() const noexcept { return classDesc; }
    NBwSessionLink* getSession() const noexcept { return session; }
    const SPtr<NBwClassData>& getClassData() const noexcept { return currentData; }
    std::uint32_t getStateFlags() const noexcept { return stateFlags; }
    std::int32_t getMaster() const noexcept { return masterId; }
    bool isDataLoaded() const noexcept { return dataLoaded != 0; }

    // State flags of business objects.
    static constexpr std::uint32_t flagPersistent = 0x1;
    static constexpr std::uint32_t flagDeleted = 0x4;
    void setMasterId(std::int32_t master) noexcept { masterId = master; }
    void addStateFlags(std::uint32_t flags) noexcept { stateFlags |= flags; }

    // ---- NDbObject: what the connection's entry points read ----
    NBwClassData& getDbClassData() override { return *currentData; }
    SPtr<NBwClDesc> getDbClassDesc() override { return classDesc; }
    void makeDbKey(SPtr<NBwKey>& out) override { currentData->makeKey(out); }

private:
    SPtr<NBwClDesc> classDesc;
    NBwSessionLink* session = nullptr;
    std::uint32_t stateFlags = 0;
    SPtr<NBwClassData> currentData;
    std::int32_t masterId = -1;
    std::int32_t dataLoaded = 0;
};

class NBwView : public NBwClass {
    QYX_DECLARE_RUNTIME_CLASS(NBwView)
public:
    using NBwClass::NBwClass;
    NBwView(const NBwView&) = default;
    ~NBwView() override;

    SPtr<NBwClass> createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const override;
};
