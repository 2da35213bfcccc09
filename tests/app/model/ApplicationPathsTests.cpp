/*
 * Checks that the support folder's path ends in the application's name and starts with the test
 * home rather than some other place.
 */
#include "model/ApplicationPaths.hpp"
#include "support/AppTestEnvironment.hpp"

#include <QDir>
#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

TEST(ApplicationPaths, SupportFolderLiesInsideTheTestHome)
{
    const QString folder = applicationSupportDirectory();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Veltrana")));
    EXPECT_TRUE(folder.startsWith(apptest::testHome())) << folder.toStdString();
}

}  // namespace
}  // namespace veltrana::app
