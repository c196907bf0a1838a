// The business-object base BmBase, which every business class of an
// application holds as its myBmBase, and its holder BmBaseReference. A base
// wraps at most one data object, one container and one filter of the
// object server, hangs in the tree under the application object or a
// parent base, and follows its parent through a reference of the parent's
// class, resolved at once, lazily or at idle time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

class BmBaseReferenceClass;

// The modes getmode answers.
inline constexpr std::int32_t filterMode = 1;
inline constexpr std::int32_t normalMode = 2;
inline constexpr std::int32_t editMode = 4;
inline constexpr std::int32_t newMode = 8;
inline constexpr std::int32_t insertedMode = 16;
inline constexpr std::int32_t emptyMode = 32;
inline constexpr std::int32_t transactionMode = 64;
inline constexpr std::int32_t deletedMode = 128;
inline constexpr std::int32_t wrongMode = 256;
inline constexpr std::int32_t errorMode = 512;

class BmBaseClass final : public DualObject<BmBaseClass, BmBase> {
public:
    // A new base: counted in bmBaseCount, numbered by the application
    // object's ObjectCount.
    static ObjectRef<BmBaseClass> construct();
    ~BmBaseClass() override;

    HRESULT get_myName(BSTR*) override;
    HRESULT put_myName(BSTR) override;
    HRESULT get_myNodeServers(VARIANT*) override;
    HRESULT put_myNodeServers(VARIANT) override;
    HRESULT putref_myNodeServers(VARIANT) override;
    HRESULT get_myBmObject(IDispatch**) override;
    HRESULT put_myBmObject(IDispatch*) override;
    HRESULT putref_myBmObject(IDispatch*) override;
    HRESULT get_hasInheritance(VARIANT_BOOL*) override;
    HRESULT put_hasInheritance(VARIANT_BOOL) override;
    HRESULT get_hasVBReference(VARIANT_BOOL*) override;
    HRESULT put_hasVBReference(VARIANT_BOOL) override;
    HRESULT get_hasObjectAttachedNotification(std::int16_t*) override;
    HRESULT put_hasObjectAttachedNotification(std::int16_t) override;
    HRESULT get_hasContainerAttachedNotification(VARIANT_BOOL*) override;
    HRESULT put_hasContainerAttachedNotification(VARIANT_BOOL) override;
    HRESULT get_hasHandleReferenceError(VARIANT_BOOL*) override;
    HRESULT put_hasHandleReferenceError(VARIANT_BOOL) override;
    HRESULT get_hasHandleObjectRemovedError(VARIANT_BOOL*) override;
    HRESULT put_hasHandleObjectRemovedError(VARIANT_BOOL) override;
    HRESULT get_myRegisteredEvents(std::int16_t*) override;
    HRESULT put_myRegisteredEvents(std::int16_t) override;
    HRESULT get_hasTransactionSet(VARIANT_BOOL*) override;
    HRESULT put_hasTransactionSet(VARIANT_BOOL) override;
    HRESULT get_myTransactionSet(Collection**) override;
    HRESULT put_myTransactionSet(Collection*) override;
    HRESULT putref_myTransactionSet(Collection*) override;
    HRESULT get_myClassName(BSTR*) override;
    HRESULT put_myClassName(BSTR) override;
    HRESULT get_myBdDataFilter(IDispatch**) override;
    HRESULT put_myBdDataFilter(IDispatch*) override;
    HRESULT putref_myBdDataFilter(IDispatch*) override;
    HRESULT get_myBdDataContainer(IDispatch**) override;
    HRESULT put_myBdDataContainer(IDispatch*) override;
    HRESULT putref_myBdDataContainer(IDispatch*) override;
    HRESULT get_myBdDataObject(IDispatch**) override;
    HRESULT put_myBdDataObject(IDispatch*) override;
    HRESULT putref_myBdDataObject(IDispatch*) override;
    HRESULT get_isBeingLazy(VARIANT_BOOL*) override;
    HRESULT put_isBeingLazy(VARIANT_BOOL) override;
    HRESULT get_skipReference(VARIANT_BOOL*) override;
    HRESULT put_skipReference(VARIANT_BOOL) override;
    HRESULT get_myForms(ObjectQueue**) override;
    HRESULT put_myForms(ObjectQueue*) override;
    HRESULT putref_myForms(ObjectQueue*) override;
    HRESULT get_myFormBases(ObjectQueue**) override;
    HRESULT put_myFormBases(ObjectQueue*) override;
    HRESULT putref_myFormBases(ObjectQueue*) override;
    HRESULT get_myMethods(ObjectDictionary**) override;
    HRESULT put_myMethods(ObjectDictionary*) override;
    HRESULT putref_myMethods(ObjectDictionary*) override;
    HRESULT get_registerCount(std::int16_t*) override;
    HRESULT put_registerCount(std::int16_t) override;
    HRESULT get_myChildren(Collection**) override;
    HRESULT put_myChildren(Collection*) override;
    HRESULT putref_myChildren(Collection*) override;
    HRESULT get_theParent(IDispatch**) override;
    HRESULT put_theParent(IDispatch*) override;
    HRESULT putref_theParent(IDispatch*) override;
    HRESULT get_myReference(IDispatch**) override;
    HRESULT put_myReference(IDispatch*) override;
    HRESULT putref_myReference(IDispatch*) override;
    HRESULT get_myReferenceCardinality(std::int32_t*) override;
    HRESULT put_myReferenceCardinality(std::int32_t) override;
    HRESULT get_myTransactionList(Collection**) override;
    HRESULT put_myTransactionList(Collection*) override;
    HRESULT putref_myTransactionList(Collection*) override;
    HRESULT get_myMasterId(IDispatch**) override;
    HRESULT put_myMasterId(IDispatch*) override;
    HRESULT putref_myMasterId(IDispatch*) override;
    HRESULT get_objectId(BSTR*) override;
    HRESULT put_objectId(BSTR) override;
    HRESULT get_myObjectNr(std::int32_t*) override;
    HRESULT put_myObjectNr(std::int32_t) override;
    HRESULT init(IDispatch**, IDispatch**, VARIANT, VARIANT_BOOL*) override;
    HRESULT cleanup(VARIANT_BOOL*) override;
    HRESULT Id(BSTR*) override;
    HRESULT className(BSTR*) override;
    HRESULT clusterName(BSTR*) override;
    HRESULT getDescriptor(IDispatch**) override;
    HRESULT isKeyAttribute(BSTR*, VARIANT_BOOL*) override;
    HRESULT hasCurrentObject(VARIANT_BOOL*) override;
    HRESULT hasContainer(VARIANT_BOOL*) override;
    HRESULT getmode(std::int32_t*) override;
    HRESULT traceText(BSTR*) override;
    HRESULT myParent(IDispatch**) override;
    HRESULT theBaseReference(IDispatch**) override;
    HRESULT addChild(IDispatch**, BSTR*, VARIANT_BOOL*) override;
    HRESULT subChild(IDispatch**) override;
    HRESULT dropChildren(VARIANT_BOOL*) override;
    HRESULT notifyLazy(std::int16_t*) override;
    HRESULT setLazy(VARIANT*) override;
    HRESULT resetLazy(VARIANT*) override;
    HRESULT checkReference() override;
    HRESULT resolveReference() override;
    HRESULT handleGetObjectError(std::int32_t*, IDispatch**) override;
    HRESULT handleGetContainerError(std::int32_t*, IDispatch**) override;
    HRESULT onIdle(BSTR*) override;
    HRESULT doesReferenceExist(BSTR*, VARIANT*, VARIANT_BOOL*) override;
    HRESULT initNodeServer(BSTR*) override;
    HRESULT addNodeServer(VARIANT) override;
    HRESULT defineNodeByName(BSTR*, BSTR*, BSTR*, VARIANT) override;
    HRESULT defineNodeByRef(BSTR*, BSTR*, BSTR*, VARIANT, VARIANT) override;
    HRESULT getNode(BSTR*, IDispatch**) override;
    HRESULT newNode(IDispatch**, IDispatch**) override;
    HRESULT getNodeByName(BSTR*, VARIANT, IDispatch**) override;
    HRESULT getNodeByRef(BSTR*, VARIANT, VARIANT, IDispatch**) override;
    HRESULT preRecurse(BSTR*, VARIANT*, std::int16_t*) override;
    HRESULT postRecurse(BSTR*, VARIANT*, std::int16_t*) override;
    HRESULT setPosition(std::int32_t*, VARIANT*, VARIANT, VARIANT_BOOL*) override;
    HRESULT firstObject(VARIANT_BOOL*) override;
    HRESULT nextObject(VARIANT_BOOL*) override;
    HRESULT previousObject(VARIANT_BOOL*) override;
    HRESULT getIndex(VARIANT, std::int32_t*) override;
    HRESULT setDefaultPosition(VARIANT_BOOL*) override;
    HRESULT setPositionByAttribute(BSTR*, VARIANT, VARIANT_BOOL*) override;
    HRESULT getDebugInfo(VARIANT*, BSTR*, std::int16_t*) override;
    HRESULT getDebugValues(std::int16_t*, VARIANT*) override;
    HRESULT attachDataObject(IDispatch**, VARIANT_BOOL*) override;
    HRESULT attachContainer(IDispatch**) override;
    HRESULT objectAttached() override;
    HRESULT containerAttached() override;
    HRESULT dropObject(VARIANT, VARIANT_BOOL*) override;
    HRESULT dropContainer(VARIANT_BOOL*) override;
    HRESULT drop(VARIANT, VARIANT_BOOL*) override;
    HRESULT refresh() override;
    HRESULT refreshAllReferences() override;
    HRESULT refreshAttributeReferences(BSTR*, VARIANT) override;
    HRESULT refillObject() override;
    HRESULT setParentAttributes(VARIANT_BOOL*) override;
    HRESULT updateReferencedAttributes() override;
    HRESULT isSetAttributeAllowed(VARIANT_BOOL*) override;
    HRESULT setBmAttribute(BSTR*, VARIANT, VARIANT) override;
    HRESULT checkAttribute(BSTR*, VARIANT, VARIANT_BOOL*) override;
    HRESULT getNormalizedValue(BSTR*, VARIANT, VARIANT*) override;
    HRESULT willAttributeChange(BSTR*, VARIANT, VARIANT_BOOL*) override;
    HRESULT setAttribute(BSTR*, VARIANT, VARIANT) override;
    HRESULT getBmAttribute(BSTR*, VARIANT*) override;
    HRESULT setAttributeNames(VARIANT) override;
    HRESULT getAttributeIds(VARIANT, VARIANT*) override;
    HRESULT setAttributeArray(VARIANT, VARIANT) override;
    HRESULT getInfoAttributeArray(VARIANT*, VARIANT*, VARIANT*) override;
    HRESULT getAttributeArray(VARIANT, VARIANT*) override;
    HRESULT getAttributeArrayAt(std::int32_t*, VARIANT, VARIANT*, VARIANT*) override;
    HRESULT getAttributeGrid(std::int32_t*, std::int32_t*, VARIANT, VARIANT*, VARIANT, VARIANT*) override;
    HRESULT getColumn(BSTR*, std::int32_t*, std::int32_t*, VARIANT*, VARIANT*) override;
    HRESULT isAttributeChanged(BSTR*, VARIANT_BOOL*) override;
    HRESULT isAttributeNull(BSTR*, VARIANT_BOOL*) override;
    HRESULT isAttributeBeforeImageNull(BSTR*, VARIANT_BOOL*) override;
    HRESULT isAttributePreviousNull(BSTR*, VARIANT_BOOL*) override;
    HRESULT getAttribute(BSTR*, VARIANT*) override;
    HRESULT getFilterAttribute(BSTR*, BSTR*) override;
    HRESULT getAttributeAt(BSTR*, std::int32_t*, VARIANT*, VARIANT*) override;
    HRESULT getAttributePrevious(BSTR*, VARIANT*) override;
    HRESULT getAttributeBeforeImage(BSTR*, VARIANT*) override;
    HRESULT setBmObjectAttribute(IDispatch**, BSTR*, VARIANT, VARIANT) override;
    HRESULT setAttributeStatus(BSTR*, std::int32_t) override;
    HRESULT addAttributeStatus(BSTR*, std::int32_t*) override;
    HRESULT subAttributeStatus(BSTR*, std::int32_t*) override;
    HRESULT getAttributeStatus(BSTR*, std::int32_t*) override;
    HRESULT hasAttributeStatus(BSTR*, std::int32_t, VARIANT_BOOL*) override;
    HRESULT getMethodStatus(BSTR*, std::int32_t*) override;
    HRESULT addMethodStatus(BSTR*, std::int32_t) override;
    HRESULT subMethodStatus(BSTR*, std::int32_t) override;
    HRESULT setValid(BSTR*) override;
    HRESULT setInvalid(BSTR*) override;
    HRESULT isValid(BSTR*, VARIANT_BOOL*) override;
    HRESULT enable(VARIANT) override;
    HRESULT disable(VARIANT) override;
    HRESULT isEnabled(BSTR*, VARIANT_BOOL*) override;
    HRESULT evalProperty(BSTR*, BSTR*, VARIANT, VARIANT*) override;
    HRESULT addObjectProperty(BSTR*, BSTR*) override;
    HRESULT dropObjectProperty(BSTR*) override;
    HRESULT setObjectProperty(BSTR*, VARIANT) override;
    HRESULT getObjectProperty(BSTR*, VARIANT*) override;
    HRESULT addContainerProperty(BSTR*, BSTR*) override;
    HRESULT dropContainerProperty(BSTR*) override;
    HRESULT setContainerProperty(BSTR*, VARIANT) override;
    HRESULT getContainerProperty(BSTR*, VARIANT*) override;
    HRESULT getProperty(BSTR*, BSTR*, VARIANT*) override;
    HRESULT getProperties(BSTR*, VARIANT, VARIANT*) override;
    HRESULT hasProperty(BSTR*, BSTR*, VARIANT_BOOL*) override;
    HRESULT handleRegisteredEvents(std::int16_t*) override;
    HRESULT handleNotifications() override;
    HRESULT notifyAttributeChange(std::int16_t, BSTR*, VARIANT, VARIANT) override;
    HRESULT notifyDirect(std::int16_t, VARIANT, VARIANT, VARIANT) override;
    HRESULT registerNotify(IDispatch**) override;
    HRESULT deRegisterNotify(IDispatch**) override;
    HRESULT formNotify(IDispatch**, BmNotify**, VARIANT_BOOL*) override;
    HRESULT handleAction(IDispatch**, IDispatch**, VARIANT) override;
    HRESULT formEvent(IDispatch**, BSTR*, VARIANT, VARIANT, VARIANT_BOOL*) override;
    HRESULT userNotify(IDispatch**, BmNotify**) override;
    HRESULT doHandleError(IDispatch**, VARIANT_BOOL*) override;
    HRESULT getBlobAttribute(BSTR*, VARIANT_BOOL*, VARIANT*) override;
    HRESULT setBlobAttribute(BSTR*, VARIANT) override;
    HRESULT confirmBlobAttribute(BSTR*) override;
    HRESULT cancelBlobAttribute(BSTR*) override;
    HRESULT getBlobAttributeToFile(BSTR*, BSTR*) override;
    HRESULT setBlobAttributeFromFile(BSTR*, BSTR*) override;
    HRESULT beginTransaction() override;
    HRESULT addToTransaction(IDispatch**) override;
    HRESULT inTransaction(VARIANT_BOOL*) override;
    HRESULT pushTransaction() override;
    HRESULT popTransaction(VARIANT_BOOL*) override;
    HRESULT setMaster(IDispatch**, VARIANT_BOOL*) override;
    HRESULT startTransactionGroup(IDispatch**) override;
    HRESULT stopTransactionGroup(IDispatch**) override;
    HRESULT startSubTransactionGroup(IDispatch**) override;
    HRESULT stopSubTransactionGroup(IDispatch**) override;
    HRESULT clearMaster() override;
    HRESULT get_transactionBehavior(std::int32_t*) override;
    HRESULT put_transactionBehavior(std::int32_t) override;
    HRESULT postCancel() override;
    HRESULT cancel(VARIANT_BOOL*) override;
    HRESULT checkMandatoryFields() override;
    HRESULT preConfirm(VARIANT_BOOL*) override;
    HRESULT postConfirm() override;
    HRESULT noConfirm(VARIANT, VARIANT_BOOL*) override;
    HRESULT confirm(VARIANT_BOOL*) override;
    HRESULT clone(IDispatch**) override;
    HRESULT cloneContainer(IDispatch**) override;
    HRESULT getObjectByAttribute(BSTR*, VARIANT) override;
    HRESULT getObjectByDataArray(VARIANT, VARIANT*, VARIANT*, VARIANT_BOOL*) override;
    HRESULT getObjectById(BSTR*, VARIANT_BOOL*) override;
    HRESULT copyObject(IDispatch**) override;
    HRESULT newObject(VARIANT, VARIANT_BOOL*) override;
    HRESULT insert() override;
    HRESULT getObjectByKey(VARIANT_BOOL*, VARIANT_BOOL*) override;
    HRESULT undelete() override;
    HRESULT isModified(VARIANT_BOOL*) override;
    HRESULT isDeleted(VARIANT_BOOL*) override;
    HRESULT Delete() override;
    HRESULT getObject(IDispatch**) override;
    HRESULT getObjectWithLock(BSTR*, IDispatch**) override;
    HRESULT getContainerfromObject(IDispatch**) override;
    HRESULT isNew(VARIANT_BOOL*) override;
    HRESULT lockObject(BSTR*, std::int32_t*) override;
    HRESULT unlockObject(std::int32_t*) override;
    HRESULT isLocked(VARIANT_BOOL*) override;
    HRESULT fillWithNextFreeKey() override;
    HRESULT hasAccess(VARIANT*, VARIANT_BOOL*) override;
    HRESULT checkAccess(VARIANT, IDispatch**) override;
    HRESULT actionCall(BSTR*) override;
    HRESULT doCancel() override;
    HRESULT doConfirm() override;
    HRESULT doNewObject(VARIANT) override;
    HRESULT doEditObject() override;
    HRESULT doDelete() override;
    HRESULT doDropObject() override;
    HRESULT get_errorCount(std::int32_t*) override;
    HRESULT put_errorCount(std::int32_t*) override;
    HRESULT clearError() override;
    HRESULT addError(BSTR*, std::int32_t*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, std::int32_t*) override;
    HRESULT reportInformation(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) override;
    HRESULT reportWarning(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) override;
    HRESULT reportError(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) override;
    HRESULT containerDelete() override;
    HRESULT isContainerModified(VARIANT_BOOL*) override;
    HRESULT fill(VARIANT, VARIANT, VARIANT) override;
    HRESULT doSelect(BSTR*) override;
    HRESULT isContainerEmpty(VARIANT_BOOL*) override;
    HRESULT insertAt(std::int32_t*, VARIANT) override;
    HRESULT removeAt(std::int32_t*) override;
    HRESULT getChunkSize(std::int32_t*) override;
    HRESULT setChunkSize(std::int32_t*) override;
    HRESULT setReflectInserts(VARIANT_BOOL*) override;
    HRESULT getIndexOf(IDispatch**, VARIANT, VARIANT, std::int32_t*) override;
    HRESULT getOrderBy(IDispatch**) override;
    HRESULT getSelection(IDispatch**) override;
    HRESULT refill() override;
    HRESULT setSubsidiary(BSTR*) override;
    HRESULT getSize(std::int32_t*, std::int32_t*, std::int32_t*) override;
    HRESULT getCalculatedSize(std::int32_t*) override;
    HRESULT getAvg(BSTR*, VARIANT*) override;
    HRESULT getMax(BSTR*, VARIANT*) override;
    HRESULT getMin(BSTR*, VARIANT*) override;
    HRESULT getSum(BSTR*, VARIANT*) override;
    HRESULT getCount(BSTR*, std::int32_t*) override;
    HRESULT storeQuery(BSTR*) override;
    HRESULT storeContentIds(BSTR*) override;
    HRESULT retrieveContainerByContentIds(BSTR*) override;
    HRESULT retrieveContainerByQuery(BSTR*) override;
    HRESULT deleteQuery(BSTR*) override;
    HRESULT addFilterRelation(BSTR*, BSTR*, VARIANT, VARIANT_BOOL*, std::int32_t*, std::int32_t*) override;
    HRESULT setFilterMode(VARIANT_BOOL*, VARIANT, VARIANT) override;
    HRESULT createFilter(VARIANT) override;
    HRESULT addToFilter(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) override;
    HRESULT countFilterResult(std::int32_t*) override;
    HRESULT doesFilterResultExist(VARIANT_BOOL*) override;
    HRESULT getFilterObject() override;
    HRESULT setFilterChunkSize(std::int32_t*) override;
    HRESULT getFilterResult() override;
    HRESULT checkForFilter(VARIANT_BOOL*) override;
    HRESULT buildFilterTree(VARIANT*, std::int16_t*) override;
    HRESULT getFilterTreeResult() override;
    HRESULT clearFilter() override;
    HRESULT addOrderingAttribute(BSTR*, VARIANT_BOOL*) override;
    HRESULT clearOrdering() override;
    HRESULT addRestrictionToReference(BSTR*, BSTR*, BSTR*) override;
    HRESULT clearRestrictionToReference() override;
    HRESULT getSortAndSelectResult(VARIANT*, VARIANT) override;

