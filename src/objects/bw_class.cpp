#include "objects/bw_class.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwClass, NBaRefCount, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwView, NBwClass, 0xFFFF)

NBwClass::NBwClass() : currentData(new NBwClassData()) {}

NBwClass::NBwClass(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data)
    : classDesc(descriptor), session(descriptor ? descriptor->getSession() : nullptr), currentData(data)
{
    // Subsidiary support is off until the session answers subsidiary ids:
    // the new record carries none.
    if (!currentData && classDesc) currentData = new NBwClassData(classDesc, std::string(), std::string());
    if (!currentData) currentData = new NBwClassData();
    dataLoaded = 1;
}

NBwClass::NBwClass(const NBwClass& other)
    : NBaRefCount(other), classDesc(other.classDesc), session(other.session),
      currentData(new NBwClassData(*other.currentData, false)), dataLoaded(1)
{
}

NBwClass::~NBwClass() = default;

SPtr<NBwClass> NBwClass::createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const
{
    return SPtr<NBwClass>(new NBwClass(descriptor, data));
}

NBwView::~NBwView() = default;

SPtr<NBwClass> NBwView::createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const
{
    return SPtr<NBwClass>(new NBwView(descriptor, data));
}
