/*
 * Keeps one database row as an object in memory, from construction and loading through change
 * tracking, pooling, locking and deletion. Taking data always goes through attachData, which ties
 * the record to the object's facet, marks it loaded and renews a key already asked for. A load
 * puts the row read in place of the current record, while the before image and the latest database
 * version are further records that the optimistic check compares through the facet. The session
 * core supplies the connection, pool, counters and services, and most paths test for its absence.
 * State flags, the master and the pool entry depend on each other, so the order of calls in
 * deletion, insertion and loading matters.
 */
#include "objects/bw_class.h"

#include <atomic>
#include <ctime>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/property.h"
#include "foundation/property_container.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/data.h"
#include "metadata/domain.h"
#include "objects/object_pool.h"
#include "objects/session.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NComClass, NBaRefCount, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwClass, NComClass, 0xFFFF)

namespace {
// 0: the system clock; otherwise the time the clock was set to.
std::atomic<std::int64_t> fixedClock{0};

// The attribute descriptor of an object property. It owns the copy of the
// domain's properties it evaluates (a property attribute does not own its
// container), which must live as long as the descriptor.
struct PropertyContainerHolder {
    explicit PropertyContainerHolder(const NBaPropCont& source) : copy(source) {}
    NBaPropCont copy;
};

// The holder is the first base so that its copy is built before NBwAttrInfo receives the pointer
// to it, and is destroyed after NBwAttrInfo. Swapping the bases would hand over the address of a
// container not yet constructed.
class NBwPropertyAttr : private PropertyContainerHolder, public NBwAttrInfo {
public:
    NBwPropertyAttr(NBwAttrOwner* owner, const std::string& name, const SPtr<NBwDomain>& domain)
        : PropertyContainerHolder(domain->properties),
          NBwAttrInfo(owner, NDdAttrRef(), attrKindProperty, name, std::string(), std::string(), std::string(),
                      domain, false, false, false, false, false, &copy, logNever)
    {
    }
};

// Keeps a heap object alive while an operation may release the pool's or
// the caller's last reference; an object without counted references (one on
// the stack) is left alone.
SPtr<NBwClass> keepAlive(NBwClass* object) { return SPtr<NBwClass>(object->refCount() > 0 ? object : nullptr); }

// Never returns without a connection: a null core and a core without connection both raise.
// Callers may therefore use the core without a test of their own once this has returned.
NDbClass& connectionOf(NBaSession* core)
{
    NDbClass* connection = core != nullptr ? core->getDbConnection() : nullptr;
    if (connection == nullptr) raiseError(VxMsgCannotConnect, std::string());
    return *connection;
}

// The standard services stand in for an object without a session core.
NBwContainerPoolLink& containerPoolOf(NBaSession* core)
{
    return core != nullptr ? core->containerPool() : NBwContainerPoolLink::standard();
}

NBwMltfLink& mltfOf(NBaSession* core) { return core != nullptr ? core->mltfEntries() : NBwMltfLink::standard(); }

}  // namespace

// ---- NComClass ----

NComClass::NComClass(NBwSessionLink* owner, std::int32_t containerFlag)
    : session(owner), stateFlags(containerFlag != 0 ? flagContainer : 0), lastUseTime(now())
{
}

// Flags, wrapper count, use stamp and named properties are left out of the list and start from
// their member defaults, so a copy is neither pooled, inserted nor deleted, whatever the source
// was.
NComClass::NComClass(const NComClass& other)
    : NBaRefCount(other), classDesc(other.classDesc), session(other.session), lastUseTime(now())
{
}

NComClass::~NComClass() = default;

void NComClass::takeExternalRef() noexcept
{
    ++externalRefCount;
    lastUseTime = now();
    // The hook runs after the new time is stored, so an override that reads the last-use time sees
    // the new one.
    lastUseChanged();
}

void NComClass::stampUse()
{
    // Without a session core the stamp keeps its former value.
    if (NBaSession* core = session != nullptr ? session->getSessionCore() : nullptr) useStamp = ++core->useClock;
}

std::int64_t NComClass::now() noexcept
{
    // The clock is read once into a local, so the test and the result agree even when another
    // thread calls setClock in between.
    const std::int64_t fixed = fixedClock.load();
    return fixed != 0 ? fixed : static_cast<std::int64_t>(std::time(nullptr));
}

