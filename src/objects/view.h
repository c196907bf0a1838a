// NBwView: the business object of a view class. It presents one object of
// the view's main class (its main object) together with attributes reached
// from it along reference paths. The view's data shares the value objects
// of the main object's data for the main class's attributes; the view's own
// attributes hold their own values. State, master and lock operations go
// to the main object; the view keeps its own before image, its own pool
// entry and its reference-path attributes.
//
// NBwViews: the session's view service (NBwViewLink).
#pragma once

#include <cstdint>
#include <string>

#include "objects/bw_class.h"
#include "objects/object_services.h"

class NBwView : public NBwClass {
    QYX_DECLARE_RUNTIME_CLASS(NBwView)
public:
    // The prototype of the class pool.
    NBwView();
    // A view of the descriptor over the data record (a new record without
    // one), no main object yet.
    NBwView(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data);
    NBwView(const NBwView& other);
    // Leaves the main object's dependents.
    ~NBwView() override;

    // ---- State, forwarded to the main object ----
    std::int32_t isModified() const override;
    void setModified() override;
    void clearModified() override;
    std::int32_t isReplacement() const override;
    void setReplacement() override;
    void clearReplacement() override;
    std::int32_t isPersistent() const override;
    void setPersistent() override;
    std::int32_t isDeleted() const override;
    void clearPersistent() override;
    void deleteObject() override;
    // The main object's undelete with the master check.
    void clearDeleted() override;
    void setInserted() override;
    void clearInserted() override;
    std::int32_t isInserted() const override;
    void setInContainer() override;
    void clearInContainer() override;
    std::int32_t isInContainer() const override;
    void setDependent() override;
    void clearDependent() override;
    std::int32_t isDependent() const override;
    std::int32_t isPersistentOrInserted() const override;
    std::int32_t isContainer() const override;

    // With data: a view read from that row (setData). Without: a new view
    // over a new object of the main class.
    SPtr<NBwClass> createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const override;
    // Every value of the view's data becomes changed once.
    void commitValueStates() override;

    // ---- Locks, forwarded: one lock record per main key ----
    std::uint32_t lock(std::int32_t doLock, const std::string& details) override;
    std::uint32_t unlock() override;
    std::int32_t isLocked() override;
    std::int32_t isLockedByOther() override;
    std::int32_t isEmbeddedLockedByOther(std::int32_t action) override;

    // A main attribute's before value is kept by the main object; an own
    // attribute's by the view's before image (made, sharing the values, on
    // the first change of a persistent main object under a master).
    void saveBeforeImage(std::int32_t index) override;
    // The view's before image, then the main object's.
    void dropBeforeImage() override;
    // Follows the reference paths of the own attributes: the first time, and
    // again when forced (reading the objects reached again).
    void refillRefPathAttributes(std::int32_t force) override;
    std::int32_t adoptLatestDbVersion() override;
    void dropLatestDbVersion() override;
    std::int32_t optimisticCheck() override;
    std::int32_t fillWithNextFreeKey() override;
    // A main object that is not loaded is loaded, then the view's own row
    // is read (that result). Otherwise 1, after refreshing a stale
    // multilingual attribute of the index.
    std::int32_t ensureLoaded(std::int32_t index) override;
    // The view's own pool entry: 1 when it was pooled and left, else 0.
    std::int32_t removeFromPool() override;
    // The view's before image with the main object's before values of the
    // main attributes; the current data without a before image.
    SPtr<NBwClassData> getBeforeImageData() const override;
    std::int32_t holdsLock() const override;
    void setHoldsLock(std::int32_t flag) override;
    // The view's row was read: the main object of its key is taken from the
    // pool (its values win when it is loaded) or made and pooled; 10037
    // when the pool holds the key for another class.
    void setData(const SPtr<NBwClassData>& data) override;

    // ---- Masters, forwarded ----
    void setMaster() override;
    void clearMaster(std::int32_t forced) override;
    std::int32_t getMaster() const override;
    void checkMaster() override;

    // A new view of the class over a copy of the data (values cloned) and a
    // new main object sharing them.
    SPtr<NBwClass> cloneObject() override;

    // ---- Steps of the operations above ----
    // The main object takes a new record of its class whose values are the
    // view data's (shared), pointed at the main class's attributes.
    void pushToMain(NBwClass& main, NBwClassData& viewData);
    // The view data's main attributes take the main data's value objects,
    // its own attributes the row's; every reference slot is emptied.
    void fillFromMain(NBwClassData& viewData, NBwClassData& mainData, NBwClassData& rowData);
    // The data becomes current, the key is made from it and the main object
    // takes its values.
    void setViewData(const SPtr<NBwClassData>& data);
    // The value the reference-path text leads to (none when no object or no
    // class matches); reload reads the objects on the way again.
    void resolveRefPath(SPtr<NBwData>& out, const std::string& pathText, std::int32_t reload);

    const SPtr<NBwClass>& getMainObject() const noexcept { return mainObject; }
    std::int32_t getRefPathsFilled() const noexcept { return refPathsFilled; }

private:
    // The main class: the view class's parent.
    SPtr<NBwClDesc> getMainDesc() const;
    // The number of the main class's attributes (the first of the view's).
    std::int32_t getMainAttrCount() const;
    // The object the forwarded operations act on: the main object, or the
    // view itself while it has none (the prototype).
    NBwClass& target() const;
    void setMainObject(const SPtr<NBwClass>& main);

    SPtr<NBwClass> mainObject;
    std::int32_t refPathsFilled = 0;
};

// The view service of the session: the main class of a view class is its
// parent, the main object of a view is the view's.
class NBwViews : public NBwViewLink {
public:
    NBwClDesc* getMainClass(NBwClDesc& descriptor) override;
    SPtr<NBwClass> getMainObject(NBwClass& view) override;

    // The service every session starts with.
    static NBwViews& instance();
};
