// The settings pages against the files of the configuration levels, on a
// log whose per-log file, model file and user file each hold every section
// with values of their own: showing a page is no edit and writes no file;
// an edit writes its own section at its page's level (the more specific
// levels inheriting it), and nothing else anywhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "FlightDetectionSettingsView.hpp"
#include "GridSettingsView.hpp"
#include "LoggingSettingsView.hpp"
#include "MainView.hpp"
#include "MapSettingsView.hpp"
#include "ModelParametersSettingsView.hpp"
#include "OrderedRowsList.hpp"
#include "SettingsPageView.hpp"
#include "model/gridrows/GridColumns.hpp"
#include "model/support/SettingsWrites.hpp"
#include "model/telemetry/ResolvedFlightSettings.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "support/AppTestEnvironment.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticFlight.hpp"

namespace veltrana::app {
namespace {

using FileBytes = std::map<QString, QByteArray>;

bool levelsWaitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void levelsSettle(TelemetryViewModel& model)
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    levelsWaitFor([&model] { return !model.log().isReadRunning() && !model.levels().isWritingPerLogFiles(); });
    QApplication::processEvents();
}

// Every file below the roots (the test's home holds the level files, the
// library and the settings store), with its bytes.
FileBytes everyFile(const QStringList& roots)
{
    finishSettingsChanges();
    FileBytes files;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
        }
    }
    return files;
}

QStringList changedFiles(const FileBytes& before, const FileBytes& after)
{
    QStringList changed;
    for (const auto& [path, bytes] : after) {
        const auto old = before.find(path);
        if (old == before.end() || old->second != bytes) changed << path;
    }
    for (const auto& [path, bytes] : before)
        if (!after.count(path)) changed << path + QStringLiteral(" (removed)");
    return changed;
}

OrderedJson levelsJson(const QByteArray& bytes)
{
    try {
        return OrderedJson::parse(bytes.toStdString());
    } catch (const std::exception&) {
        return OrderedJson();
    }
}

// For comparing: the members of every object in key order, as the level
// files are written.
nlohmann::json levelsPlainJson(const QByteArray& bytes)
{
    return nlohmann::json::parse(levelsJson(bytes).dump());
}

void levelsWrite(const QString& path, const OrderedJson& root)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(root.dump(2)));
}

// A synthetic log read once to make its level files, which then get every
// section, each level with values of its own; the window then opens it.
struct EveryLevelHoldsValues {
    QTemporaryDir dir;
    apptest::RecordingApplicationServices services;
    std::unique_ptr<MainView> view;
    QString log;
    QString work;
    std::array<QString, 3> levelFiles;  // per-log, model, user: most specific first

    EveryLevelHoldsValues()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("card")));
        log = dir.filePath(QStringLiteral("card/Field.TLM"));
        work = dir.filePath(QStringLiteral("work"));
        synth::SyntheticFlightOptions options;
        options.seed = 7;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 2.0}};
        synth::writeFlightLog(log.toStdString(), options);
        {
            TelemetryViewModel first;
            open(first);
            const GridColumnList columns = first.pageSettings().gridDisplayColumns();
            levelFiles = {QDir(work).filePath(QStringLiteral("Field.json")),
                          first.levels().hierarchicalConfig().mcfURL().value_or(QString()),
                          first.levels().hierarchicalConfig().ucfURL()};
            fillLevels(columns);
        }
        view = std::make_unique<MainView>(services);
        view->resize(900, 700);
        view->show();
        open(view->viewModel());
    }

    void open(TelemetryViewModel& model)
    {
        QDir().mkpath(work);
        model.log().setWorkingDirectory(work);
        model.log().setWorkingDirectoryAccessOK(true);
        model.log().setSelectedFileURL(log);
        model.log().parseFile();
        levelsSettle(model);
        ASSERT_FALSE(model.log().sessions().empty());
    }

    void fillLevels(const GridColumnList& columns)
    {
        ASSERT_FALSE(levelFiles[1].isEmpty()) << "the log names its model";
        const OrderedJson defaults = levelsJson(everyFile({QFileInfo(levelFiles[2]).path()})[levelFiles[2]]);
        ASSERT_TRUE(defaults.contains("outputSettings") && defaults.contains("graphConfig"));
        const char* palettes[] = {"Grayscale", "Cyan \u2192 Orange", "Green \u2192 Red"};
        for (std::size_t i = 0; i < levelFiles.size(); ++i) {
            OrderedJson root = levelsJson(everyFile({QFileInfo(levelFiles[i]).path()})[levelFiles[i]]);
            if (!root.is_object()) root = OrderedJson{{"version", "1.0"}};
            ResolvedFlightDetection detection;
            detection.autoTimePaddingSeconds = 2.0 + static_cast<double>(i);
            ResolvedModelParameters model;
            model.batteryCellCount = 3 + static_cast<int>(i);
            model.batteryCapacityMAh = 1000 * (1 + static_cast<int>(i));
            root["flightDetection"] = flightDetectionJSON(detection);
            root["modelParameters"] = modelParametersWithDefaultModel(nullptr, defaultModelJSON(model));
            root["gridDisplay"] = gridDisplayJSON(columns);
            root["userNames"] = userNamesJSON(columns);
            root["mapSettings"] = OrderedJson{{"pointDensity", "Every 2s"},
                                              {"altitudePalette", palettes[i]},
                                              {"customLowHue", 10.0 * static_cast<double>(i + 1)},
                                              {"customHighHue", 300.0}};
            root["outputSettings"] = defaults["outputSettings"];
            root["graphConfig"] = defaults["graphConfig"];
            levelsWrite(levelFiles[i], root);
        }
    }

    TelemetryViewModel& model() const { return view->viewModel(); }
    QStringList roots() const { return {apptest::testHome(), dir.path()}; }
    QWidget* page() const
    {
        auto* host = qobject_cast<SettingsPageView*>(view->currentPage());
        return host ? host->page() : nullptr;
    }
    void show(SettingsPage page)
    {
        view->navigation().navigate({.page = NavigationPage::settings, .settingsPage = page});
        levelsSettle(model());
    }
    void leave()
    {
        view->navigation().navigate({.page = NavigationPage::telemetry});
        levelsSettle(model());
    }
};