void NComClass::setClock(std::int64_t seconds) noexcept { fixedClock.store(seconds); }

std::uint32_t NComClass::hashStringKey(std::string_view text) noexcept
{
    // Needed before front() and back(), which are undefined on an empty text.
    if (text.empty()) return 0;
    // Going through signed char gives the same hash whether plain char is signed or not. Byte 0xE9
    // becomes -23 and then wraps to a large unsigned number.
    const auto byte = [](char c) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c))); };
    // For "ab" this is 97 + 256 * 98 + 16 * 2 = 25217, which falls in bucket 25217 % 17 = 6.
    // Characters between the first and the last do not count, so "abc" and "axc" collide and a
    // lookup has to compare the whole name.
    return byte(text.front()) + 256u * byte(text.back()) + 16u * static_cast<std::uint32_t>(text.size());
}

// The pointer leads into a bucket's vector: adding to that bucket or dropping from it can
// invalidate it, so use it at once and do not keep it.
const std::pair<std::string, SPtr<NBwData>>* NComClass::findProperty(const std::string& name) const
{
    if (!properties) return nullptr;
    for (const auto& entry : properties[hashStringKey(name) % propertyBuckets]) {
        if (entry.first == name) return &entry;
    }
    return nullptr;
}

void NComClass::addProperty(const std::string& name, const std::string& domainName)
{
    // Names are unique across the map, which lets dropProperty stop at its first match.
    if (findProperty(name) != nullptr) raiseError(VxMsgPropertyDefined, name);
    // An unknown name raises 10130 with it in the lookup.
    const SPtr<NBwDomain> domain = NBwDomain::getDomain(domainName);
    // The null test comes first because the others dereference the domain. Every refusal is raised
    // before the map is touched, so a failed call leaves the properties as they were.
    if (!domain || domain->type == 8 || domain->isAbstract() || !domain->properties.has(propIdValidation))
        raiseError(VxMsgImproperDomain, domainName);

    const SPtr<NBwAttrInfo> attribute(new NBwPropertyAttr(classDesc.get(), name, domain));
    attribute->evalStaticProperties();
    const SPtr<NBwData> value = NBwData::make(attribute);
    if (!properties) properties = std::make_unique<PropertyChain[]>(propertyBuckets);
    properties[hashStringKey(name) % propertyBuckets].emplace_back(name, value);
    ++propertyCount;
}

SPtr<NBwData> NComClass::getProperty(const std::string& name) const
{
    const auto* entry = findProperty(name);
    if (entry == nullptr) raiseError(VxMsgBadProperty, name);
    // The caller shares the stored value object, and its counted pointer keeps that value alive
    // even after dropProperty.
    return entry->second;
}

void NComClass::dropProperty(const std::string& name)
{
    // Besides reporting an unknown name, this proves that the bucket array exists before it is
    // indexed below.
    if (findProperty(name) == nullptr) raiseError(VxMsgBadProperty, name);
    PropertyChain& chain = properties[hashStringKey(name) % propertyBuckets];
    for (auto it = chain.begin(); it != chain.end(); ++it) {
        if (it->first == name) {
            chain.erase(it);
            // The erase invalidates the iterator, so the loop must end here.
            break;
        }
    }
    // A null array is what findProperty takes as "no properties"; the next addProperty makes a new
    // one.
    if (--propertyCount == 0) properties.reset();
}

// ---- NBwClass: construction ----

NBwClass::NBwClass() : NComClass(nullptr, 0), currentData(new NBwClassData()) {}

NBwClass::NBwClass(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data)
    : NComClass(descriptor ? descriptor->getSession() : nullptr, 0), currentData(data)
{
    // The descriptor is set first because makeData and attachData work from it.
    classDesc = descriptor;
    if (!currentData && classDesc) currentData = makeData(classDesc);
    // After this line the current data is never null: the record given, else one of the
    // descriptor, else an empty one. The other methods dereference it without a test.
    if (!currentData) currentData = new NBwClassData();
    stampUse();
    takeNewImage();
    attachData();
}

NBwClass::NBwClass(const NBwClass& other)
    : NComClass(other), NDbObject(), NBwObjectState(), currentData(new NBwClassData(*other.currentData, false))
{
    stampUse();
    // The copy takes an image number of its own and has no key yet, so attachData builds none;
    // getKey makes it on first use.
    takeNewImage();
    attachData();
}

