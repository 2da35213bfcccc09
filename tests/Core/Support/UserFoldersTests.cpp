/*
 * Checks where the documents folder is looked up: first the XDG_DOCUMENTS_DIR variable, then the
 * user-dirs.dirs file in the configuration folder, then Documents below HOME. The tests steer this
 * through the process environment, which the whole test binary shares, so guards set or clear each
 * variable for one scope and the folders are temporary. Without those guards the developer's own
 * settings would decide the results.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Support/UserFolders.hpp"
#include "support/ScopedEnvironment.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;

namespace {

// Clears a variable while it lives and restores it afterwards.
class UserFoldersUnsetVariable {
public:
    // The old value is copied into a string before the variable is removed, because the pointer
    // from getenv may not outlive the change.
    explicit UserFoldersUnsetVariable(std::string name) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) saved_ = old;
        ::unsetenv(name_.c_str());
    }
    // A variable that was not set before has nothing saved and is left alone.
    ~UserFoldersUnsetVariable() {
        if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

struct DocumentsCase {
    const char* name;
    std::optional<std::string> userDirsLine;  // written into $HOME/.config/user-dirs.dirs
    bool documentsVariable;                   // XDG_DOCUMENTS_DIR points at <home>/direct
    // Appended to the home path as text, so it starts with a slash.
    std::string expectedBelowHome;
};

}  // namespace

TEST(UserFolders, DocumentsFolderFollowsTheVariableThenTheUserDirsFileThenHome) {
    const std::vector<DocumentsCase> cases = {
        {"variable wins over the file", R"(XDG_DOCUMENTS_DIR="$HOME/Dokumente")", true, "/direct"},
        {"file entry below HOME", R"(XDG_DOCUMENTS_DIR="$HOME/Dokumente")", false, "/Dokumente"},
        {"indented entry among others", "# comment\nXDG_MUSIC_DIR=\"$HOME/M\"\n  XDG_DOCUMENTS_DIR=\"$HOME/D x\"",
         false, "/D x"},
        {"relative entry is ignored", R"(XDG_DOCUMENTS_DIR="Docs")", false, "/Documents"},
        {"no file", std::nullopt, false, "/Documents"},
    };
    for (const DocumentsCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        test::ScopedEnvironment homeVariable("HOME", home.path().string());
        // With this cleared, the configuration folder falls back to .config below HOME, where the
        // case's file is written.
        UserFoldersUnsetVariable noConfigHome("XDG_CONFIG_HOME");
        UserFoldersUnsetVariable noDocuments("XDG_DOCUMENTS_DIR");
        // Declared after noDocuments and therefore destroyed before it, so the value from outside
        // the test is put back last.
        std::optional<test::ScopedEnvironment> documents;
        if (c.documentsVariable) documents.emplace("XDG_DOCUMENTS_DIR", home.path().string() + "/direct");
        // The case without a line creates no file at all, which tests the fallback to Documents.
        if (c.userDirsLine) {
            std::filesystem::create_directories(home.path() / ".config");
            test::writeText(home.file(".config/user-dirs.dirs"), *c.userDirsLine + "\n");
        }
        EXPECT_EQ(documentsDirectory(), home.path().string() + c.expectedBelowHome);
    }
}

TEST(UserFolders, AnAbsoluteEntryInTheConfigFolderIsTakenAsItStands) {
    test::TempDir config;
    test::ScopedEnvironment configHome("XDG_CONFIG_HOME", config.path().string());
    UserFoldersUnsetVariable noDocuments("XDG_DOCUMENTS_DIR");
    // XDG_CONFIG_HOME names the configuration folder itself, so the file lies directly in it with
    // no .config between.
    test::writeText(config.file("user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"/srv/papers\"\n");
    EXPECT_EQ(documentsDirectory(), "/srv/papers");
}

// With no HOME to build a path on, the answer is empty rather than a relative path.
TEST(UserFolders, WithoutHomeOrVariableThereIsNoDocumentsFolder) {
    UserFoldersUnsetVariable noHome("HOME");
    UserFoldersUnsetVariable noConfigHome("XDG_CONFIG_HOME");
    UserFoldersUnsetVariable noDocuments("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(documentsDirectory(), std::nullopt);
}