    // ---- The members as the layer's own code calls them ----
    bool hasObject() const noexcept { return static_cast<bool>(myBdDataObject_); }
    bool lazy() const noexcept { return isBeingLazy_; }
    std::int32_t cardinality() const noexcept { return myReferenceCardinality_; }
    const std::string& id() const noexcept { return objectId_; }
    std::string traceSuffix() const { return " " + objectId_; }
    IDispatch* self() noexcept { return static_cast<BmBase*>(this); }

private:
    BmBaseClass() = default;

    template <class Body>
    HRESULT trapped(BmBaseMember member, Body&& body) noexcept
    {
        return trappedAs(memberUse(member).traceName, static_cast<Body&&>(body));
    }
    // The trap of a private procedure, traced under its name.
    template <class Body>
    HRESULT trappedAs(const char* traceName, Body&& body) noexcept;
    template <class Body>
    HRESULT untrapped(Body&& body) noexcept;
    // A token (a transaction or sub-transaction group) that the running
    // member keeps until it returns: released after its error trap read
    // the session's error, as the member's own variables would be.
    void holdUntilReturn(ObjectRef<IDispatch> token) { heldTokens_.push_back(std::move(token)); }
    // checkMaster(True), held until the member returns: the transaction
    // guard of a change.
    void guardTransaction() { holdUntilReturn(checkMaster(true)); }
    // Releases, when a member returns, the tokens it took.
    class HeldTokens {
    public:
        explicit HeldTokens(BmBaseClass& base) noexcept : base_(base), mark_(base.heldTokens_.size()) {}
        HeldTokens(const HeldTokens&) = delete;
        HeldTokens& operator=(const HeldTokens&) = delete;
        ~HeldTokens()
        {
            // Taken out before it goes: a release may call back into the base.
            auto& held = base_.heldTokens_;
            while (held.size() > mark_) {
                const ObjectRef<IDispatch> last = std::move(held.back());
                held.pop_back();
            }
        }

