/*
 * Joins a view to its main object so that the two act as one business object: the leading
 * attributes are the same value objects in both records, and the view's own attributes follow
 * behind them. A row enters through setData, which finds the main object in the session's pool or
 * makes it there, shares the values and then links the two. The view holds a counted reference to
 * its main object, which in turn lists its views by bare pointer to reach their containers. Once
 * linked, state flags, locks and the master are those of the main object; before that the base
 * class answers. Attributes with a reference path are filled separately, by following the path to
 * another object.
 */
#include "objects/view.h"

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/string_list.h"
#include "foundation/trace.h"
#include "objects/container_pool.h"
#include "objects/object_pool.h"
#include "objects/session.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwView, NBwClass, 0xFFFF)

// ---- The views of a business object ----

void NBwClass::addDependentObject(NBwClass* view)
{
    // setMainObject calls this even when the main object stays the same, so a view already listed
    // must not be entered twice.
    for (NBwClass* each : dependentObjects) {
        if (each == view) return;
    }
    dependentObjects.push_back(view);
}

void NBwClass::removeDependentObject(NBwClass* view)
{
    for (auto it = dependentObjects.rbegin(); it != dependentObjects.rend(); ++it) {
        if (*it == view) {
            // A reverse iterator's base lies one element further on, hence the step before the
            // conversion: with views A, B, C and the iterator at B, its own base is C and that of
            // the next one is B.
            dependentObjects.erase(std::next(it).base());
            return;
        }
    }
}

// Runs from the view added last to the one added first and returns the result of the last run; -1
// means that there were no views.
std::int32_t NBwClass::forEachDependent(const std::function<std::int32_t(NBwClass&)>& operation)
{
    std::int32_t result = -1;
    // The operation may make a view leave the list.
    const std::vector<NBwClass*> views = dependentObjects;
    for (auto view = views.rbegin(); view != views.rend(); ++view) result = operation(**view);
    return result;
}

void NBwClass::notifyDependentContainers(std::int32_t alsoWindow, std::int32_t keepPlace)
{
    NBaSession* core = getCoreSession();
    if (core == nullptr) return;
    forEachDependent([&](NBwClass& view) {
        NBwCPool& containers = core->getContainerPool();
        containers.dropObject(view, alsoWindow, keepPlace);
        // The rows of a container of a view combination Main|View are views
        // of the class View: its containers are pooled under the
        // combination.
        const SPtr<NBwClDesc>& desc = view.getClassDesc();
        // True for a plain view class, not for a combination. A view class View below the class
        // Main is looked up as "Main|View", and the object is dropped from those containers too.
        if (desc->getViewMainDesc() == desc.get() && desc->getParent()) {
            const SPtr<NBwClDesc> combined =
                core->getClassPool().getClassDescriptor(desc->getParent()->getName() + "|" + desc->getName());
            containers.dropObject(view, alsoWindow, keepPlace, *combined);
        }
        return 0;
    });
}

// ---- NBwView: construction ----

NBwView::NBwView() = default;

NBwView::NBwView(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) : NBwClass(descriptor, data) {}

NBwView::NBwView(const NBwView& other) : NBwClass(other) {}

NBwView::~NBwView()
{
    // The main object's list does not own its views, so a view has to leave it before it is gone.
    if (mainObject) mainObject->removeDependentObject(this);
}

SPtr<NBwClDesc> NBwView::getMainDesc() const { return classDesc->getParent(); }

// The border between the two kinds of attributes: with a count of 5, indexes 0 to 4 belong to the
// main object and those from 5 on to the view alone.
std::int32_t NBwView::getMainAttrCount() const { return getMainDesc()->getAttrCount(); }

NBwClass& NBwView::target() const
{
    if (mainObject) return *mainObject;
    return const_cast<NBwView&>(*this);
}

