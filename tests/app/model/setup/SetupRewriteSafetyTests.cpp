// A setup whose text the tree cannot hold exactly (integers beyond 64 bits,
// repeated keys) is never rewritten: it opens for reading only and every
// save or rename leaves it byte for byte.
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/setup/SetupJson.hpp"

#include "model/library/ModelLibraryManager.hpp"
#include "model/logging/ConsoleLogger.hpp"

#include "support/RecordingApplicationServices.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace veltrana::app {
namespace {

TEST(SetupRewriteSafety, FindsWhatARewriteWouldChange)
{
    struct Case {
        const char* text;
        const char* finding;  // nullptr: nothing
    };
    // The limits are those of 64-bit integers, signed below and unsigned above: the first value is
    // 2^70, the second is one below the signed minimum, and the last row holds both limits exactly
    // and passes. A key repeated inside one object would lose a value, while the same key in
    // separate objects is fine.
    const Case cases[] = {
        {R"({"Big":1180591620717411303424})", "the whole number 1180591620717411303424, too large to keep exactly"},
        {R"({"Low":-9223372036854775809})", "the whole number -9223372036854775809, too large to keep exactly"},
        {R"({"A":{"K":1,"K":2}})", "the key \"K\" more than once in one object"},
        {R"({"A":[{"K":1},{"K":2}],"B":{"K":3}})", nullptr},
        {R"({"Max":18446744073709551615,"Min":-9223372036854775808,"F":1.5e300,"G":2.0})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QString> finding = json_reads::contentChangedByRewrite(c.text);
        if (c.finding) {
            EXPECT_EQ(finding, QString::fromUtf8(c.finding));
        } else {
            EXPECT_EQ(finding, std::nullopt);
        }
    }
}

QByteArray readRewriteTestFile(const QString& path)
{
    // A file that cannot be opened reads as empty, which fails the comparison with the non-empty
    // original below.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SetupRewriteSafety, ASetupWithA70BitIntegerAndRepeatedKeysIsNeverRewritten)
{
    // The text holds both kinds of trouble, the integer 2^70 and a second "Name"; the message
    // checked below reports the integer.
    const QByteArray text = R"({"Name":"Glider","Serial":1180591620717411303424,)"
                            R"("AudioEvent":{"SwitchReports":[]},"Name":"Glider 2"})";
    QTemporaryDir folder;
    const QString path = folder.filePath("001_Glider.ispm");
    {
        // The inner scope closes the file, so its bytes are on disk before the manager loads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    ConsoleLogger console;
    apptest::RecordingApplicationServices services;
    ISPMManager manager(&console, &services);
    manager.loadFile(path);
    ASSERT_NE(manager.document(), nullptr);
    // Loading succeeds: the document is there to be read and carries the reason why it cannot be
    // edited.
    EXPECT_TRUE(manager.document()->editRefusal().has_value());
    EXPECT_TRUE(manager.errorMessage().startsWith("This setup is open for reading only: it holds the whole number "))
        << manager.errorMessage().toStdString();

    // The edit must be dropped at once. If it were kept, the setup would show unsaved changes that
    // no save could write.
    manager.updateSpeechText(1, 0, "hello");
    EXPECT_FALSE(manager.hasUnsavedChanges());
    manager.save();
    manager.saveWithHistory();
    EXPECT_TRUE(manager.errorMessage().startsWith("Save failed: This setup is open for reading only"));
    // saveWithHistory must not leave a second file next to the setup either.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"001_Glider.ispm"});
    EXPECT_EQ(readRewriteTestFile(path), text);

    // The library has a rename path of its own that does not go through the ISPMManager above. It
    // reports the refusal on standard output, so the capture has to start before the call.
    testing::internal::CaptureStdout();
    ModelLibraryManager library;
    LibraryFile file;
    file.url = path;
    file.fileName = QStringLiteral("001_Glider.ispm");
    file.fileType = LibraryFileType::ispm;
    EXPECT_EQ(library.renameISPMFile(file, QStringLiteral("Trainer")), std::nullopt);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Library] Rename failed: the setup holds the whole number"), std::string::npos) << out;
    EXPECT_EQ(readRewriteTestFile(path), text);
}

}  // namespace
}  // namespace veltrana::app