    private:
        BmBaseClass& base_;
        std::size_t mark_;
    };
    // The error path of a base: the trace line (while tracing), addError
    // with the business object, and the number to raise.
    std::int32_t failed(const char* traceName, std::int32_t number);
    std::int32_t fileError(std::string prefix, std::int32_t number, const VARIANT& arg1 = missingArgument(),
                           const VARIANT& arg2 = missingArgument(), const VARIANT& arg3 = missingArgument(),
                           const VARIANT& arg4 = missingArgument(), const VARIANT& arg5 = missingArgument());
    static const VARIANT& missingArgument();
    // A trace line of the base (while tracing), ended by traceText.
    void traceLine(std::int16_t type, const std::string& text) const;

    // The parent and the children, as bases of this module.
    BmBaseClass* parentBase() const;
    std::int32_t childCount() const;
    ObjectRef<BmBaseClass> child(std::int32_t index) const;
    void rebuildChildReferences();
    VariantValue childReferenceArray() const;

    // Member bodies shared by several members.
    ObjectRef<IDispatch> getChild(const std::string& name);
    void resolveObject();
    void resolveContainer();
    void resolutionFailed(std::int32_t number, char kind, bool& goOn, ObjectRef<IDispatch>& replacement);
    void reportReferenceError(std::int32_t& errNo, char kind);
    ObjectRef<IDispatch> descriptor();
    std::string currentClassName();
    std::int32_t outsideReferences();
    std::int32_t sessionRefCount(IDispatch* object);
    void setLazyBody(bool transitive);
    void resetLazyBody(bool transitive);
    void notify(std::int16_t eventType);
    bool dropObjectBody(bool dropChildren);
    bool dropChildrenBody();
    void dropContainerBody();
    void attachContainerBody(IDispatch* container);
    void attachDataObjectBody(IDispatch* object, bool updateParent);
    void refreshAllReferencesBody();
    void setParentAttributesBody();
    void setParentByReference();
    void updateReferencedAttributesBody();
    void addToTransactionSet(IDispatch* dataObject, const std::string& key);
    void dropMethodStatuses();
    void queueLazy();
    std::int32_t storedTransactionBehavior();

