// What the connection's entry points use of a business object: its class
// data, its class descriptor and its key. The business-object class
// implements it; the persistence library cannot see that class.
#pragma once

#include "foundation/sptr.h"

class NBwClassData;
class NBwClDesc;
class NBwKey;

class NDbObject {
public:
    NDbObject() = default;
    NDbObject(const NDbObject&) = delete;
    NDbObject& operator=(const NDbObject&) = delete;
    virtual ~NDbObject() = default;

    // The object's current data.
    virtual NBwClassData& getDbClassData() = 0;
    // The descriptor of the object's class.
    virtual SPtr<NBwClDesc> getDbClassDesc() = 0;
    // A key over the object's current values.
    virtual void makeDbKey(SPtr<NBwKey>& out) = 0;
};