SPtr<NBwClassData> NBwClass::makeData(const SPtr<NBwClDesc>& descriptor)
{
    std::string subsidiary;
    std::string group;
    NBwSessionLink* link = descriptor->getSession();
    NBaSession* core = link != nullptr ? link->getSessionCore() : nullptr;
    // The ids stay empty without a session core, for subsidiary mode 0, or when the session
    // reports no ids for the class. The core test must stand first, as the last condition calls
    // through it.
    if (core != nullptr && descriptor->getSubsidiaryMode() != 0 && core->hasSubsidiaryIds(*descriptor) != 0) {
        subsidiary = core->getSubsidiaryId();
        group = core->getSubsidiaryGroupId(*descriptor);
    }
    return SPtr<NBwClassData>(new NBwClassData(descriptor, subsidiary, group));
}

NBwClass::~NBwClass()
{
    // A record shared with another object must not name this one.
    for (NBwClassData* data : {currentData.get(), beforeImage.get(), latestDbVersion.get()}) {
        // A record that another object has attached since then names that object's facet and must
        // keep it, so only this object's own mark is cleared.
        if (data != nullptr && data->getObject() == &facet) data->setObject(nullptr);
    }
}

void NBwClass::soleReferenceLeft() noexcept
{
    // The owner is null unless setPoolEntry gave one, so objects outside a pool send no notice
    // here or in lastUseChanged.
    if (poolOwner != nullptr) poolOwner->soleReferenceLeft(*this);
}

void NBwClass::lastUseChanged() noexcept
{
    if (poolOwner != nullptr) poolOwner->lastUseChanged(*this);
}

void NBwClass::attachData()
{
    // The last object to attach a shared record becomes its owner; an earlier holder still points
    // to the record but is no longer named by it.
    currentData->setObject(&facet);
    dataLoaded = 1;
    // A key that was asked for follows the new data at once: its users may
    // hold it by reference.
    if (classDesc && key) currentData->makeKey(key);
}

SPtr<NBwClass> NBwClass::createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const
{
    return SPtr<NBwClass>(new NBwClass(descriptor, data));
}

std::int32_t NBwClass::create(NBaSession& session, const std::string& className, SPtr<NBwClass>& result,
                              std::int32_t fillDefaults)
{
    const SPtr<NBwClDesc> desc = session.getClassPool().getClassDescriptor(className);
    // A class defined with VIEW is made over its main class.
    if (desc->getViewMainDesc() == desc.get() && desc->getParent()) {
        // The lookup name joins the parent and the view: parent "Order" and class "OrderView" give
        // "Order|OrderView".
        session.getClassPool().getClassDescriptor(desc->getParent()->getName() + "|" + className)->createInstance(result);
    } else {
        desc->createInstance(result);
    }
    session.countStatistic(VxTotalNewObjects);
    // Only the value 1 fills defaults. An error from them is returned with the new object already
    // in result and already counted.
    return fillDefaults == 1 ? result->applyDefaults() : 0;
}

SPtr<NBwClass> NBwClass::cloneObject()
{
    SPtr<NBwClass> clone;
    session->getClassPool().getClassDescriptor(classDesc->getName())->createInstance(clone);
    // The new record replaces the one createInstance gave the clone, and setData makes the clone
    // its owner.
    clone->setData(SPtr<NBwClassData>(new NBwClassData(*currentData, false)));
    if (classDesc->getHasMltf()) mltfOf(getCoreSession()).copyEntries(*clone);
    return clone;
}

NBaSession* NBwClass::getCoreSession() const { return session != nullptr ? session->getSessionCore() : nullptr; }


// ---- Data and images ----

void NBwClass::takeNewImage()
{
    // Outside a session core the number stays as it is, which is 0 for a new object.
    if (NBaSession* core = getCoreSession()) imageNumber = core->nextImageNumber();
}

// The data must not be null, since attachData dereferences it. Passing the record that is already
// current is allowed: it is not detached, but the object still gets a new stamp and image number.
void NBwClass::setData(const SPtr<NBwClassData>& data)
{
    stampUse();
    takeNewImage();
    if (data.get() != currentData.get()) {
        if (currentData->getObject() == &facet) currentData->setObject(nullptr);
        currentData = data;
    }
    attachData();
}

