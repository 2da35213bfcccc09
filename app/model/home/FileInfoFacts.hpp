#pragma once

#include "model/library/LibraryFile.hpp"

#include <QString>

#include <vector>

namespace veltrana::app {

// One row of the File Info sheet.
struct FileInfoFact {
    QString label;
    QString value;
    bool selectable = false;  // the user can select and copy the value
    bool monospaced = false;  // a path

    bool operator==(const FileInfoFact&) const = default;
};

// The stored facts of a library file, in the sheet's order; the date rows
// and the origin of an import only when the file has them. Sizes and dates
// follow the user's locale.
std::vector<FileInfoFact> fileInfoFacts(const LibraryFile& file);

}  // namespace veltrana::app