    // Public variables.
    std::string myName_;
    VariantValue myNodeServers_;
    ObjectRef<IDispatch> myBmObject_;
    bool hasInheritance_ = false;
    bool hasVBReference_ = false;
    std::int16_t hasObjectAttachedNotification_ = 0;
    bool hasContainerAttachedNotification_ = false;
    bool hasHandleReferenceError_ = false;
    bool hasHandleObjectRemovedError_ = false;
    std::int16_t myRegisteredEvents_ = 0;
    bool hasTransactionSet_ = false;
    ObjectRef<Collection> myTransactionSet_;
    std::string myClassName_;
    ObjectRef<IDispatch> myBdDataFilter_;
    ObjectRef<IDispatch> myBdDataContainer_;
    ObjectRef<IDispatch> myBdDataObject_;
    bool isBeingLazy_ = false;
    bool skipReference_ = false;
    ObjectRef<ObjectQueue> myForms_;
    ObjectRef<ObjectQueue> myFormBases_;
    ObjectRef<ObjectDictionary> myMethods_;
    std::int16_t registerCount_ = 0;
    ObjectRef<Collection> myChildren_;
    ObjectRef<IDispatch> theParent_;
    ObjectRef<IDispatch> myReference_;
    std::int32_t myReferenceCardinality_ = 0;
    ObjectRef<Collection> myTransactionList_;
    ObjectRef<IDispatch> myMasterId_;
    std::string objectId_;
    std::int32_t myObjectNr_ = 0;

