// VxDataObject: the automation wrapper of one business object (NBwClass) of
// a session. Several wrappers may stand for one business object; each counts
// itself in the object's external reference count and holds a reference on
// its VxSession for its whole life. A new object that is neither stored nor
// inserted stays in the session's scratch list until its last wrapper goes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "foundation/sptr.h"
#include "metadata/cl_desc.h"
#include "objects/bw_class.h"
#include "server/dual_object.h"
#include "server/frame.h"

class NBaSelection;
class NBwAttrInfo;
class NBwCont;
class NBaPropRes;
class NBaRefCount;
class NBaSession;

namespace qyx::server {

class VxSession;

// Whether a converted value stands for NULL: no text, or the attribute's
// nil text when it has one.
bool meansNull(const NBwAttrInfo& attribute, const std::string& text, bool isNull);

class VxDataObject final : public VxDualObject<VxDataObject, IVxDataObject> {
public:
    // Wraps a business object of the session: the object's descriptor, one
    // more external reference on the object (last use now), one reference
    // on the session. The wrapper starts with the count 1 of its creator.
    VxDataObject(VxSession& session, const SPtr<NBwClass>& object);
    // A new scratch object of the class made by the session's core (mode 1
    // fills the defaults), then wrapped as above. An unknown class raises
    // 10064, a negative answer the core's newest status; a construction
    // that raises leaves nothing alive and no count changed.
    VxDataObject(VxSession& session, const std::string& className, std::int32_t mode);

    // The data objects alive in the process.
    static std::int32_t liveCount() noexcept { return static_cast<std::int32_t>(liveObjects()); }

    const SPtr<NBwClass>& businessObject() const noexcept { return object_; }
    VxSession* getSession() const noexcept { return session_; }

    ULONG AddRef() override;
    // At 0 a new object whose last wrapper this is leaves the scratch list
    // and lets go of its referenced objects; an inserted object of a class
    // with reference-path attributes reads them again. Both run with the
    // wrapper's session current.
    ULONG Release() override;

    // Queries by example: the stored object (or, without a lock, an
    // inserted one) whose attributes equal the filled ones, with the lock
    // asked for (Nothing when none matches), or the container of them. The
    // lookups by value array fill this object from the values first, by
    // the names or indexes of the name array (VT_ERROR: by position).
    // Each result is a new wrapper with its one reference.
    IVxDataObject* fetchByExample(std::int32_t lock, const std::string& details);
    IVxDataContainer* containerByExample();
    IVxDataObject* objectByDataArray(const VARIANT& dataArray, const VARIANT& nameArray);
    IVxDataContainer* containerByDataArray(const VARIANT& dataArray, const VARIANT& nameArray);

    // The object a reference of this object's class leads to, given by its
    // index or by a path of reference names joined by "." (empty: this
    // object); with the lock flag it is put under the current master and
    // locked. Nothing when a step leads nowhere. A new wrapper with its one
    // reference.
    IVxDataObject* objectByReference(std::int32_t refId, std::int32_t lock, const std::string& details);
    IVxDataObject* objectByReferencePath(const std::string& path, std::int32_t lock, const std::string& details);
    // Enters the new business object into the object pool as an insert for
    // the next confirm (filed with the container whose insert set takes
    // it, or none) and takes it off the session's scratch list; the wrapper
    // then stands for the copy the pool made in place of a deleted pooled
    // object of its key.
    void enterIntoPool(NBaSession& core, NBaRefCount* insertSet);

    // The shared setters of the attribute values: whether the value changed.
    bool setAttributeValue(std::int32_t index, const VARIANT& value);
    void setAttributeNullValue(std::int32_t index);

