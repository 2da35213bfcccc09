#include "Core/Configuration/InheritedSections.hpp"

#include <exception>
#include <fstream>
#include <sstream>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Configuration/PerLogFileProcessLock.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"

namespace veltrana {

void markSectionsAsInherited(OrderedJson& root) {
    for (std::string_view key : levelSectionKeys) {
        root[std::string(key)] = OrderedJson{{"_inherit", true}};
    }
}

bool markPilotSectionsAsInherited(const std::string& tcfPath, bool wasNewlyCreated, OutputLogger* output) {
    if (!wasNewlyCreated) return false;

    try {
        // From before the read until after the write, also against other
        // processes editing the same file.
        PerLogFileProcessLock lock(tcfPath);
        OrderedJson root;
        try {
            root = parseJsonDocument(readFileBytes(tcfPath, kConfigurationFileSizeLimit));
        } catch (const DecodingError&) {
            return false;
        } catch (const FileSystemError&) {
            return false;
        }
        if (!root.is_object()) return false;

        markSectionsAsInherited(root);
        AtomicFileWriter::writeJson(tcfPath, root, AtomicFileWriter::Links::writeThrough);
    } catch (const std::exception& error) {
        if (output) output->log(std::string("Failed to mark inherited sections: ") + error.what(), LogCategory::error);
        return false;
    }
    return true;
}

}  // namespace veltrana
