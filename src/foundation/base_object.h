// The root class of the object server and the reference-counted base of
// every object that is shared between owners.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime_class.h"

class NBaObject : public qyx::platform::RtObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaObject)
public:
    NBaObject() noexcept = default;
    // Copying copies nothing: the object has no data.
    NBaObject(const NBaObject&) noexcept : RtObject() {}
    NBaObject& operator=(const NBaObject&) noexcept { return *this; }
    ~NBaObject() override = default;

    virtual std::string stateText() const;
    virtual std::string infoText() const;

    // The text the trace writes between parentheses for a traced object.
    std::string traceInfo(int infoMask) const;
};

class NBaRefCount : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaRefCount)
public:
    NBaRefCount() noexcept = default;
    // A copy is a new object: it starts unreferenced.
    NBaRefCount(const NBaRefCount& other) noexcept : NBaObject(other), count(0), soleWatch(false) {}
    // The target keeps its own count: references are held on objects, not values.
    NBaRefCount& operator=(const NBaRefCount&) noexcept { return *this; }
    ~NBaRefCount() override = default;

    std::string stateText() const override;

    std::int32_t refCount() const noexcept { return count; }

    void addRef() noexcept { ++count; }
    // Drops one counted reference; deletes the object when it was the last.
    // One shared out-of-line routine: it is called from every SPtr release.
    void release() noexcept;

    // Asks for soleReferenceLeft once: when a release leaves one reference.
    void watchForSoleReference() noexcept { soleWatch = true; }
    void unwatchSoleReference() noexcept { soleWatch = false; }
    bool isWatchedForSoleReference() const noexcept { return soleWatch; }

protected:
    // A release left exactly one reference while the object was watched;
    // the watch has ended. Nothing here.
    virtual void soleReferenceLeft() noexcept {}

private:
    std::int32_t count = 0;
    bool soleWatch = false;
};