void NBwClass::commitValueStates()
{
    const NBwDataSPtrArray& values = currentData->getValues();
    for (int index = 0; index < values.getSize(); ++index) {
        NBwData* value = values.elementAt(index).get();
        // A slot can be empty, so not every index has a value to mark.
        if (value == nullptr) continue;
        // A state of 0x21 becomes 0x11: 0x20 is taken out, 0x10 put in and the other bits stay.
        value->state = (value->state & ~NBwData::changedAgain) | NBwData::changedOnce;
    }
}

void NBwClass::saveBeforeImage(std::int32_t index)
{
    if (!beforeImage) {
        // These conditions only guard the making of the image. Once it exists, later changes are
        // saved without asking again.
        if (!isPersistent() || masterId == -1) return;
        // The image first shares every value with the current data; values are cloned one by one
        // below as they change.
        beforeImage = new NBwClassData(*currentData, true);
        // Counted when the image is made, so several changes under one image count as one changed
        // object.
        if (session) session->countStatistic(VxTotalChangedObjects);
    }
    NBwDataSPtrArray& before = beforeImage->getValues();
    const SPtr<NBwData> current = currentData->getValue(index);
    // The same pointer in both records means the value is still shared, so it is cloned into the
    // image before the caller changes it. At the second change of an attribute the pointers differ
    // and the first saved value stays. Calling this after the change would save the new value as
    // the old one.
    if (current && before.getAt(index).get() == current.get()) before.setAt(index, current->clone());
}

SPtr<NBwClassData> NBwClass::getBeforeImageData() const { return beforeImage ? beforeImage : currentData; }

void NBwClass::copyBeforeImageFrom(const NBwClass& other)
{
    beforeImage = new NBwClassData(*other.getBeforeImageData(), false);
}

// ---- Loading ----

std::int32_t NBwClass::ensureLoaded(std::int32_t index)
{
    // The answer is that of the load alone; the refresh below does not alter it.
    const std::int32_t result = dataLoaded != 0 ? 1 : loadData();
    if (index != -2 && index >= 0 && classDesc && classDesc->getHasMltf() &&
        classDesc->getAttrInfo(index)->getMltfRefIndex() != -1) {
        mltfOf(getCoreSession()).refreshIfStale(*this, index);
    }
    return result;
}

std::int32_t NBwClass::readRow(SPtr<NBwClassData>& data)
{
    NBaSession* core = getCoreSession();
    // Called only for its check: it raises when the core or its connection is missing, which makes
    // the dereference of core below valid.
    connectionOf(core);
    return readRowByKey(*core, getKey(), 0, data);
}

std::int32_t NBwClass::loadData()
{
    // Leaving the pool further down can release the last reference while this method still uses
    // the object.
    const SPtr<NBwClass> kept = keepAlive(this);
    // The views are told before the read, so they read again at their next use whatever its
    // outcome.
    for (auto view = dependentObjects.rbegin(); view != dependentObjects.rend(); ++view) (*view)->markNotLoaded();
    NBaSession* core = getCoreSession();
    SPtr<NBwClassData> row;
    const std::int32_t result = readRow(row);
    if (result == 1 && row) {
        takeLoadedData(row);
        return 1;
    }
    // Result 2 is a plain "not found" and queues nothing; any other result first has the driver's
    // errors turned into statuses. Both then go on to the scratch state.
    if (result != 2) classifyDbError(connectionOf(core));
    // The row has gone: the object becomes a scratch object.
    if (isInContainer() != 0) containerPoolOf(core).objectVanished(*this);
    clearMaster(0);
    removeFromPool();
    clearPersistent();
    clearModified();
    undelete(0);
    // Counts as loaded, otherwise each later ensureLoaded would try to read the row again.
    dataLoaded = 1;
    return 0;
}

void NBwClass::takeLoadedData(const SPtr<NBwClassData>& data)
{
    // Must precede setData, which lets go of the old record that the states and values are taken
    // from.
    data->takeValuesFrom(*currentData);
    setData(data);
    setPersistent();
    if (classDesc && classDesc->getHasRefPath()) refillRefPathAttributes(1);
    dropBeforeImage();
    // Works on the current data, so it has to follow setData to mark the new row's values.
    commitValueStates();
    dataLoaded = 1;
}

