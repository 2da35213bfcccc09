#include "Core/Configuration/InheritedSections.hpp"

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"

namespace veltrana {

void markSectionsAsInherited(OrderedJson& root) {
    for (std::string_view key : levelSectionKeys) {
        root[std::string(key)] = OrderedJson{{"_inherit", true}};
    }
}

bool markPilotSectionsAsInherited(const std::string& tcfPath, bool wasNewlyCreated, OutputLogger* output) {
    if (!wasNewlyCreated) return false;

    const JsonFileEditResult result = editPerLogFile(tcfPath, [](JsonFileContent& content) {
        if (content.state != JsonFileState::object) return false;
        markSectionsAsInherited(content.root);
        return true;
    });
    if (result.failed() && output) {
        output->log("Failed to mark inherited sections: " + result.error, LogCategory::error);
    }
    return result.written();
}

}  // namespace veltrana