    HRESULT get_Id(BSTR*) override;
    HRESULT get_ObjectType(BSTR*) override;
    HRESULT get_imageNumber(std::int32_t*) override;
    HRESULT get_attrEval(BSTR, VARIANT*) override;
    HRESULT put_attrEval(BSTR, VARIANT) override;
    HRESULT get_extRefCount(std::int32_t*) override;
    HRESULT getAttribute(BSTR, VARIANT*) override;
    HRESULT getAttributeByString(BSTR, BSTR*) override;
    HRESULT setAttribute(BSTR, VARIANT, VARIANT_BOOL*) override;
    HRESULT undelete() override;
    HRESULT isModified(VARIANT_BOOL*) override;
    HRESULT isDeleted(VARIANT_BOOL*) override;
    HRESULT isNew(VARIANT_BOOL*) override;
    HRESULT getMaster(std::int32_t*) override;
    HRESULT clearMaster() override;
    HRESULT confirm() override;
    HRESULT Delete() override;
    HRESULT cancel() override;
    HRESULT getObject(IVxDataObject**) override;
    HRESULT getObjectWithLock(BSTR, IVxDataObject**) override;
    HRESULT getContainer(IVxDataContainer**) override;
    HRESULT getObjectByReference(std::int32_t, IVxDataObject**) override;
    HRESULT getObjectByReferenceWithLock(std::int32_t, BSTR, IVxDataObject**) override;
    HRESULT getContainerByReference(std::int32_t, IVxDataContainer**) override;
    HRESULT getObjectByReferencePath(BSTR, IVxDataObject**) override;
    HRESULT getObjectByReferencePathWithLock(BSTR, BSTR, IVxDataObject**) override;
    HRESULT getContainerByReferencePath(BSTR, IVxDataContainer**) override;
    HRESULT lockObject(BSTR, std::int32_t*) override;
    HRESULT unlockObject(std::int32_t*) override;
    HRESULT isLocked(VARIANT_BOOL*) override;
    HRESULT isLockedByOther(VARIANT_BOOL*) override;
    HRESULT isAttributeNull(BSTR, VARIANT_BOOL*) override;
    HRESULT getAttributePrevious(BSTR, VARIANT*) override;
    HRESULT isAttributePreviousNull(BSTR, VARIANT_BOOL*) override;
    HRESULT getAttributeBeforeImage(BSTR, VARIANT*) override;
    HRESULT isAttributeBeforeImageNull(BSTR, VARIANT_BOOL*) override;
    HRESULT evalProperty(BSTR, BSTR, BSTR, VARIANT*) override;
    HRESULT fillWithNextFreeKey() override;
    HRESULT setValid(BSTR) override;
    HRESULT setInvalid(BSTR) override;
    HRESULT isValid(BSTR, VARIANT_BOOL*) override;
    HRESULT enable(BSTR, VARIANT_BOOL*) override;
    HRESULT disable(BSTR, VARIANT_BOOL*) override;
    HRESULT isEnabled(BSTR, VARIANT_BOOL*) override;
    HRESULT addHifDisable(BSTR) override;
    HRESULT subHifDisable(BSTR) override;
    HRESULT isHifEnabled(BSTR, VARIANT_BOOL*) override;
    HRESULT setBwStatus(BSTR, std::int32_t) override;
    HRESULT getBwStatus(BSTR, std::int32_t*) override;
    HRESULT setMaster() override;
    HRESULT getDescriptor(IVxDataDescriptor**) override;
    HRESULT hasProperty(BSTR, BSTR, VARIANT_BOOL*) override;
    HRESULT refill() override;
    HRESULT insert() override;
    HRESULT getRefObjectWithCheck(IVxReferenceDescriptor*, IVxDataObject**, VARIANT_BOOL*) override;
    HRESULT getRefContainerWithCheck(IVxReferenceDescriptor*, IVxSelection*, IVxDataContainer**,
                                     VARIANT_BOOL*) override;
    HRESULT getObjectByKey(IVxDataObject**) override;
    HRESULT getAttributeArray(VARIANT, VARIANT*) override;
    HRESULT getBlobAttribute(BSTR, std::int32_t*, VARIANT*) override;
    HRESULT setBlobAttribute(BSTR, VARIANT) override;
    HRESULT confirmBlobAttribute(BSTR) override;
    HRESULT cancelBlobAttribute(BSTR) override;
    HRESULT setBlobAttributeFromFile(BSTR, BSTR) override;
    HRESULT getBlobAttributeToFile(BSTR, BSTR) override;
    HRESULT getAttributeImageOnLastConfirm(BSTR, VARIANT*) override;
    HRESULT getImageAttrDiffs(VARIANT*) override;
    HRESULT getCurrentLangId(BSTR, BSTR*) override;
    HRESULT deleteCurrentMltf(BSTR) override;
    HRESULT getMandatoryFailures(VARIANT*) override;
    HRESULT addProperty(BSTR, BSTR) override;
    HRESULT dropProperty(BSTR) override;
    HRESULT getProperty(BSTR, VARIANT*) override;
    HRESULT setProperty(BSTR, VARIANT) override;
    HRESULT setAttributeArray(VARIANT, VARIANT) override;
    HRESULT getInfoAttributeArray(VARIANT, VARIANT*, VARIANT*) override;
    HRESULT isAttributeChanged(BSTR, VARIANT_BOOL*) override;
    HRESULT setBlobAttributeSize(BSTR, std::int32_t) override;
    HRESULT willAttributeChange(BSTR, VARIANT, VARIANT_BOOL*, VARIANT_BOOL*) override;
    HRESULT dispatch(IDispatch*, BSTR, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT*) override;
    HRESULT doesReferenceExist(IVxReferenceDescriptor*, IVxSelection*, VARIANT_BOOL*) override;
    HRESULT getNormalizedValue(VARIANT, VARIANT, VARIANT*) override;
    HRESULT refillRefPathAttributes() override;
    HRESULT addDependent() override;
    HRESULT removeDependent() override;
    HRESULT isDependent(VARIANT_BOOL*) override;
    HRESULT cloneObject(IVxDataObject**) override;
    HRESULT getCurrentOptimisticCount(std::int32_t*) override;
    HRESULT get_toBeRefreshed(VARIANT_BOOL*) override;

private:
    ~VxDataObject() override;

