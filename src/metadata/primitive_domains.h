// The thirteen primitive domain kinds. Each fixes a type code and subtype,
// the built-in properties of its primitive domain, whether a domain of the
// kind is abstract, and derives new domains of its own class. Every domain of
// the system is an object of one of these classes.
#pragma once

#include <string>

#include "metadata/domain.h"

// The members every kind declares: the constructor of its primitive domain
// (registered, built-in properties in their order), the constructor of a
// derived domain, and derive.
#define QYX_PRIMITIVE_DOMAIN_KIND(cls)                                                                    \
    QYX_DECLARE_RUNTIME_CLASS(cls)                                                                        \
public:                                                                                                   \
    explicit cls(const std::string& domainName);                                                          \
    cls(const std::string& domainName, const NBaPropCont& parentProperties, const NBaPropCont& replacements); \
    SPtr<NBwDomain> derive(const std::string& derivedName, const NBaPropCont& replacements) const override;

// "PDomChar", type 2, subtype 1; abstract while its len is 0.
class NBwDomChar : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomChar)
    bool isAbstract() const override;
};

// "PDomInt16", type 3, subtype 3.
class NBwDomInt16 : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomInt16)
};

// "PDomUInt16", type 3, subtype 3.
class NBwDomUInt16 : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomUInt16)
};

// "PDomInt32", type 3, subtype 3.
class NBwDomInt32 : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomInt32)
};

// "PDomBCD", type 4, subtype 2; abstract while its precision is 0.
class NBwDomBCD : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomBCD)
    bool isAbstract() const override;
};

// "PDomDate", type 5, subtype 1.
class NBwDomDate : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomDate)
};

// "PDomTime", type 6, subtype 1.
class NBwDomTime : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomTime)
};

// "PDomTimestamp", type 7, subtype 1.
class NBwDomTimestamp : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomTimestamp)
};

// "PDomBoolean", type 9, subtype 1.
class NBwDomBoolean : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomBoolean)
};

// "PDomAction", type 0, subtype 0.
class NBwDomAction : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomAction)
};

// "PDomDouble", type 4, subtype 4; abstract while its precision is 0.
class NBwDomDouble : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomDouble)
    bool isAbstract() const override;
};

// "PDomCurrency", type 10, subtype 2.
class NBwDomCurrency : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomCurrency)
};

// "PDomBlob", type 8, subtype 8.
class NBwDomBlob : public NBwDomain {
    QYX_PRIMITIVE_DOMAIN_KIND(NBwDomBlob)
};

#undef QYX_PRIMITIVE_DOMAIN_KIND