std::int32_t NBwClass::adoptLatestDbVersion()
{
    // Called twice in a row, the row read first becomes the before image and the row read second
    // the latest version.
    if (latestDbVersion) beforeImage = latestDbVersion;
    // Emptied before the read, so a read that fails leaves no latest version, and optimisticCheck
    // then has nothing to compare.
    latestDbVersion = nullptr;
    SPtr<NBwClassData> row;
    const std::int32_t result = readRow(row);
    if (result == 1) latestDbVersion = row;
    return result;
}

bool NBwClass::sameSubsidiaryAsLatest(std::string& current, std::string& latest) const
{
    const auto textOf = [this](const SPtr<NBwClassData>& data, const char* name) {
        const std::int32_t index = classDesc->getAttrIndex(name, 0);
        const SPtr<NBwData> value = data && index >= 0 ? data->getValue(index) : SPtr<NBwData>();
        // A missing record, a missing attribute and a null value all give an empty text and so
        // count as equal to each other.
        return !value || value->isNull() ? std::string() : value->textValue();
    };
    const std::string id = textOf(currentData, "subsidiaryid");
    const std::string group = textOf(currentData, "subsidiarygroupid");
    const std::string latestId = textOf(latestDbVersion, "subsidiaryid");
    const std::string latestGroup = textOf(latestDbVersion, "subsidiarygroupid");
    current = id + "/" + group;
    latest = latestId + "/" + latestGroup;
    // With "12/A" against "13/A", mode 2 ignores the differing ids and answers true by the group;
    // any other mode answers false here. Both output texts are already filled in either case.
    if (classDesc->getSubsidiaryMode() != 2 && id != latestId) return false;
    return group == latestGroup;
}

std::int32_t NBwClass::optimisticCheck()
{
    if (holdsLock() != 0) return 1;
    if (!latestDbVersion) return 1;
    // A latest version of another subsidiary's instance is another row.
    if (session != nullptr && session->hasSubsidiaryIds(*classDesc) != 0) {
        std::string current;
        std::string latest;
        if (!sameSubsidiaryAsLatest(current, latest)) {
            createStatus(VxError, VxMsgOptimisticFailure, classDesc->getName(), "subsidiaryid/subsidiarygroupid",
                         current, latest);
            return 0;
        }
    }
    const SPtr<NBwClassData> before = getBeforeImageData();
    // Starts behind the key attributes, which hold the first indexes.
    for (std::int32_t index = classDesc->getKeyCount(); index < classDesc->getAttrCount(); ++index) {
        const SPtr<NBwAttrInfo> attribute = classDesc->getAttrInfo(index);
        if (!attribute->isPersistent() || attribute->getDomainType() == 8 || attribute->getMltfRefIndex() != -1 ||
            !attribute->getRefPath().empty())
            continue;
        SPtr<NBaPropRes> passed;
        // The attribute's own optimistic property decides, evaluated through the facet, which
        // gives it access to the current, before and latest images.
        const std::int32_t code = attribute->getObjectProperty(propIdOptimistic, &facet, index, passed, std::string());
        // An evaluation error or a missing result counts as a failed check, not as a passed one.
        if (code == 0 && passed && passed->getBool() != 0) continue;
        const auto textOf = [index](NBwClassData& data) {
            const SPtr<NBwData> value = data.getValue(index);
            return !value || value->isNull() ? std::string("NULL") : value->getText(1);
        };
        const std::string latest = textOf(*latestDbVersion);
        const std::string beforeText = textOf(*before);
        QYX_TRACE(2, "Optimistic check failed for class " << classDesc->getName() << " and attribute "
                                                          << attribute->getColumn());
        QYX_TRACE(2, "latestDbVersion = '" << latest << "'");
        QYX_TRACE(2, "beforeImage = '" << beforeText << "'");
        createStatus(VxError, VxMsgOptimisticFailure, classDesc->getName(), attribute->getColumn(), beforeText,
                     latest);
        // The first failing attribute ends the check, so one call queues a single optimistic
        // failure.
        return 0;
    }
    return 1;
}

std::int32_t NBwClass::fillWithNextFreeKey()
{
    if (isPersistent() != 0 || dataLoaded == 0) raiseError(VxMsgNextFreeKeyFailed, classDesc->getName(), "\"NN\"");
    NDbClass& connection = connectionOf(getCoreSession());
    const std::int32_t result = connection.getNextKey(*this);
    if (result != 1) {
        classifyDbError(connection);
    } else {
        // Keeps the text of the key just given, so that hasNextFreeKey turns false as soon as the
        // key is set to something else.
        noteNextFreeKey();
    }
    return result;
}