    // Runs a body in the member's frame, with the wrapper's session current.
    template <class Body>
    HRESULT framed(IVxDataObjectMember member, Body&& body)
    {
        return vxFrame(memberUse<IVxDataObject>(member), this, session_, std::forward<Body>(body));
    }
    // The restrictions of the filled attributes; whether only key
    // attributes and whether every key attribute are filled.
    SPtr<NBaSelection> exampleRestriction(bool forContainer, bool& keyOnly, bool& keyComplete);
    // The text of a subsidiary attribute of the example; empty for a class
    // without subsidiary support.
    std::string exampleSubsidiaryText(const char* attributeName);
    // The pooled container of the restrictions, in key order, restricted to
    // the example's subsidiary.
    SPtr<NBwCont> exampleContainer(const SPtr<NBaSelection>& selection);
    IVxDataObject* objectByExampleKey(std::int32_t lock, const std::string& details);
    // Sets the attributes from the arrays; whether the values were the key
    // attributes alone.
    bool fillFromArrays(const VARIANT& dataArray, const VARIANT& nameArray);

    // A new container object on the container of the path's last
    // reference, reached from this object.
    IVxDataContainer* containerByReferencePath(const std::string& path);

    // Step 2 of Release, on the last count of this wrapper.
    void releaseBusinessObject();

    // The attribute of a name, own attributes before ancestors'; index -1
    // and none for an unknown name.
    SPtr<NBwAttrInfo> findAttribute(BSTR name, std::int32_t& index) const;
    // The attribute of a name or 10039 with the name.
    SPtr<NBwAttrInfo> attributeOf(BSTR name, std::int32_t& index) const;
    // 10102 with (attribute, class), reported.
    HRESULT reportBlob(const NBwAttrInfo& attribute) const;
    [[noreturn]] void raiseBlob(const NBwAttrInfo& attribute) const;
    // The current value loaded; a value not marked valid raises 10070.
    SPtr<NBwData> loadedValue(std::int32_t index) const;
    bool isMultiLanguage(const NBwAttrInfo& attribute) const;
    // The value of the before image (the current data without one); none
    // for a multi-language attribute without a text entry.
    SPtr<NBwData> beforeImageValue(const NBwAttrInfo& attribute, std::int32_t index) const;
    // The text entry of the current language for a change: the owner's
    // master checked, the entry made when there is none and put under the
    // current master.
    SPtr<NBwClass> languageEntryForChange(std::int32_t index);
    // Raises the newest status of the wrapper's session core again.
    [[noreturn]] void raiseNewest() const;
    // The status word of an attribute for the session core, the attribute
    // loaded first.
    std::int32_t statusWord(std::int32_t index);

    SPtr<NBwClass> object_;
    std::int32_t count_ = 1;
    VxSession* session_;
    SPtr<NBwClDesc> descriptor_;
};

}  // namespace qyx::server