    // Private fields.
    ObjectRef<BmBaseReferenceClass> myBaseReference_;
    bool inFilterMode_ = false;
    std::int32_t myErrorCount_ = 0;
    ObjectRef<IDispatch> myDescriptor_;
    ObjectRef<IDispatch> myClassDescriptor_;
    std::string myCurrentClassName_;
    VariantValue myAttributeIds_;
    std::int32_t myTransactionBehavior_ = 0;
    bool transitiveChange_ = false;
    bool defaultPositionPending_ = false;
    std::int32_t myPosition_ = 0;
    std::int16_t hasNewObject_ = 0;
    bool currentDeleted_ = false;
    bool isRegistered_ = false;
    std::int32_t myMode_ = emptyMode;
    std::int16_t myNotifiedMode_ = emptyMode;
    std::int16_t myNotifications_ = 0;
    ObjectRef<ObjectDictionary> myAttributeNotifications_;
    std::int32_t myFilterChunkSize_ = -1;
    std::int32_t myChunkSize_ = 0;
    // Element i (1 to the number of children) is myReference of child i;
    // element 0 stays empty. Empty as a whole after cleanup.
    std::vector<ObjectRef<IDispatch>> myChildReferences_{ObjectRef<IDispatch>()};
    std::vector<ObjectRef<IDispatch>> heldTokens_;
    ObjectRef<IDispatch> mySelection_;
    ObjectRef<IDispatch> myOrderBy_;
    std::int16_t myTransactionCount_ = 0;
    std::string myFilterClassName_;