void chooseLevel(TelemetrySettingsLevels& levels, SettingsPage page, ConfigLevel level);

TEST(SettingsPagesLevelFiles, ShowingAndLeavingAnyPageWritesNoFile)
{
    EveryLevelHoldsValues f;
    ASSERT_EQ(f.model().levels().flightDetectionSourceLevel(), ConfigLevel::tcf);
    ASSERT_EQ(f.model().levels().mapSettingsSourceLevel(), ConfigLevel::tcf);
    // Every page in turn with its levels as resolved (the per-log file's
    // values), then again with the flight detection and model pages saving
    // at User Preferences, whose values differ from those shown. (Choosing
    // a level on those two pages saves nothing by itself; on the grid, map
    // and logging pages, leaving after a choice moves the section there.)
    for (const std::optional<ConfigLevel> chosen : {std::optional<ConfigLevel>(), std::optional(ConfigLevel::ucf)}) {
        SCOPED_TRACE(chosen ? "Save To: User Preferences" : "Save To as resolved");
        for (SettingsPage page : allSettingsPages) {
            SCOPED_TRACE(pageText(page).toStdString());
            if (chosen && (page == SettingsPage::flightDetection || page == SettingsPage::modelParams))
                chooseLevel(f.model().levels(), page, *chosen);
            const FileBytes before = everyFile(f.roots());
            f.show(page);
            ASSERT_NE(f.page(), nullptr);
            f.leave();
            EXPECT_EQ(changedFiles(before, everyFile(f.roots())).join(u'\n').toStdString(), "");
        }
    }
}

struct PageEdit {
    const char* name;
    SettingsPage page;
    ConfigLevel level;  // the page's Save To level, chosen before the edit
    ConfigSection section;
    std::function<void(QWidget* page)> edit;
};

template <typename Page>
Page* pageAs(QWidget* page)
{
    auto* typed = qobject_cast<Page*>(page);
    EXPECT_NE(typed, nullptr);
    return typed;
}

void typeInto(QLineEdit* field, const QString& text)
{
    field->setText(text);
    emit field->textEdited(text);
    emit field->editingFinished();
}

void chooseLevel(TelemetrySettingsLevels& levels, SettingsPage page, ConfigLevel level)
{
    switch (page) {
    case SettingsPage::grid: levels.setGridDisplaySourceLevel(level); break;
    case SettingsPage::map: levels.setMapSettingsSourceLevel(level); break;
    case SettingsPage::logging: levels.setOutputSettingsSourceLevel(level); break;
    case SettingsPage::flightDetection: levels.setFlightDetectionSourceLevel(level); break;
    case SettingsPage::modelParams: levels.setModelParametersSourceLevel(level); break;
    default: break;
    }
}

