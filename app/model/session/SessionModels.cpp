/*
 * Gathers the distinct model names of a list of sessions, searching the names found so far for
 * each new one, and answers from that list whether several models are flown.
 */
#include "model/session/SessionModels.hpp"

#include <algorithm>

namespace veltrana::app {

std::vector<std::string> sessionModelNames(const std::vector<const TelemetrySessionProtocol*>& sessions)
{
    std::vector<std::string> names;
    for (const TelemetrySessionProtocol* session : sessions) {
        std::string name = session->modelName();
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

bool sessionsFlySeveralModels(const std::vector<const TelemetrySessionProtocol*>& sessions)
{
    // Unnamed sessions don't count: names A, empty and A give one entry, so false.
    return sessionModelNames(sessions).size() > 1;
}

}  // namespace veltrana::app