// The view leaves the old main object's list while the reference still keeps that object alive. A
// null main object only unlinks.
void NBwView::setMainObject(const SPtr<NBwClass>& main)
{
    if (mainObject.get() != main.get()) {
        if (mainObject) mainObject->removeDependentObject(this);
        mainObject = main;
    }
    if (mainObject) mainObject->addDependentObject(this);
}

// With data the view goes through setData and may end up at a main object already pooled. Without
// data it gets a fresh main object that shares its initial values and is not entered in the pool
// here.
SPtr<NBwClass> NBwView::createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const
{
    SPtr<NBwView> view(new NBwView(descriptor, data));
    if (data) {
        view->setData(data);
    } else {
        SPtr<NBwClass> main;
        view->getMainDesc()->createInstance(main);
        view->pushToMain(*main, *view->getClassData());
        view->setMainObject(main);
    }
    return SPtr<NBwClass>(view.get());
}

// ---- Sharing the values with the main object ----

void NBwView::pushToMain(NBwClass& main, NBwClassData& viewData)
{
    // Builds a new record for the main object out of the view's own value objects, not copies, so
    // a change made through one is seen through the other. This relies on the main class's
    // attributes having the same indexes in the view.
    const SPtr<NBwClDesc> mainDesc = main.getClassDesc();
    const SPtr<NBwClassData> record = makeData(mainDesc);
    for (std::int32_t index = 0; index < mainDesc->getAttrCount(); ++index) {
        const SPtr<NBwData> value = viewData.getValue(index);
        // The shared value now refers to the main class's attribute description, also when it is
        // reached through the view.
        if (value) value->attribute = mainDesc->getAttrInfo(index);
        record->getValues().setAt(index, value);
    }
    main.setData(record);
}

// The opposite direction to pushToMain: with 3 main attributes and 5 in the view, values 0 to 2
// come from the main object and 3 and 4 from the row.
void NBwView::fillFromMain(NBwClassData& viewData, NBwClassData& mainData, NBwClassData& rowData)
{
    const std::int32_t mainCount = getMainAttrCount();
    NBwDataSPtrArray& values = viewData.getValues();
    for (std::int32_t index = 0; index < values.getSize(); ++index) {
        values.setAt(index, index < mainCount ? mainData.getValue(index) : rowData.getValue(index));
        if (session) session->countStatistic(VxTotalGetAttributes);
    }
    // The values under the references have just been replaced, so the objects cached for them are
    // given up.
    for (std::int32_t index = 0; index < viewData.getRefCount(); ++index) viewData.getRef(index)->cached = nullptr;
}

// Replaces the values without a pool lookup and passes them on to the main object already linked,
// if there is one.
void NBwView::setViewData(const SPtr<NBwClassData>& data)
{
    NBwClass::setData(data);
    if (mainObject) pushToMain(*mainObject, *getClassData());
}

// Takes a row and settles which main object it belongs to. The pool answers 1 when a main object
// has to be made and 0 when it handed one out; other answers raise. Without a session the preset 1
// leads to a new main object that is not pooled.
void NBwView::setData(const SPtr<NBwClassData>& data)
{
    NBaSession* core = getCoreSession();
    const SPtr<NBwClDesc> mainDesc = getMainDesc();
    SPtr<NBwClass> main;
    std::int32_t found = 1;
    std::string mainKey;
    if (core != nullptr) {
        mainKey = NBwOPool::poolKey(*data);
        found = core->getObjectPool().hasObject(mainDesc, main, mainKey);
    }
    if (found == 1) {
        NBwClass::setData(data);
        mainDesc->createInstance(main);
        QYX_TRACE(2, "Create the main object now.");
        pushToMain(*main, *getClassData());
        main->setPersistent();
        main->markLoaded();
        // Entered under the key of the row, so that the next view with this key finds the same
        // main object and shares its values.
        if (core != nullptr) core->getObjectPool().enterReplacing(mainKey, main, SPtr<NBwClass>());
    } else if (found == 0) {
        QYX_TRACE(2, "Main object did exist already...");
        NBwClass::setData(data);
        // A loaded main object wins over the row: its values may hold changes not yet stored, so
        // only the view's own attributes are taken from the row. An unloaded one is filled from
        // the row instead.
        if (main->isDataLoaded()) {
            fillFromMain(*getClassData(), *main->getClassData(), *data);
        } else {
            QYX_TRACE(2, "... but is not valid.");
            pushToMain(*main, *getClassData());
            main->setPersistent();
            main->markLoaded();
        }
        // The key over the values now held.
        NBwClass::setData(getClassData());
    } else {
        raiseError(VxMsgObjectAlreadyInPool, mainKey);
    }
    // Only the view's own attributes are looked at. The disabled state set here is carried over
    // when refillRefPathAttributes replaces the value.
    if (classDesc->getHasRefPath()) {
        for (std::int32_t index = getMainAttrCount(); index < classDesc->getAttrCount(); ++index) {
            if (!classDesc->getAttrInfo(index)->getRefPath().empty()) getClassData()->disable(index);
        }
    }
    // The link changes only after the key was settled and the values were shared, so a raise above
    // leaves the earlier link in place.
    setMainObject(main);
    markLoaded();
}

