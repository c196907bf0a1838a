#include "metadata/domain.h"

#include <algorithm>
#include <unordered_set>

#include "dictionary/manager.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/never_destroyed.h"
#include "foundation/trace.h"
#include "metadata/primitive_domains.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwDomain, NBaRefCount, 0xFFFF)

namespace {

// The DOMAIN element of a name in the dictionary root, or an empty reference
// (also while there is no root).
NDdDomRef findDomainElement(const std::string& domainName)
{
    NDdRoot* root = NDdManager::instance().getRoot().get();
    if (root == nullptr) return {};
    return root->findDomain(domainName);
}

}  // namespace

NBwDomain::NBwDomain(const std::string& domainName, std::int32_t typeCode, std::int32_t subtypeCode)
    : name(domainName), subtype(subtypeCode), type(typeCode)
{
    registerDomain(this);
}

NBwDomain::NBwDomain(const std::string& domainName, std::int32_t typeCode, std::int32_t subtypeCode,
                     const NBaPropCont& parentProperties, const NBaPropCont& replacements)
    : name(domainName), subtype(subtypeCode), type(typeCode), properties(parentProperties)
{
    QYX_TRACE(2, "Replacing properties for: " << name);
    // replace keeps to the kinds the parent has: a derived domain has exactly
    // the property kinds of its primitive domain.
    for (int i = 0; i < replacements.getSize(); ++i) properties.replace(replacements.getAt(i));
    registerDomain(this);
}

void NBwDomain::withdraw() noexcept
{
    NCoStringToBwDomainSPtrMap& map = domainMap();
    SPtr<NBwDomain> held;
    if (!map.lookup(name, held) || held.get() != this) return;
    // The extra reference keeps the removal from deleting the object, whose
    // storage the failing new-expression frees.
    addRef();
    held.reset();
    map.removeKey(name);
}

bool NBwDomain::isAbstract() const { return false; }

NCoStringToBwDomainSPtrMap& NBwDomain::domainMap()
{
    static NBaNeverDestroyed<NCoStringToBwDomainSPtrMap> map(10);
    return map.get();
}

void NBwDomain::registerDomain(NBwDomain* domain)
{
    if (domain == nullptr) return;
    // The slot takes the new reference before it lets the old one go.
    domainMap().at(domain->name) = domain;
}

void NBwDomain::getDomain(const std::string& domainName, SPtr<NBwDomain>& domain)
{
    std::vector<std::string> pending;
    getDomainIn(domainName, domain, pending);
}

SPtr<NBwDomain> NBwDomain::getDomain(const std::string& domainName)
{
    SPtr<NBwDomain> domain;
    getDomain(domainName, domain);
    return domain;
}

void NBwDomain::getDomainIn(const std::string& domainName, SPtr<NBwDomain>& domain,
                            std::vector<std::string>& pending)
{
    if (domainMap().lookup(domainName, domain)) return;

    // A name that is being derived further down this chain closes a loop.
    if (std::find(pending.begin(), pending.end(), domainName) != pending.end()) {
        raiseError(VxMsgImproperDomain, domainName);
    }
    const NDdDomRef element = findDomainElement(domainName);
    NDdDom* dom = element.get();
    if (dom == nullptr) raiseError(VxMsgImproperDomain, domainName);
    // No parent: a primitive element whose domain is not registered, or a
    // derived element that names none.
    const NDdDictRef parentElement = dom->getParent();
    if (parentElement.isEmpty()) raiseError(VxMsgImproperDomain, domainName);
    const std::string parentName = parentElement->getName();

    pending.push_back(domainName);
    SPtr<NBwDomain> parent;
    getDomainIn(parentName, parent, pending);
    pending.pop_back();

    NBaPropCont own;
    const NDdElemIter elementProperties = dom->getProperties();
    const std::int32_t count = elementProperties.getCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const NDdPropRef property = elementProperties.getAt(i);
        NDdProp* prop = property.get();
        if (prop == nullptr) continue;
        const std::int32_t id = prop->getId();
        // Names outside the property-name table are skipped.
        if (id == 0) continue;
        own.setProperty(id, prop->getValue());
    }
    domain = parent->derive(domainName, own);
}

std::string NBwDomain::getPrimitiveName() const
{
    try {
        NDdDomRef element = findDomainElement(name);
        std::unordered_set<const NDdDict*> visited;
        while (NDdDom* dom = element.get()) {
            if (!visited.insert(dom).second) return {};
            if (dom->isPrimitive()) return dom->getName();
            element = dom->getParent();
        }
        return {};
    } catch (const NBaException&) {
        return {};
    }
}

void NBwDomain::createPrimitiveDomains()
{
    // Each registers itself; the map keeps it alive.
    new NBwDomChar("PDomChar");
    new NBwDomInt16("PDomInt16");
    new NBwDomUInt16("PDomUInt16");
    new NBwDomInt32("PDomInt32");
    new NBwDomBCD("PDomBCD");
    new NBwDomDate("PDomDate");
    new NBwDomTime("PDomTime");
    new NBwDomTimestamp("PDomTimestamp");
    new NBwDomBoolean("PDomBoolean");
    new NBwDomAction("PDomAction");
    new NBwDomDouble("PDomDouble");
    new NBwDomCurrency("PDomCurrency");
    new NBwDomBlob("PDomBlob");
}

void NBwDomain::clearDomainMap() { domainMap().removeAll(); }