// ---- Deletion and pool ----

void NBwClass::deleteObject()
{
    const SPtr<NBwClass> kept = keepAlive(this);
    // Raises for a wrong master before anything has changed.
    checkMaster();
    NBaSession* core = getCoreSession();
    if (isInContainer() != 0) {
        for (auto view = dependentObjects.rbegin(); view != dependentObjects.rend(); ++view)
            containerPoolOf(core).objectDeleted(**view);
        containerPoolOf(core).objectDeleted(*this);
    }
    if (session) session->countStatistic(VxTotalDeletedObjects);
    if (isInserted() != 0 && isReplacement() == 0) {
        // Never stored: the object is dropped in memory only. Its new
        // multilingual entries go first, while its slots still hold them
        // (leaving the pool empties the slots).
        if (classDesc->getHasMltf()) mltfOf(core).dropEntries(*this, 1);
        for (auto view = dependentObjects.rbegin(); view != dependentObjects.rend(); ++view) (*view)->removeFromPool();
        removeFromPool();
        clearPersistent();
        clearModified();
        // Not redundant: removeFromPool returns early for an object that is not pooled and then
        // leaves the inserted mark in place.
        clearInserted();
        if (classDesc->getRefCount() > 0 && core != nullptr) core->references().applyDeleteRulesToInserted(*this);
        clearMaster(1);
        return;
    }
    // Only an inserted replacement gets here. It loses the inserted mark and is then marked
    // deleted like a stored object.
    if (isInserted() != 0) {
        if (classDesc->getHasMltf()) mltfOf(core).markEntriesDeleted(*this);
        clearInserted();
    }
    // The flag is set directly because setDeleted is overridden to call this method and would
    // recurse without end.
    stateFlags |= flagDeleted;
}

std::int32_t NBwClass::undelete(std::int32_t skipMasterCheck)
{
    if (skipMasterCheck != 1) checkMaster();
    const std::int32_t wasDeleted = isDeleted();
    // Only the deleted mark goes; an inserted mark that deleteObject cleared is not given back.
    if (wasDeleted != 0) clearDeleted();
    return wasDeleted;
}

std::int32_t NBwClass::removeFromPool()
{
    if (isPooled() == 0) return 0;
    const SPtr<NBwClass> kept = keepAlive(this);
    if (NBaSession* core = getCoreSession()) core->getObjectPool().remove(*this);
    // An object waits for insertion only as a pool entry, so the mark goes together with the
    // entry.
    clearInserted();
    return 1;
}