// ---- Images and loading ----

void NBwView::commitValueStates() { getClassData()->markAllChanged(); }

// Must run before a value changes. The first call makes an image that shares all values with the
// live record, and only the attribute about to change is then cloned into it. No image is begun
// unless the main object is persistent and its master is not -1.
void NBwView::saveBeforeImage(std::int32_t index)
{
    SPtr<NBwClassData>& before = beforeImageSlot();
    if (!before && mainObject && mainObject->isPersistent() != 0 && mainObject->getMaster() != -1) {
        getClassData()->shareValues(before);
        if (session) session->countStatistic(VxTotalChangedObjects);
    }
    if (!before) return;
    // A main attribute is saved in the main object's image, because its value is shared with the
    // main object and its other views.
    if (index < getMainAttrCount()) {
        mainObject->saveBeforeImage(index);
        return;
    }
    NBwDataSPtrArray& values = before->getValues();
    const SPtr<NBwData> current = getClassData()->getValue(index);
    // The same pointer in both records means the old value is not saved yet. On a second change
    // the image already holds its own clone, which must stay as it is.
    if (current && values.getAt(index).get() == current.get()) values.setAt(index, current->clone());
}

void NBwView::dropBeforeImage()
{
    NBwClass::dropBeforeImage();
    if (mainObject) mainObject->dropBeforeImage();
}

// Without an image the current data is the answer. Otherwise the leading values are taken from the
// main object's image, since saveBeforeImage keeps the old main values there and not in the view's
// image.
SPtr<NBwClassData> NBwView::getBeforeImageData() const
{
    const SPtr<NBwClassData>& before = const_cast<NBwView*>(this)->beforeImageSlot();
    if (!before) return getClassData();
    if (mainObject && mainObject->hasBeforeImage()) {
        const SPtr<NBwClassData> mainBefore = mainObject->getBeforeImageData();
        NBwDataSPtrArray& values = before->getValues();
        for (std::int32_t index = getMainAttrCount() - 1; index >= 0; --index)
            values.setAt(index, mainBefore->getValue(index));
    }
    return before;
}

std::int32_t NBwView::ensureLoaded(std::int32_t index)
{
    if (!mainObject) return NBwClass::ensureLoaded(index);
    // A view that is not loaded marks its main object as not loaded too, which leads into the
    // branch below: the main object is loaded first, then the view's record.
    if (!isDataLoaded()) mainObject->markNotLoaded();
    if (!mainObject->isDataLoaded()) {
        mainObject->ensureLoaded(index);
        return loadData();
    }
    // Index -2 asks for loading alone and skips the check for outdated multilingual texts.
    if (index == -2) return 1;
    if (index >= 0 && classDesc->getHasMltf() && classDesc->getAttrInfo(index)->getMltfRefIndex() != -1) {
        if (NBaSession* core = getCoreSession()) core->mltfEntries().refreshIfStale(*this, index);
    }
    return 1;
}

