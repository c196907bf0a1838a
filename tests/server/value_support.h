// What the value tests share: a class with one attribute per kind of domain,
// and a VARIANT that frees what it holds.
#pragma once

#include <string>

#include "automation/bstr.h"
#include "automation/variant.h"

namespace servertest {

// Table "kinds"; "fromClient" takes its default from the client.
inline const char* const kindsDictionary = R"(
DOMAIN JaNein { PARENT PDomBoolean; truemap = "J"; falsemap = "N"; }
DOMAIN Amount { PARENT PDomBCD; precision = 12; scale = 2; }
QYX Kinds {
    TABLE kinds;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR name { DOMAIN PDomChar; len = 20; }
    ATTR qty { DOMAIN PDomInt32; }
    ATTR amount { DOMAIN Amount; }
    ATTR ratio { DOMAIN PDomDouble; }
    ATTR day { DOMAIN PDomDate; }
    ATTR noon { DOMAIN PDomTime; }
    ATTR moment { DOMAIN PDomTimestamp; }
    ATTR flag { DOMAIN JaNein; }
    ATTR price { DOMAIN PDomCurrency; }
    ATTR picture { DOMAIN PDomBlob; }
    ATTR doIt { DOMAIN PDomAction; }
    ATTR fromClient { NONPERSISTENT; DOMAIN PDomInt32; default = "N_VB#tok"; }
}
)";

struct Value {
    Value() { VariantInit(&v); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() { VariantClear(&v); }
    VARIANT v;
};

inline VARIANT textVariant(const std::string& text)
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = bstrFromUtf8(text);
    return v;
}

}  // namespace servertest
