#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::app {

// The level files' parsed documents, each kept with the bytes it was parsed
// from. Resolving the settings reads every section from every level file in
// turn; the per-log file of a long log holds an entry per session, and
// parsing it again for each section kept the window's thread busy for tens
// of milliseconds per resolution. Reading the bytes is cheap next to that,
// so each query still reads the file: a document is reused only while the
// file holds exactly the bytes it was made from, whoever wrote it (this
// process, a worker, another program), and however close together the
// writes came (a size and time stamp can miss two writes within one tick of
// the file system's clock). Thread-safe.
class ParsedConfigFiles {
public:
    // The document the file at `path` holds; null when it cannot be read or
    // holds no JSON.
    std::shared_ptr<const OrderedJson> document(const std::string& path);
    // Drops every kept document (a closed log's files are not read again).
    void clear();

private:
    struct Parsed {
        std::string bytes;
        std::shared_ptr<const OrderedJson> document;
    };
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Parsed>> files_;
};

}  // namespace veltrana::app