std::int32_t NBwView::removeFromPool()
{
    if (isPooled() == 0) return 0;
    // Keeps the view alive while the pool lets go of its reference. An object with a count of 0
    // takes none, as releasing it would bring the count back to 0.
    const SPtr<NBwClass> kept(refCount() > 0 ? this : nullptr);
    if (NBaSession* core = getCoreSession()) core->getObjectPool().remove(*this);
    return 1;
}

SPtr<NBwClass> NBwView::cloneObject()
{
    SPtr<NBwClass> clone;
    session->getClassPool().getClassDescriptor(classDesc->getName())->createInstance(clone);
    auto* view = dynamic_cast<NBwView*>(clone.get());
    if (view == nullptr) return clone;
    // The copied values go in through setViewData, because setData would look up the key in the
    // pool and could tie the copy to the original's main object.
    view->setViewData(SPtr<NBwClassData>(new NBwClassData(*getClassData(), false)));
    if (classDesc->getHasMltf()) {
        if (NBaSession* core = getCoreSession()) core->mltfEntries().copyEntries(*clone);
    }
    return clone;
}

// ---- Reference-path attributes ----

void NBwView::refillRefPathAttributes(std::int32_t force)
{
    // Filled once, unless forced; force is also handed on as the wish to reload the objects on the
    // path. The flag is set before the loop, so an unforced call made while a path is being
    // followed returns at once.
    if (force == 0 && refPathsFilled != 0) return;
    refPathsFilled = 1;
    NBwClassData& data = *getClassData();
    for (std::int32_t index = getMainAttrCount(); index < classDesc->getAttrCount(); ++index) {
        const std::string path = classDesc->getAttrInfo(index)->getRefPath();
        if (path.empty()) continue;
        SPtr<NBwData> found;
        resolveRefPath(found, path, force);
        const SPtr<NBwData> old = data.getValue(index);
        // A path that leads nowhere keeps the value object and marks it null.
        if (!found) {
            if (old) old->setNullFlag(true);
            continue;
        }
        // The view's attribute first takes over the description of the attribute found, and the
        // new value is then made from it. In the other order the value would be made from the
        // description as it was before.
        classDesc->mergeAttrInfo(index, *found->attribute);
        const SPtr<NBwData> value = NBwData::make(classDesc->getAttrInfo(index));
        if (!value) continue;
        if (old) {
            value->setValid(old->isValid());
            value->setEnabled(old->isEnabled());
            value->counter = old->counter;
            value->userStatus = old->userStatus;
        }
        data.getValues().setAt(index, value);
        value->initFrom(*found, 0);
    }
}

