// The front's connect block: connect on the application object that init
// started, then what it left (the login, the active master, the language
// preferences, the log) and a default business object over the example's
// articles.
#pragma once

#include <functional>
#include <string>

#include "bizlayer/interfaces.h"

// `shown` writes the folder's path as "<folder>"; `startedUp` answers the
// command the controller's onIdle got, empty while it got none.
void connectAndLogIn(qyx::bizlayer::BmApp& app, const std::function<std::string(std::string)>& shown,
                     const std::function<std::string()>& startedUp);
