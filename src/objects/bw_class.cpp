#include "objects/bw_class.h"

#include <atomic>
#include <ctime>

#include "foundation/status.h"
#include "metadata/data.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NComClass, NBaRefCount, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwClass, NComClass, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwView, NBwClass, 0xFFFF)

namespace {
// 0: the system clock; otherwise the time the clock was set to.
std::atomic<std::int64_t> fixedClock{0};
// The object server runs on one thread: the failing confirm object needs no lock.
SPtr<NBwClass> failingConfirmObject;
}  // namespace

// ---- NComClass ----

NComClass::NComClass(NBwSessionLink* owner, std::int32_t containerFlag)
    : session(owner), stateFlags(containerFlag != 0 ? flagContainer : 0), lastUseTime(now())
{
}

NComClass::NComClass(const NComClass& other)
    : NBaRefCount(other), classDesc(other.classDesc), session(other.session), lastUseTime(now())
{
}

NComClass::~NComClass() = default;

void NComClass::takeExternalRef() noexcept
{
    ++externalRefCount;
    lastUseTime = now();
}

std::int64_t NComClass::now() noexcept
{
    const std::int64_t fixed = fixedClock.load();
    return fixed != 0 ? fixed : static_cast<std::int64_t>(std::time(nullptr));
}

void NComClass::setClock(std::int64_t seconds) noexcept { fixedClock.store(seconds); }

std::uint32_t NComClass::hashStringKey(std::string_view text) noexcept
{
    if (text.empty()) return 0;
    const auto byte = [](char c) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c))); };
    return byte(text.front()) + 256u * byte(text.back()) + 16u * static_cast<std::uint32_t>(text.size());
}

// ---- NBwClass ----

NBwClass::NBwClass() : NComClass(nullptr, 0), currentData(new NBwClassData()) {}

NBwClass::NBwClass(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data)
    : NComClass(descriptor ? descriptor->getSession() : nullptr, 0), currentData(data)
{
    classDesc = descriptor;
    // Subsidiary support is off until the session answers subsidiary ids:
    // the new record carries none.
    if (!currentData && classDesc) currentData = new NBwClassData(classDesc, std::string(), std::string());
    if (!currentData) currentData = new NBwClassData();
    attachData();
}

NBwClass::NBwClass(const NBwClass& other)
    : NComClass(other), NDbObject(), currentData(new NBwClassData(*other.currentData, false))
{
    attachData();
}

NBwClass::~NBwClass() = default;

void NBwClass::attachData()
{
    dataLoaded = 1;
    if (classDesc) currentData->makeKey(key);
}

SPtr<NBwClass> NBwClass::createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const
{
    return SPtr<NBwClass>(new NBwClass(descriptor, data));
}

void NBwClass::setData(const SPtr<NBwClassData>& data)
{
    if (data.get() != currentData.get()) currentData = data;
    attachData();
}

void NBwClass::commitValueStates()
{
    NBwDataSPtrArray& values = currentData->getValues();
    for (int index = 0; index < values.getSize(); ++index) {
        const SPtr<NBwData> value = values.getAt(index);
        if (!value) continue;
        value->state = (value->state & ~NBwData::changedAgain) | NBwData::changedOnce;
    }
}

void NBwClass::saveBeforeImage(std::int32_t index)
{
    if (!beforeImage) {
        if (!isPersistent() || masterId == -1) return;
        beforeImage = new NBwClassData(*currentData, true);
        if (session) session->countStatistic(VxTotalChangedObjects);
    }
    NBwDataSPtrArray& before = beforeImage->getValues();
    const SPtr<NBwData> current = currentData->getValue(index);
    if (current && before.getAt(index).get() == current.get()) before.setAt(index, current->clone());
}

SPtr<NBwClassData> NBwClass::getBeforeImageData() const { return beforeImage ? beforeImage : currentData; }

void NBwClass::copyBeforeImageFrom(const NBwClass& other)
{
    beforeImage = new NBwClassData(*other.getBeforeImageData(), false);
}

void NBwClass::takeLoadedData(const SPtr<NBwClassData>& data)
{
    data->takeValuesFrom(*currentData);
    setData(data);
    setPersistent();
    dropBeforeImage();
    commitValueStates();
    dataLoaded = 1;
}

std::string NBwClass::getKeyString() const
{
    std::string text;
    currentData->keyText(text, '/', false);
    return text;
}

std::uint32_t NBwClass::reportStatus(std::int32_t severity, std::int32_t messageId) const
{
    const std::string className = classDesc ? classDesc->getName() : std::string();
    return createStatus(severity, messageId, className, getKeyString())->getCode();
}

void NBwClass::setFailingConfirmObject(const SPtr<NBwClass>& object) { failingConfirmObject = object; }

SPtr<NBwClass> NBwClass::takeFailingConfirmObject()
{
    SPtr<NBwClass> object = failingConfirmObject;
    failingConfirmObject = nullptr;
    return object;
}

NBwView::~NBwView() = default;

SPtr<NBwClass> NBwView::createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const
{
    return SPtr<NBwClass>(new NBwView(descriptor, data));
}
