#pragma once

#include <memory>
#include <string>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana {

// One reading of the bundled UniversalMapping.json: the parsed document, or
// why there is none. Every consumer of the mapping (the configuration
// manager's name translations, the application's parameter catalogue) reads
// it through readUniversalMappingFile, so the file is parsed once and not
// once per query.
struct UniversalMappingFile {
    enum class Status { notFound, unreadable, invalidJson, parsed };
    Status status = Status::notFound;
    std::shared_ptr<const OrderedJson> document;  // when parsed
    std::string problem;                          // unreadable, invalidJson: the platform's or parser's text

    // The document's "mappings" when the document is an object and that
    // member is an object whose every member is an object; null otherwise.
    // Valid while this record (which holds the document) lives.
    const OrderedJson* mappings() const;
};

// Finds the resource and reads it. The parse is remembered per path, size
// and modification time, so a repeated query costs one stat; thread-safe.
UniversalMappingFile readUniversalMappingFile();

}  // namespace veltrana