// What the files say of one edit: the section written at the level as a
// value, inherited at every more specific level, and nothing else changed
// in any file.
void expectOnlySectionAtLevel(const EveryLevelHoldsValues& f, const FileBytes& before, const FileBytes& after,
                              ConfigSection section, ConfigLevel level)
{
    const std::string key = configSectionKey(section).toStdString();
    const auto index = static_cast<std::size_t>(level);  // tcf, mcf, ucf: the files' order
    for (std::size_t i = 0; i < f.levelFiles.size(); ++i) {
        SCOPED_TRACE(f.levelFiles[i].toStdString());
        nlohmann::json old = levelsPlainJson(before.at(f.levelFiles[i]));
        const nlohmann::json now = levelsPlainJson(after.at(f.levelFiles[i]));
        if (i == index) {
            EXPECT_NE(now.value(key, nlohmann::json()), old[key]) << "the edit is written at the page's level";
            EXPECT_FALSE(now.value(key, nlohmann::json()).contains("_inherit"));
        } else if (i < index) {
            EXPECT_EQ(now.value(key, nlohmann::json()), (nlohmann::json{{"_inherit", true}}));
        }
        if (i <= index) old[key] = now.value(key, nlohmann::json());
        EXPECT_EQ(now, old) << "no other section changes";
    }
    QStringList others = changedFiles(before, after);
    for (const QString& file : f.levelFiles) others.removeAll(file);
    EXPECT_EQ(others.join(u'\n').toStdString(), "");
}

TEST(SettingsPagesLevelFiles, AnEditWritesItsOwnSectionAtItsPagesLevelOnly)
{
    using F = FlightValueField;
    const PageEdit edits[] = {
        {"grid column switched off", SettingsPage::grid, ConfigLevel::tcf, ConfigSection::gridDisplay,
         [](QWidget* page) {
             pageAs<GridSettingsView>(page)->list()->enabledSection()->child(0)->setCheckState(0, Qt::Unchecked);
         }},
        {"map palette", SettingsPage::map, ConfigLevel::ucf, ConfigSection::mapSettings,
         [](QWidget* page) { emit pageAs<MapSettingsView>(page)->paletteMenu()->activated(0); }},
        {"logging destination", SettingsPage::logging, ConfigLevel::tcf, ConfigSection::outputSettings,
         [](QWidget* page) { pageAs<LoggingSettingsView>(page)->rows().front()->consoleButton()->click(); }},
        {"detection padding, per-log level", SettingsPage::flightDetection, ConfigLevel::tcf,
         ConfigSection::flightDetection,
         [](QWidget* page) { pageAs<FlightDetectionSettingsView>(page)->valueRow(F::autoTimePadding).up->click(); }},
        {"detection padding, user level", SettingsPage::flightDetection, ConfigLevel::ucf,
         ConfigSection::flightDetection,
         [](QWidget* page) { pageAs<FlightDetectionSettingsView>(page)->valueRow(F::autoTimePadding).up->click(); }},
        // The ESC current is the model's: it goes where the Model page keeps
        // it, whatever the detection page's level.
        {"ESC current on the detection page", SettingsPage::flightDetection, ConfigLevel::ucf,
         ConfigSection::modelParameters,
         [](QWidget* page) {
             typeInto(pageAs<FlightDetectionSettingsView>(page)->valueRow(F::escMaxCurrent).field, QStringLiteral("70"));
         }},
        {"model cell count", SettingsPage::modelParams, ConfigLevel::mcf, ConfigSection::modelParameters,
         [](QWidget* page) {
             typeInto(pageAs<ModelParametersSettingsView>(page)->field(QStringLiteral("cellCountText")),
                      QStringLiteral("7"));
         }},
    };
    for (const PageEdit& e : edits) {
        SCOPED_TRACE(e.name);
        EveryLevelHoldsValues f;
        chooseLevel(f.model().levels(), e.page, e.level);
        f.show(e.page);
        const FileBytes before = everyFile(f.roots());
        ASSERT_NE(f.page(), nullptr);
        e.edit(f.page());
        levelsSettle(f.model());
        f.leave();
        const ConfigLevel written =
            e.section == ConfigSection::modelParameters ? f.model().levels().modelParametersSourceLevel() : e.level;
        expectOnlySectionAtLevel(f, before, everyFile(f.roots()), e.section, written);
    }
}

}  // namespace
}  // namespace veltrana::app