void NBwClass::insertInPool(NBaSession& session, SPtr<NBwClass>& object, NBaRefCount* insertSet)
{
    object->checkMaster();
    const SPtr<NBwClDesc> desc = object->getClassDesc();
    const std::int32_t keyCount = desc->getKeyCount();
    if (keyCount == 0) raiseError(VxMsgNonPersistentClass, desc->getName());
    for (std::int32_t index = 0; index < keyCount; ++index) {
        object->ensureLoaded(index);
        // The record is fetched after ensureLoaded, since a load replaces it.
        const SPtr<NBwData> value = object->getClassData()->getValue(index);
        if (value && !value->isNull()) continue;
        const SPtr<NBwAttrInfo> attribute = desc->getAttrInfo(index);
        if (!attribute->isSurrogate()) raiseError(VxMsgIllegalNullValue, desc->getName(), attribute->getName());
        // A null surrogate key part is given a generated id. A null in any other key part has
        // already raised.
        if (object->setAttribute(index, makeUniqueId()) != 0) session.raiseLastStatus();
    }

    NBwOPool& pool = session.getObjectPool();
    // Taken only after the loop above, when every key part has its final value.
    const std::string key = NBwOPool::poolKey(*object->getClassData());
    const std::string shown = object->getKeyString();
    const bool replaceable = desc->getIsMltfDesc();
    SPtr<NBwClass> pooled;
    // 0 means that the pool holds an entry under this key, set in pooled, and 1 that the key is
    // free. Any other answer refuses the insert.
    const std::int32_t found = pool.hasObject(desc, pooled, key);
    if (found == 0) {
        if (pooled.get() == object.get()) {
            if (object->isDeleted() == 0) {
                QYX_TRACE(2, "To be inserted object (" << shown << ") ignored.");
                return;
            }
            QYX_TRACE(2, "To be inserted object (" << shown << ") made copy.");
            // The object was deleted and is inserted again: a clone goes in as the new object,
            // while the deleted one is passed to enterReplacing as the entry to be replaced.
            SPtr<NBwClass> copy = object->cloneObject();
            // The wrapper's hold moves from the old object to the copy, which the caller gets back
            // through the reference parameter.
            object->dropExternalRef();
            copy->takeExternalRef();
            object = copy;
        } else if (pooled->isDeleted() == 0 && desc->getViewMainDesc() == nullptr && !replaceable) {
            QYX_TRACE(2, "To be inserted object (" << shown << ") is already available.");
            raiseError(VxMsgObjAlreadyAvailable, shown);
        }
    } else if (found != 1) {
        QYX_TRACE(2, "To be inserted object (" << shown << ") is already available.");
        raiseError(VxMsgObjectAlreadyInPool, shown);
    }
    if (pooled && replaceable) {
        pool.remove(*pooled);
        // Already taken out of the pool, so enterReplacing must not be given it as an old entry.
        pooled = nullptr;
    }

    QYX_TRACE(3, "Entering object: " << shown << " in cache" << (pooled ? " replacing an old one." : "."));
    if (desc->getViewMainDesc() != nullptr) {
        SPtr<NBwClass> main = session.views().getMainObject(*object);
        // A view's main object enters the pool before the view itself, unless it is there already.
        if (main && main->isPooled() == 0) insertInPool(session, main, insertSet);
    }
    pool.enterReplacing(key, object, pooled);
    object->setInserted();
    // Passes 1 to skip the master check, as the object may not have a master until setMaster
    // below.
    object->undelete(1);
    object->clearPersistent();
    if (desc->getHasMltf()) session.mltfEntries().insertEntries(*object);
    // setMaster files only persistent or inserted objects and pools an unpooled one, so it has to
    // follow both the pool entry and the inserted mark.
    if (object->getMaster() == -1) object->setMaster();
    // Comes last so that the containers see the object with its flags, texts and master complete.
    session.containerPool().reflectInsert(*object, insertSet);
    QYX_TRACE(6, "Object inserted correctly.");
}

// ---- Locks ----

std::uint32_t NBwClass::lock(std::int32_t doLock, const std::string& details)
{
    const std::int32_t mode = classDesc->getLockMode();
    if (mode == VxNotLockable || mode == VxLockByParent) {
        QYX_TRACE(2, "NBwClass::lock(): Trying to (un)lock an 'unlockable/lockByParent', lockType: " << doLock);
        return reportStatus(VxError, VxMsgNotLockable);
    }
    // Any remaining mode answers 0, as for success, but no lock record is written.
    if (mode != VxLockBySelf) return 0;
    NBaSession* core = getCoreSession();
    return core != nullptr ? core->locks().lock(*this, doLock, details) : reportStatus(VxError, VxMsgNotLockable);
}

std::int32_t NBwClass::isLocked()
{
    NBaSession* core = getCoreSession();
    if (classDesc->getLockMode() == VxNotLockable || core == nullptr) return 0;
    return core->locks().isLocked(*this);
}

std::int32_t NBwClass::isLockedByOther()
{
    NBaSession* core = getCoreSession();
    // An object holding its own lock is answered without asking the lock service.
    if (holdsLock() != 0 || classDesc->getLockMode() == VxNotLockable || core == nullptr) return 0;
    return core->locks().isLockedByOther(*this);
}

std::int32_t NBwClass::isEmbeddedLockedByOther(std::int32_t action)
{
    NBaSession* core = getCoreSession();
    if (holdsLock() != 0 || core == nullptr) return 0;
    return core->locks().isEmbeddedLockedByOther(*this, action);
}

// ---- Status and checks ----

std::string NBwClass::getKeyString() const
{
    std::string text;
    // Built from the current values and not from the cached key.
    currentData->keyText(text, '/', false);
    return text;
}

std::uint32_t NBwClass::reportStatus(std::int32_t severity, std::int32_t messageId) const
{
    // The prototype has no descriptor, in which case the class name is left empty.
    const std::string className = classDesc ? classDesc->getName() : std::string();
    return createStatus(severity, messageId, className, getKeyString())->getCode();
}

