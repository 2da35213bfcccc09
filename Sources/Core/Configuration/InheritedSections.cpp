#include "Core/Configuration/InheritedSections.hpp"

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"

namespace veltrana {

bool isMarkedInherited(const OrderedJson& section) {
    if (!section.is_object()) return false;
    auto marker = section.find("_inherit");
    return marker != section.end() && marker->is_boolean() && marker->get<bool>();
}

void markSectionsAsInherited(OrderedJson& root) {
    // Room for the new members first: the member list would otherwise grow
    // by copying every member (its keys are const, so none is moved), and a
    // new per-log file of a long log holds an entry per session.
    if (root.is_object()) {
        auto& members = root.get_ref<OrderedJson::object_t&>();
        members.reserve(members.size() + std::size(levelSectionKeys));
    }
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