    // ---- Containers, positions, ordering and filters ----
    // Raises `number` with objectId through the error path, outside the
    // member's trap: the member's error line, the error stack, the raise.
    [[noreturn]] void raiseFromMember(const char* member, std::int32_t number);
    // The container check: without a container the assertion and 11010.
    void requireContainer(const char* member);
    // A container from a container reference must not be replaced: 11006.
    void guardContainerReference(const char* member, const std::string& assertion);
    // The parent's pending reference is resolved; a pending container goes.
    void resolveParentFirst();
    // Attaches a container made by a replacing member and traces its Count.
    void finishReplacing(IDispatch* container, const std::string& traceName);
    // The parent follows the attached container's current object.
    void followParent();
    // New, empty query objects of the base's class.
    ObjectRef<IDispatch> newOrderBy();
    ObjectRef<IDispatch> newSelection();
    // Runs `store` while a sub-transaction group files its rows on their own.
    template <class Store>
    void underSubMaster(Store&& store);
    void createFilterBody(const VARIANT& className);
    // A filter made for one call is dropped again after it.
    template <class Use>
    void withFilter(Use&& use);
    void putFilterChunkSize();
    bool setPositionBody(std::int32_t index, VARIANT* realIndex, const VARIANT& base);
    std::int32_t knownSize();
    std::int32_t indexOfCurrent(const VARIANT& forceResolve);
    bool inFilterModeNow();
    // A property put by reference (the very object, not a copy).
    static void putReferenceOf(IDispatch* object, const char* member, IDispatch* value);

