#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace veltrana::app {

// What a file dropped, named on the command line or chosen from Open Recent
// is: a telemetry log (".tlm", ".csv", ".tlmx", letter case ignored) or a
// transmitter model setup (".ispm"). Anything else is not opened.
enum class DocumentKind { telemetryLog, modelSetup };
std::optional<DocumentKind> documentKindOf(const QString& path);

// The Open Recent item of each path, in order: the file's name, and where
// two listed files share a name (logs of one name from two cards, say),
// " — " and as many of its last folders as tell it from the others
// ("POST_429.TLM — Card A").
QStringList recentMenuTexts(const QStringList& paths);

// File → Open Recent: the logs and setups opened last, newest first, at most
// kLimit, kept in the application's settings under "RecentDocuments" so they
// outlive the window. Paths are stored absolute, so one file is listed once
// however it was reached. Main thread only.
class RecentDocuments : public QObject {
    Q_OBJECT

public:
    static constexpr int kLimit = 10;
    static constexpr const char* kSettingsKey = "RecentDocuments";

    explicit RecentDocuments(QObject* parent = nullptr);

    QStringList paths() const { return paths_; }
    // Puts the file first (moving it up when listed already) and drops the
    // oldest beyond the limit.
    void add(const QString& path);
    void remove(const QString& path);
    void clear();

signals:
    void changed();

private:
    void store();

    QStringList paths_;
};

}  // namespace veltrana::app
