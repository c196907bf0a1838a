/*
 * Resolves status keys to texts, falling back to a fixed message when there is no session or the
 * session does not override the lookup.
 */
#include "foundation/session_link.h"

std::int32_t NBaSessionLink::getStatusInfo(const std::string& key, std::int32_t& /*severity*/, std::string& title,
                                           std::string& text, std::string& helpId)
{
    return statusInfoWithoutConnection(key, title, text, helpId);
}

std::int32_t lookupStatusInfo(NBaSessionLink* session, const std::string& key, std::int32_t& severity,
                              std::string& title, std::string& text, std::string& helpId)
{
    // A null session has no virtual function to dispatch to, so the fallback is called directly.
    if (session == nullptr) return statusInfoWithoutConnection(key, title, text, helpId);
    return session->getStatusInfo(key, severity, title, text, helpId);
}

std::int32_t statusInfoWithoutConnection(const std::string& key, std::string& title, std::string& text,
                                         std::string& helpId)
{
    // Clearing keeps texts from an earlier lookup out of this answer.
    title.clear();
    helpId.clear();
    text = "Message '" + key + "': not available. No database connection.";
    return 0;
}