std::int32_t NBwClass::classifyDbError(NDbClass& connection)
{
    // Stays 1 when there are no errors or none of the two known kinds, so 1 does not mean that the
    // statement succeeded.
    std::int32_t result = 1;
    std::string state;
    std::string message;
    std::int32_t native = 0;
    // Reads until the connection has no more errors and queues each one as a status. After a
    // duplicate key followed by a serialization failure the result is 4.
    while (connection.getSqlError(state, message, 0, &native) == 1) {
        createTextStatus(state, message);
        if (connection.isSerializationFailure(state, native)) {
            result = 4;
        } else if (connection.isDuplicateKeyError(state, native, message)) {
            result = 5;
        }
    }
    return result;
}

std::int32_t NBwClass::describeCheck(NBaSession& session, const std::string& className)
{
    const SPtr<NBwClDesc> desc = session.getClassPool().getClassDescriptor(className);
    if (!desc->isPersistent()) raiseError(VxMsgNonPersistentClass, className);
    SPtr<NBwKey> emptyKey;
    desc->newKey(emptyKey);
    return connectionOf(&session).checkDescription(emptyKey);
}

void NBwClass::setFailingConfirmObject(NBaSession& session, const SPtr<NBwClass>& object)
{
    session.failingConfirmObject() = object;
}

SPtr<NBwClass> NBwClass::takeFailingConfirmObject(NBaSession& session)
{
    SPtr<NBwClass> object = session.failingConfirmObject();
    // The local pointer already holds the object, so emptying the slot cannot destroy it before it
    // is returned.
    session.failingConfirmObject() = nullptr;
    return object;
}

// ---- The object as property evaluations and the optimistic check see it ----

NBaPropAttribute* NBwClass::Facet::getAttribute(std::int32_t index)
{
    return object.classDesc->getAttrInfo(index).get();
}

std::int32_t NBwClass::Facet::getAttrIndex(const std::string& name) { return object.classDesc->getAttrIndex(name, 1); }

// Reads without loading; the facet's ensureLoaded is the call that brings the data in.
std::string NBwClass::Facet::getText(std::int32_t index) { return object.currentData->getText(index); }

// A null answer tells the evaluation that there is no latest version to compare with.
NBaOptCheckObject* NBwClass::Facet::getOptCheckObject() { return object.latestDbVersion ? this : nullptr; }

// The cast gives null both for an object without session and for a session that does not offer
// this interface.
NBwAttrAccess* NBwClass::Facet::getAttrAccess() { return dynamic_cast<NBwAttrAccess*>(object.session); }

// A missing before or latest image falls back to the current data, so there is always a record to
// refer to. The reference is backed by the object's own pointer and ends when that image is
// replaced or dropped.
NBwClassData& NBwClass::Facet::image(NBaObjectImage which) const
{
    switch (which) {
    case NBaObjectImage::before: return *object.getBeforeImageData();
    case NBaObjectImage::latest: return object.latestDbVersion ? *object.latestDbVersion : *object.currentData;
    default: return *object.currentData;
    }
}

bool NBwClass::Facet::valuesEqual(NBaObjectImage a, NBaObjectImage b, std::int32_t index)
{
    const SPtr<NBwData> first = image(a).getValue(index);
    const SPtr<NBwData> second = image(b).getValue(index);
    // Values never changed since the before image was made are still shared and are equal without
    // a comparison. Two missing values are equal as well.
    if (first.get() == second.get()) return true;
    if (!first || !second) return false;
    return first->isEqual(*second);
}

std::string NBwClass::Facet::getImageText(NBaObjectImage which, std::int32_t index)
{
    return image(which).getText(index);
}

G_Bcd NBwClass::Facet::getImageBcd(NBaObjectImage which, std::int32_t index) { return image(which).getBCD(index); }

std::int32_t NBwClass::Facet::setAttribute(std::int32_t index, const std::string& text)
{
    return object.setAttribute(index, text);
}

void NBwClass::Facet::addUndoRecord(std::int32_t index)
{
    // The record gets a counted pointer to the object, the index and the value at the time of the
    // call. Without a session core nothing is recorded.
    if (NBaSession* core = object.getCoreSession())
        core->addUndoRecord(NBaUndoRecord::RestoreValue, SPtr<NBwClass>(&object), index, object.getAttrValue(index));
}

void NBwClass::Facet::setSessionChanged()
{
    if (NBaSession* core = object.getCoreSession()) core->valueChanged = 1;
}
