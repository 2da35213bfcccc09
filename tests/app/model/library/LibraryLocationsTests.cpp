#include "model/library/LibraryLocations.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "model/ApplicationPaths.hpp"
#include "Core/Support/UserFolders.hpp"
#include "support/AppTestEnvironment.hpp"

namespace veltrana::app {
namespace {

TEST(LibraryLocations, TheLibraryLivesInTheDocumentsFolderTheEngineUses)
{
    // The engine's debug file and the library must name the same folder.
    ASSERT_TRUE(veltrana::documentsDirectory().has_value());
    EXPECT_EQ(documentsDirectory(), QString::fromStdString(*veltrana::documentsDirectory()));
    EXPECT_EQ(documentsDirectory(), apptest::testDocuments());

    EXPECT_EQ(LibraryLocations::libraryRoot(), apptest::testDocuments() + QStringLiteral("/Veltrana Library"));
    EXPECT_EQ(LibraryLocations::outputRoot(), apptest::testDocuments() + QStringLiteral("/Veltrana Library/Output"));
    EXPECT_FALSE(QFileInfo::exists(LibraryLocations::libraryRoot()));  // asking creates nothing

    // Recomputed on each use: another Documents folder moves the library.
    const QString elsewhere = apptest::testHome() + QStringLiteral("/Papiere");
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(elsewhere));
    EXPECT_EQ(LibraryLocations::outputRoot(), elsewhere + QStringLiteral("/Veltrana Library/Output"));
}

}  // namespace
}  // namespace veltrana::app