// The text holds pairs of class and path, with an optional last path for all other classes. Given
// "Order:customer.name;Invoice:payer.name;title", a main class Invoice uses payer.name and an
// unrelated class uses title. The result stays null when no pair fits and there is no last path,
// or when the object on the path is missing.
void NBwView::resolveRefPath(SPtr<NBwData>& out, const std::string& pathText, std::int32_t reload)
{
    out = nullptr;
    const NBaStringList items(pathText, ":;", NBaStringList::trim | NBaStringList::dropSeparators);
    const SPtr<NBwClDesc> mainDesc = getMainDesc();
    std::string path;
    bool matched = false;
    for (std::int32_t item = 0; item + 1 < items.getCount(); item += 2) {
        const std::string& className = items.getAt(item);
        QYX_TRACE(4, "View refpath, try to match class: " << className);
        // A subclass of the named class fits as well, and the first fit ends the search, so a
        // subclass has to stand before its base class in the text.
        if (className == mainDesc->getName() ||
            mainDesc->isKindOf(session->getClassPool().getClassDescriptor(className)->getClassId())) {
            QYX_TRACE(3, "View refpath, matched class: " << className);
            path = items.getAt(item + 1);
            matched = true;
            break;
        }
    }
    if (!matched) {
        // An even number of items means pairs only, so there is no path to fall back on.
        if (items.getCount() % 2 == 0) {
            QYX_TRACE(3, "View refpath: no match found.");
            return;
        }
        path = items.getAt(items.getCount() - 1);
    }

    // The last dot parts the object from its attribute: customer.address.city reads city from the
    // object at customer.address. A path without a dot names an attribute of this view.
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos) {
        const std::int32_t index = classDesc->getAttrIndex(path, 1);
        if (session) session->countStatistic(VxTotalGetAttributes);
        out = getClassData()->getValue(index);
        return;
    }
    SPtr<NBwClass> reached;
    getObjectByRefPath(path.substr(0, dot), reached, reload, 0, std::string());
    if (!reached) {
        QYX_TRACE(3, "View refpath: referenced object not there.");
        return;
    }
    const std::int32_t index = reached->getClassDesc()->getAttrIndex(path.substr(dot + 1), 1);
    reached->ensureLoaded(index);
    if (session) session->countStatistic(VxTotalGetAttributes);
    out = reached->getClassData()->getValue(index);
}

// ---- Forwarded to the main object ----

std::int32_t NBwView::isModified() const { return mainObject ? mainObject->isModified() : NBwClass::isModified(); }

void NBwView::setModified()
{
    // After linking, the flag is kept in the main object alone, so its views all report the same
    // state. The other forwarded methods follow this pattern.
    if (mainObject) return mainObject->setModified();
    NBwClass::setModified();
}

void NBwView::clearModified()
{
    if (mainObject) return mainObject->clearModified();
    NBwClass::clearModified();
}

std::int32_t NBwView::isReplacement() const
{
    return mainObject ? mainObject->isReplacement() : NBwClass::isReplacement();
}

void NBwView::setReplacement()
{
    if (mainObject) return mainObject->setReplacement();
    NBwClass::setReplacement();
}

void NBwView::clearReplacement()
{
    if (mainObject) return mainObject->clearReplacement();
    NBwClass::clearReplacement();
}

std::int32_t NBwView::isPersistent() const
{
    return mainObject ? mainObject->isPersistent() : NBwClass::isPersistent();
}

void NBwView::setPersistent()
{
    if (mainObject) return mainObject->setPersistent();
    NBwClass::setPersistent();
}

std::int32_t NBwView::isDeleted() const { return mainObject ? mainObject->isDeleted() : NBwClass::isDeleted(); }

void NBwView::clearPersistent()
{
    if (mainObject) return mainObject->clearPersistent();
    NBwClass::clearPersistent();
}

void NBwView::deleteObject()
{
    // Deleting through a view deletes the main object, and with it what its other views show.
    if (mainObject) return mainObject->deleteObject();
    NBwClass::deleteObject();
}

void NBwView::clearDeleted()
{
    if (mainObject) {
        // Goes through the main object's undelete, not its clearDeleted, unlike the plain
        // forwarding around it.
        mainObject->undelete(0);
        return;
    }
    NBwClass::clearDeleted();
}

void NBwView::setInserted()
{
    if (mainObject) return mainObject->setInserted();
    NBwClass::setInserted();
}

void NBwView::clearInserted()
{
    if (mainObject) return mainObject->clearInserted();
    NBwClass::clearInserted();
}

std::int32_t NBwView::isInserted() const { return mainObject ? mainObject->isInserted() : NBwClass::isInserted(); }

void NBwView::setInContainer()
{
    if (mainObject) return mainObject->setInContainer();
    NBwClass::setInContainer();
}

void NBwView::clearInContainer()
{
    if (mainObject) return mainObject->clearInContainer();
    NBwClass::clearInContainer();
}

std::int32_t NBwView::isInContainer() const
{
    return mainObject ? mainObject->isInContainer() : NBwClass::isInContainer();
}