    // ---- Transaction masters and the error count ----
    void setMasterBody(IDispatch** theMaster, bool& result);
    // A late-bound setMaster of the business object with the master by
    // reference; what it hands back becomes myMasterId.
    void joinThrough(IDispatch* businessObject, IDispatch* master);
    // Whether myMasterId is this base.
    bool isOwnMaster() const noexcept;

    // ---- Attribute and method statuses, notifications and form events ----
    // The record of the name in myMethods, made (with myMethods) when
    // missing; without making anything, the record or Nothing.
    ObjectRef<BmMethod> getMethodObject(const std::string& name);
    ObjectRef<BmMethod> methodRecord(const std::string& name);
    // The object check of a status member: its assertion (while asserting)
    // and 11004 through the error path.
    void requireObject(const char* traceName);
    // The attribute's status word, as the data object evaluates it.
    std::int32_t statusWord(const std::string& name);
    // notifyAttributeChange while a form is registered.
    void announce(std::int16_t eventType, const std::string& name, const VARIANT& value, const VARIANT& status);
    void changeMethodStatus(const std::string& name, std::int32_t bits, bool set);
    void changeValidity(const std::string& name, bool valid);
    void changeEnabling(const VARIANT& name, bool enable);
    // Moves the master's error count by delta.
    void countError(std::int32_t delta);
    void handleNotificationsBody();
    void registerForm(IDispatch* form);
    void deRegisterForm(IDispatch* form);

