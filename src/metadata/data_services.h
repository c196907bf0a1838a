// What object data and keys ask of the session core beyond the services
// that the class descriptors use (session_services.h): whether the session
// found the subsidiary ids of a class, and the client hook that answers the
// "N_VB#" defaults. The session core implements this interface next to
// NBwSessionLink; the hook itself asks the client's call-back object, which
// the automation layer pushes.
#pragma once

#include <cstdint>
#include <string>

class NBwClDesc;

class NBwDataSessionLink {
public:
    virtual ~NBwDataSessionLink() = default;

    // 1 when the class's subsidiary mode is not 0 and the session found both
    // the subsidiary root id and the subsidiary group id of the class for
    // its current subsidiary, else 0.
    virtual std::int32_t hasSubsidiaryIds(NBwClDesc& descriptor) = 0;

    // Asks the client's top call-back object for the default of the
    // attribute: text holds the text after "N_VB#" and receives the answer
    // converted by the domain type code; failed is set when the conversion
    // fails. Returns 1 when there was a call-back object to ask, 0 when the
    // session has none. A failing call raises 10088 with "2".
    virtual std::int32_t callVbHook(const std::string& attributeName, std::string& text, std::int32_t domainType,
                                    bool& failed) = 0;
};

// The session of a descriptor as object data and keys see it: the session
// core serves both interfaces as one object. Null when the descriptor has
// no session or its session does not serve this interface.
NBwDataSessionLink* dataSessionOf(const NBwClDesc& descriptor) noexcept;
