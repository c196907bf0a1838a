// NBaAccess: the access cache of one automation session. When the
// application gave the session an access explorer (an automation object
// that answers "hasAccess"), every class the class pool loads is checked
// once against fwaccess, and the explorer's answers are kept here: a class
// without record is fully accessible; a record denies the whole class or
// lists the attributes denied. The answers are advisory: the object server
// reports them (hasClassAccess, hasAttributeAccess, the no-access bit of a
// value's status word) and refuses no read or write by them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "metadata/attr_info.h"
#include "metadata/cl_desc.h"

struct IDispatch;

class NBaAccess : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaAccess)
public:
    // What the cache knows of one class.
    struct Record {
        // 0 the class is denied; 1 it is allowed except deniedAttributes.
        std::int32_t classAllowed = 0;
        // In the order they were denied; held through the descriptor.
        std::vector<NBwAttrInfo*> deniedAttributes;
        // Keeps the descriptor (and so its attributes) alive with the
        // record.
        SPtr<NBwClDesc> descriptor;
    };

    // Holds one reference to the explorer; the id is the dispatch id of
    // its "hasAccess".
    NBaAccess(IDispatch* explorer, std::int32_t hasAccessId, std::string context);
    NBaAccess(const NBaAccess&) = delete;
    NBaAccess& operator=(const NBaAccess&) = delete;
    ~NBaAccess() override;

    // The record's classAllowed, true without record.
    bool hasClassAccess(NBwClDesc& descriptor) const;
    // False when the attribute is denied in the record of the class that
    // owns it (traced at level 4 either way).
    bool hasAttributeAccess(const SPtr<NBwAttrInfo>& attribute) const;

    // A new record (class denied) for the descriptor in place of the one
    // it had, with the parent's denials.
    void denyClass(NBwClDesc& descriptor);
    // Appends the attribute to the descriptor's record, made (class
    // allowed, the parent's denials) when it has none.
    void denyAttribute(NBwClDesc& descriptor, NBwAttrInfo& attribute);
    // The record takes the parent record's denials (Algorithms of the
    // class): nothing without parent or parent record, or when both deny
    // their class.
    void inheritParentDenials(NBwClDesc* parent, Record& record);
    // Drops the record the descriptor has (its check starts again).
    void removeRecord(const NBwClDesc& descriptor);

    // The record stored under the descriptor itself; null when none.
    Record* findRecord(const NBwClDesc& descriptor) const;
    // The record that answers for the descriptor: that of its view class
    // when it has one, else its own.
    Record* lookupRecord(const NBwClDesc& descriptor) const;

    // Calls the explorer's "hasAccess" as a method with a one-dimensional
    // array of the offsets (VT_I4, lower bound 0) handed by reference:
    // true or false as it answered, offsets replaced by the elements as it
    // left them (fewer when it put a shorter array in place). A failing
    // call or an answer that is not VT_BOOL raises 10088 "explorerObject";
    // an array that cannot be made raises 10099.
    bool askExplorer(std::vector<std::int32_t>& offsets);

    IDispatch* getExplorer() const noexcept { return explorer; }
    std::int32_t getHasAccessId() const noexcept { return hasAccessId; }
    const std::string& getContext() const noexcept { return context; }

private:
    IDispatch* explorer;
    std::int32_t hasAccessId;
    std::string context;
    std::map<const NBwClDesc*, std::unique_ptr<Record>> records;
};
