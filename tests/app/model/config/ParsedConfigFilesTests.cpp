#include "model/config/ParsedConfigFiles.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Support/AtomicFileWriter.hpp"
#include "support/AppTestEnvironment.hpp"

namespace veltrana::app {
namespace {

std::string parsedFilesPath(const char* name)
{
    QDir().mkpath(apptest::testHome() + QStringLiteral("/parsed"));
    return QFile::encodeName(apptest::testHome() + QStringLiteral("/parsed/") + QLatin1String(name)).toStdString();
}

void writeInPlace(const std::string& path, const std::string& text)
{
    QFile file(QFile::decodeName(path.c_str()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(text));
}

TEST(ParsedConfigFiles, TheSameBytesAreParsedOnce)
{
    ParsedConfigFiles files;
    const std::string path = parsedFilesPath("same.json");
    writeInPlace(path, R"({"gridDisplay": {"columns": [1]}})");
    const auto first = files.document(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(files.document(path), first);
    // The same content written anew is still the same document.
    AtomicFileWriter::writeJson(path, *first);
    EXPECT_EQ(*files.document(path), *first);
}

// Every way the file can change between two reads: the manager's own
// saves, the window's queued writes on a worker (an atomic replace), and
// another program rewriting it in place within the same tick of the file
// system's clock at the same size.
TEST(ParsedConfigFiles, EveryChangeOfTheFileIsSeenByTheNextRead)
{
    const std::string before = R"({"a": 1})";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        std::optional<std::string> expected;  // the next read's document; none: no document
    };
    const std::vector<Case> cases = {
        {"replaced atomically",
         [](const std::string& path) { AtomicFileWriter::writeJson(path, OrderedJson{{"a", 2}}); }, R"({"a": 2})"},
        {"rewritten in place at the same size",
         [](const std::string& path) { writeInPlace(path, R"({"a": 3})"); }, R"({"a": 3})"},
        {"rewritten by another process",
         [](const std::string& path) {
             ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                                         {QStringLiteral("-c"), QStringLiteral("printf '{\"a\": 4}' > \"$0\""),
                                          QFile::decodeName(path.c_str())}),
                       0);
         },
         R"({"a": 4})"},
        {"no JSON any more", [](const std::string& path) { writeInPlace(path, "{\"a\": "); }, std::nullopt},
        {"removed", [](const std::string& path) { QFile::remove(QFile::decodeName(path.c_str())); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedConfigFiles files;
        const std::string path = parsedFilesPath("changed.json");
        writeInPlace(path, before);
        const auto first = files.document(path);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(*first, OrderedJson::parse(before));
        c.change(path);
        const auto next = files.document(path);
        if (c.expected) {
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(*next, OrderedJson::parse(*c.expected));
        } else {
            EXPECT_EQ(next, nullptr);
        }
        // What was handed out before stays as it was read.
        EXPECT_EQ(*first, OrderedJson::parse(before));
    }
}

}  // namespace
}  // namespace veltrana::app
