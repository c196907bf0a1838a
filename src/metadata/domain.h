// Domains: named kinds of value (a type code, a subtype and a property
// container) and the process-wide domain map that holds every domain by
// name. The thirteen primitive domains (primitive_domains.h) are registered
// once the built-in dictionaries are parsed; every other domain is derived on
// first request from the DOMAIN element of the same name in the dictionary
// and registered at once. One thread; the map has no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/property_container.h"
#include "foundation/sptr.h"
#include "foundation/string_map.h"

// Domain type codes. No domain kind bears the code 1.
enum NBwDomainType : std::int32_t {
    domTypeAction = 0,
    domTypeText = 2,
    domTypeInteger = 3,
    domTypeDecimal = 4,
    domTypeDate = 5,
    domTypeTime = 6,
    domTypeTimestamp = 7,
    domTypeBlob = 8,
    domTypeBoolean = 9,
    domTypeCurrency = 10,
};

// Subtypes; within type 4 the subtype tells decimal from floating.
enum NBwDomainSubtype : std::int32_t {
    domSubtypeAction = 0,
    domSubtypePlain = 1,  // text, date, time, timestamp, boolean
    domSubtypeDecimal = 2,
    domSubtypeInteger = 3,
    domSubtypeFloating = 4,
    domSubtypeCurrency = 2,
    domSubtypeBlob = 8,
};

class NBwDomain : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBwDomain)
public:
    NBwDomain(const NBwDomain&) = delete;
    NBwDomain& operator=(const NBwDomain&) = delete;
    ~NBwDomain() override = default;

    // Read directly by the other layers. The name is also the domain's key
    // in the map.
    const std::string name;
    const std::int32_t subtype;
    const std::int32_t type;
    // At most one property per property kind.
    NBaPropCont properties;

    // True when the domain may not be used for attributes as it is and must
    // first be derived.
    virtual bool isAbstract() const;
    // A new domain of this domain's class, type code and subtype, registered
    // under the name, whose properties are this domain's with those of the
    // replacement container put in their place (kinds this domain lacks are
    // not taken over).
    virtual SPtr<NBwDomain> derive(const std::string& derivedName, const NBaPropCont& replacements) const = 0;

    // The name of the primitive domain under this one by the dictionary's
    // DOMAIN elements; the empty text when the chain reaches none (a missing
    // element, a chain that ends or loops). Never raises.
    std::string getPrimitiveName() const;

    // Enters the domain under its name; a domain held there before is
    // released (a later domain of a name replaces an earlier one).
    static void registerDomain(NBwDomain* domain);
    // The domain of a name: from the map, else derived from the dictionary
    // (each parent first) and registered. Raises 10130 (VxMsgImproperDomain)
    // with the name that the map and the dictionary lack, or that has no
    // parent although it is no registered domain, or that closes a loop of
    // parents; nothing below the failing name is registered.
    static void getDomain(const std::string& domainName, SPtr<NBwDomain>& domain);
    static SPtr<NBwDomain> getDomain(const std::string& domainName);
    // Creates and registers the thirteen primitive domains.
    static void createPrimitiveDomains();
    // Removes every entry, releasing each domain; domains still held
    // elsewhere live on.
    static void clearDomainMap();
    // The map itself (block size 10).
    static NCoStringToBwDomainSPtrMap& domainMap();

protected:
    // A primitive domain: empty properties; registered. The primitive kinds
    // put their built-in properties in afterwards.
    NBwDomain(const std::string& domainName, std::int32_t typeCode, std::int32_t subtypeCode);
    // A derived domain: the parent's properties (the same objects), those of
    // the replacement container put in place of the kinds the parent has;
    // registered as the last step.
    NBwDomain(const std::string& domainName, std::int32_t typeCode, std::int32_t subtypeCode,
              const NBaPropCont& parentProperties, const NBaPropCont& replacements);

    // Puts the built-in properties of a primitive domain into its container.
    // When that fails, the half-made domain leaves the map again (without
    // being deleted: the failing new-expression frees it) and the error
    // passes on.
    template <class Put>
    void putBuiltInProperties(Put&& put)
    {
        try {
            put(properties);
        } catch (...) {
            withdraw();
            throw;
        }
    }

private:
    void withdraw() noexcept;
    static void getDomainIn(const std::string& domainName, SPtr<NBwDomain>& domain,
                            std::vector<std::string>& pending);
};
