#include <gtest/gtest.h>

#include <QString>

#include "Parsers/LogFormat.hpp"
#include "model/shell/RecentDocuments.hpp"
#include "model/support/LogFormatChoices.hpp"
#include "model/telemetry/TelemetryEnums.hpp"

namespace veltrana::app {
namespace {

// Every format of the engine's table is offered by the Open panel, the
// library's import and a drop on the window, in both cases, and a file of it
// goes to its own reader: no list of extensions elsewhere can miss one.
TEST(LogFormatChoices, EveryFormatOfTheTableIsOfferedEverywhere)
{
    const QStringList fileTypes = logOpenPanelFileTypes();
    ASSERT_EQ(fileTypes.size(), static_cast<qsizetype>(kLogFormats.size()) + 1);
    for (std::size_t i = 0; i < kLogFormats.size(); ++i) {
        const LogFormatEntry& entry = kLogFormats[i];
        const QString extension = QString::fromLatin1(entry.extension.data(), qsizetype(entry.extension.size()));
        SCOPED_TRACE(extension.toStdString());
        const QString patterns = QStringLiteral("*.") + extension + QStringLiteral(" *.") + extension.toUpper();
        EXPECT_TRUE(fileTypes.front().contains(patterns));
        EXPECT_EQ(fileTypes[qsizetype(i) + 1],
                  QString::fromLatin1(entry.displayName.data(), qsizetype(entry.displayName.size())) +
                      QStringLiteral(" (") + patterns + u')');
        EXPECT_TRUE(logOpenPanelExtensions().contains(extension));
        EXPECT_TRUE(logOpenPanelExtensions().contains(extension.toUpper()));
        EXPECT_TRUE(libraryImportExtensions().contains(extension));
        for (const QString& name : {QStringLiteral("/logs/flight.") + extension, QStringLiteral("/logs/FLIGHT.") + extension.toUpper()}) {
            EXPECT_EQ(documentKindOf(name), DocumentKind::telemetryLog);
            EXPECT_EQ(logFormatForPath(name.toStdString()), entry.format);
            EXPECT_TRUE(inputSourceForExtension(extension.toUpper()).has_value());
        }
    }
    EXPECT_TRUE(libraryImportExtensions().contains(QStringLiteral("ispm")));
    EXPECT_EQ(documentKindOf(QStringLiteral("/setups/001_Glider.ispm")), DocumentKind::modelSetup);
    EXPECT_EQ(documentKindOf(QStringLiteral("/notes/readme.txt")), std::nullopt);
}

}  // namespace
}  // namespace veltrana::app