    // ---- Transaction groups and attribute writes ----
    // Makes this base's master the session's active master unless a group
    // pins another; the group token, which the caller holds until it
    // returns. With `check`, a base outside every transaction raises 11002
    // and one of another master than the pinned one 11003.
    ObjectRef<IDispatch> checkMaster(bool check);
    // Files an error the base raises itself with its arguments (trace line,
    // addError) and throws it as filed.
    [[noreturn]] void raiseFiled(const char* traceName, std::int32_t number, const VARIANT& arg1 = missingArgument(),
                                 const VARIANT& arg2 = missingArgument(), const VARIANT& arg3 = missingArgument());
    // The current-object check: an assertion while asserting, then 11004.
    void requireObject(const char* assertion, const char* traceName);
    // addAttributeStatus (adding) and subAttributeStatus.
    void changeAttributeStatus(BSTR* attributeName, std::int32_t* attributeStatus, bool adding);

    // ---- Attribute access, object life, confirm and cancel ----
    // The current-object check: without a data object, the assertion
    // (while asserting) and 11004 with objectId, traced and filed here.
    void requireCurrentObject(const char* traceName, const std::string& assertion);
    // The container check: 11010 with objectId, traced and filed here.
    void requireContainerOf(const char* traceName);
    // The data object's member with the attribute's name.
    VariantValue objectAnswer(const char* member, BSTR* attributeName);
    // The data object's willAttributeChange, and whether only the written
    // form changes.
    bool willChange(BSTR* attributeName, const VARIANT& value, bool& representation);
    // A null test of the data object, traced; with hasInheritance an
    // unknown name (or, with anyFailure, any failure) answers True.
    bool nullTest(const char* member, BSTR* attributeName, bool anyFailure);
    // The name array given, or myAttributeIds when it is missing.
    VariantValue namesOrIds(const VARIANT& nameArray) const;
    std::string serverClassName() const;
    // attachDataObject with the object found.
    void attachFound(IDispatch* object, bool updateParent);
    ObjectRef<IDispatch> cloneContainerBody();

    // ---- Node definitions, tree walks and debug information ----
    // The node servers of myNodeServers, index 0 first.
    std::vector<ObjectRef<IDispatch>> nodeServers() const;
    void putNodeServerInFront(IDispatch* server);
    // Element 0 of myNodeServers; 13 when there is none.
    ObjectRef<IDispatch> newestNodeServer() const;
    void defineNode(IDispatch* definition, const std::string& nodeName);
    // The assertion, the trace line and error 11007 (objectId, name) filed
    // and raised.
    [[noreturn]] void nodeNotFound(const char* traceName, const std::string& assertion, const std::string& name);
    // Instantiates the definition after its missing ancestors; `chain`
    // holds the definitions waiting for their parents.
    void findNode(IDispatch* server, IDispatch* definition, std::vector<IDispatch*>& chain);
    // The session's callBack of the business object's walk method.
    std::int16_t walkMethod(const std::string& method, VARIANT* parameter);
    // The reference check of getDebugInfo (asserts).
    void checkShownReference();
    // The mode getmode would answer, computed without resolving and
    // without changing a field.
    std::int32_t modeAsShown() const;

    // ---- Properties, BLOB attributes and actions ----
    // A text argument as a VARIANT (empty for null).
    static VariantValue textArgumentValue(BSTR* text);
    // The check of a member that needs a current data object: a lazy
    // reference is resolved first (when `resolve`); without an object the
    // assertion traceName + assertion (while asserting), the error line
    // and 11004 with objectId through the error path.
    void needObjectFor(const char* traceName, const char* assertion, bool resolve = true);
    // The same for the container: resolved first, then 11010.
    void needContainerFor(const char* traceName);
    // The current data object; 91 without one.
    IDispatch* dataObjectOrNotSet() const;
    // Whether the action's method status allows it.
    bool allows(const std::string& action);
    // checkAccess: Nothing while a guard lives, else a new guard; 11016
    // through the error path when the action is refused.
    ObjectRef<IDispatch> accessFor(const VARIANT& action);
    static std::string describeAction(const VARIANT& action);
};

class BmBaseReferenceClass final : public DualObject<BmBaseReferenceClass, BmBaseReference> {
public:
    HRESULT get_aBmBase(IDispatch** value) override;
    HRESULT put_aBmBase(IDispatch* value) override;
    HRESULT putref_aBmBase(IDispatch* value) override;

    ObjectRef<IDispatch> aBmBase;
};

}  // namespace qyx::bizlayer