void NBwView::setDependent()
{
    if (mainObject) return mainObject->setDependent();
    NBwClass::setDependent();
}

void NBwView::clearDependent()
{
    if (mainObject) return mainObject->clearDependent();
    NBwClass::clearDependent();
}

std::int32_t NBwView::isDependent() const
{
    return mainObject ? mainObject->isDependent() : NBwClass::isDependent();
}

std::int32_t NBwView::isPersistentOrInserted() const
{
    return mainObject ? mainObject->isPersistentOrInserted() : NBwClass::isPersistentOrInserted();
}

std::int32_t NBwView::isContainer() const
{
    return mainObject ? mainObject->isContainer() : NBwClass::isContainer();
}

std::uint32_t NBwView::lock(std::int32_t doLock, const std::string& details) { return target().lock(doLock, details); }

// The lock is the main object's: releasing it through one view releases it for the others too.
std::uint32_t NBwView::unlock() { return mainObject ? mainObject->unlock() : NBwClass::unlock(); }

std::int32_t NBwView::isLocked() { return mainObject ? mainObject->isLocked() : NBwClass::isLocked(); }

std::int32_t NBwView::isLockedByOther()
{
    return mainObject ? mainObject->isLockedByOther() : NBwClass::isLockedByOther();
}

std::int32_t NBwView::isEmbeddedLockedByOther(std::int32_t action)
{
    return mainObject ? mainObject->isEmbeddedLockedByOther(action) : NBwClass::isEmbeddedLockedByOther(action);
}

std::int32_t NBwView::adoptLatestDbVersion()
{
    return mainObject ? mainObject->adoptLatestDbVersion() : NBwClass::adoptLatestDbVersion();
}

void NBwView::dropLatestDbVersion()
{
    if (mainObject) return mainObject->dropLatestDbVersion();
    NBwClass::dropLatestDbVersion();
}

std::int32_t NBwView::optimisticCheck()
{
    return mainObject ? mainObject->optimisticCheck() : NBwClass::optimisticCheck();
}

std::int32_t NBwView::fillWithNextFreeKey()
{
    return mainObject ? mainObject->fillWithNextFreeKey() : NBwClass::fillWithNextFreeKey();
}

std::int32_t NBwView::holdsLock() const { return mainObject ? mainObject->holdsLock() : NBwClass::holdsLock(); }

void NBwView::setHoldsLock(std::int32_t flag)
{
    if (mainObject) return mainObject->setHoldsLock(flag);
    NBwClass::setHoldsLock(flag);
}

void NBwView::setMaster()
{
    // The master is set on the main object, where saveBeforeImage looks when it decides whether to
    // begin an image.
    if (mainObject) return mainObject->setMaster();
    NBwClass::setMaster();
}

void NBwView::clearMaster(std::int32_t forced)
{
    if (mainObject) return mainObject->clearMaster(forced);
    NBwClass::clearMaster(forced);
}

std::int32_t NBwView::getMaster() const { return mainObject ? mainObject->getMaster() : NBwClass::getMaster(); }

void NBwView::checkMaster()
{
    if (mainObject) return mainObject->checkMaster();
    NBwClass::checkMaster();
}

// ---- NBwViews ----

NBwClDesc* NBwViews::getMainClass(NBwClDesc& descriptor)
{
    // A class that is not a view, or a view without a parent, is its own main class, so the result
    // is not null.
    if (descriptor.getViewMainDesc() != nullptr && descriptor.getParent()) return descriptor.getParent().get();
    return &descriptor;
}

// Empty for an object that is not a view.
SPtr<NBwClass> NBwViews::getMainObject(NBwClass& view)
{
    auto* asView = dynamic_cast<NBwView*>(&view);
    return asView != nullptr ? asView->getMainObject() : SPtr<NBwClass>();
}

NBwViews& NBwViews::instance()
{
    // Made at the first call and kept until the program ends.
    static NBwViews views;
    return views;
}
