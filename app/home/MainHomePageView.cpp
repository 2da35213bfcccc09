/*
 * Builds the Home page and keeps it in step with two things it does not own: the library's list of
 * models and the model name held by NavigationState. Menu choices, Close Model and the import flow
 * set that name, and its change signal leads back to refresh, which looks the name up and picks
 * both the strip and the content below it. The strips and the picture exist before the first
 * refresh at the end of the constructor; the file list exists only while a chosen model is found.
 * A change of favourites rebuilds the menus alone.
 */
#include "MainHomePageView.hpp"

#include <algorithm>

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "HomePictureView.hpp"
#include "ModelFileListView.hpp"
#include "PulsingGlow.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "ToolbarButtons.hpp"
#include "model/home/LibraryScanAwait.hpp"
#include "model/home/ModelFileList.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/NavigationState.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

constexpr int kCrossFadeMs = 500;

QLabel* makeSecondaryText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextColor(label, secondaryTextColor(label));
    return label;
}

// The menu starts empty and belongs to the button; refreshMenus fills it. InstantPopup opens it on
// the press itself, so the button needs no clicked handler.
QToolButton* makeModelMenuButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setIcon(symbolIcon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setMenu(new QMenu(button));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Empties a menu whose item may be running right now (choosing a model
// rebuilds the menus): the old items go once control is back in the loop.
void clearMenuLater(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        menu->removeAction(action);
        action->deleteLater();
    }
}

// The model picker's two halves (choose from the library; or import) side by
// side, or the import half under the other when the page is too narrow for
// one line, so that nothing of it is cut in the smallest window.
class HomePickerRow final : public QWidget {
public:
    explicit HomePickerRow(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this))
    {
        // Room above and below for the favourites glow.
        grid_->setContentsMargins(4, 4, 0, 4);
        grid_->setHorizontalSpacing(8);
        grid_->setVerticalSpacing(6);
        // The empty third column takes the spare width, which keeps both halves at the left.
        grid_->setColumnStretch(2, 1);
    }

    // Must run before the row is shown or measured: resizeEvent and minimumSizeHint read both
    // halves without a null test.
    void setHalves(QWidget* choose, QWidget* import)
    {
        choose_ = choose;
        import_ = import;
        grid_->addWidget(choose_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // Forced, because oneLine_ starts as true: an unforced call could take the row for already
        // arranged and leave the import half out of the grid.
        arrange(true);
    }

    bool importBelow() const { return !oneLine_; }

    // Asks for the wider half only: halves of 300 and 220 with margins of 4 and 0 give 304. The
    // layout's own minimum would hold the row at its one-line width, and it could never become
    // narrow enough to fold.
    QSize minimumSizeHint() const override
    {
        const QMargins margins = grid_->contentsMargins();
        const int width = std::max(choose_->minimumSizeHint().width(), import_->minimumSizeHint().width());
        return {width + margins.left() + margins.right(), QWidget::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange(false);
    }

private:
    void arrange(bool always)
    {
        const QMargins margins = grid_->contentsMargins();
        // With size hints of 300 and 220, a gap of 8 and margins of 4 and 0, one line needs 532:
        // it is used at a width of 532 and given up at 531.
        const bool oneLine = choose_->sizeHint().width() + grid_->horizontalSpacing() + import_->sizeHint().width() +
                                 margins.left() + margins.right() <=
                             width();
        if (!always && oneLine == oneLine_) return;
        oneLine_ = oneLine;
        // Only takes the half out of the grid; it stays a child of the row and gets its new cell
        // below.
        grid_->removeWidget(import_);
        if (oneLine) {
            grid_->addWidget(import_, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
        } else {
            grid_->addWidget(import_, 1, 0, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
        }
        // One row or two need different heights, so the layouts around this widget must ask again.
        updateGeometry();
    }

    QGridLayout* grid_;
    QWidget* choose_ = nullptr;
    QWidget* import_ = nullptr;
    bool oneLine_ = true;
};

// A model name as a menu text: "&" would otherwise mark a shortcut.
QString menuText(const QString& text) { return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

// The five objects are kept as references and must outlive the page.
MainHomePageView::MainHomePageView(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager,
                                   ISPMManager& ispmManager, NavigationState& navigation,
                                   ApplicationServices& services, QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      libraryManager_(libraryManager),
      ispmManager_(ispmManager),
      navigation_(navigation),
      services_(services)
{
    setObjectName(QStringLiteral("mainHomePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rows_ = new QStackedWidget(this);
    pickerRow_ = makePickerRow();
    modelRow_ = makeModelRow();
    rows_->addWidget(pickerRow_);
    rows_->addWidget(modelRow_);
    column->addWidget(new PageStatusBar(rows_, this));
    column->addWidget(makeDivider(this));
    contentArea_ = new QWidget(this);
    auto* stack = new QStackedLayout(contentArea_);
    stack->setContentsMargins(0, 0, 0, 0);
    hero_ = new HomePictureView(HomePictureView::Placement::hero, contentArea_);
    // The first widget in a stacked layout becomes the current one, so the picture shows until
    // refresh finds a model.
    stack->addWidget(hero_);
    column->addWidget(contentArea_, 1);

    // A scan can add, change or remove the chosen model, so it needs the full refresh; favourites
    // only affect the menus.
    connect(&libraryManager_, &ModelLibraryManager::modelsChanged, this, &MainHomePageView::refresh);
    connect(&libraryManager_, &ModelLibraryManager::favoritesChanged, this, &MainHomePageView::refreshMenus);
    connect(&navigation_, &NavigationState::selectedModelNameChanged, this,
            &MainHomePageView::selectedModelNameChanged);
    refresh();
}

// Builds the strip with empty menus; refreshMenus reaches them later through the two button
// members set here.
QWidget* MainHomePageView::makePickerRow()
{
    auto* row = new HomePickerRow(this);
    auto* choose = new QWidget(row);
    auto* chooseLayout = new QHBoxLayout(choose);
    chooseLayout->setContentsMargins(0, 0, 0, 0);
    chooseLayout->setSpacing(8);
    auto* prompt = new QLabel(QStringLiteral("Select Model From:"), choose);
    QFont medium = prompt->font();
    medium.setWeight(QFont::Medium);
    prompt->setFont(medium);
    chooseLayout->addWidget(prompt);
    favoritesButton_ = makeModelMenuButton(QStringLiteral("Library Favorites"), QStringLiteral("star"), choose);
    // The desktop themes have no outlined star; draw the one the list uses.
    favoritesButton_->setIcon(starIcon(false, favoritesButton_->palette().color(QPalette::ButtonText)));
    chooseLayout->addWidget(favoritesButton_);
    // Hosted by the page so that the glow spreads beyond the status strip.
    glow_ = new PulsingGlow(favoritesButton_, this);
    fullLibraryButton_ = makeModelMenuButton(QStringLiteral("Full Library"), QStringLiteral("books.vertical"), choose);
    chooseLayout->addWidget(fullLibraryButton_);

    auto* import = new QWidget(row);
    auto* importLayout = new QHBoxLayout(import);
    importLayout->setContentsMargins(0, 0, 0, 0);
    importLayout->setSpacing(8);
    importLayout->addWidget(makeSecondaryText(QStringLiteral("or"), import));
    importButton_ = new QPushButton(symbolIcon(QStringLiteral("square.and.arrow.down")), QStringLiteral("Import File"),
                                    import);
    connect(importButton_, &QPushButton::clicked, this, &MainHomePageView::importFiles);
    importLayout->addWidget(importButton_);
    importLayout->addWidget(makeSecondaryText(QStringLiteral("Into the Library"), import));
    row->setHalves(choose, import);
    return row;
}

QWidget* MainHomePageView::makeModelRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    modelNameLabel_ = new QLabel(row);
    modelNameLabel_->setFont(headlineFont());
    layout->addWidget(modelNameLabel_);
    layout->addSpacing(12);
    closeModelButton_ = new QPushButton(symbolIcon(QStringLiteral("xmark.circle")), QStringLiteral("Close Model"), row);
    connect(closeModelButton_, &QPushButton::clicked, this, &MainHomePageView::closeModel);
    layout->addWidget(closeModelButton_);
    layout->addSpacing(16);
    layout->addStretch(1);
    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(10);
    trailing->addWidget(new ExportMenuButton(true, QStringLiteral("Export"), {}, row));
    settingsButton_ = new ToolbarIconButton(QStringLiteral("gearshape"), QStringLiteral("Open Home settings"),
                                            QFontInfo(titleFont()).pixelSize(), false,
                                            [this] {
                                                navigation_.navigate({.page = NavigationPage::settings,
                                                                      .settingsPage = SettingsPage::program,
                                                                      .settingsReturnPage = NavigationPage::home});
                                            },
                                            row);
    trailing->addWidget(settingsButton_);
    layout->addLayout(trailing);
    return row;
}

// Looked up anew on each call and returned as a copy. When the chosen name is not in the library
// the result is empty but the name stays in the navigation state, so a later scan that brings the
// model makes the page show it.
std::optional<LibraryModel> MainHomePageView::selectedModel() const
{
    return modelNamed(libraryManager_.models(), navigation_.selectedModelName());
}

// Can be repeated with nothing changed. The content has three cases: a model with a list already
// there gets its new data in place and without a fade, a model without a list gets a new one, and
// no model takes an existing list down. With neither model nor list the content stays as it is.
void MainHomePageView::refresh()
{
    const std::optional<LibraryModel> model = selectedModel();
    modelNameLabel_->setText(navigation_.selectedModelName().value_or(QString()));
    rows_->setCurrentWidget(model ? modelRow_ : pickerRow_);
    // The strip is as tall as the row it shows, not the tallest of the two.
    for (QWidget* row : {pickerRow_, modelRow_}) {
        // The stack leaves a row with an Ignored policy out of its size hint.
        const bool shown = row == rows_->currentWidget();
        row->setSizePolicy(shown ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                           shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    rows_->updateGeometry();
    refreshMenus();

    auto* stack = static_cast<QStackedLayout*>(contentArea_->layout());
    if (model) {
        if (fileList_) {
            fileList_->setModel(*model);
        } else {
            // Comes before the stack is switched, while the old content can still be pictured.
            startCrossFade();
            fileList_ = new ModelFileListView(*model, viewModel_, libraryManager_, ispmManager_, navigation_,
                                              contentArea_);
            connect(fileList_, &ModelFileListView::modelLinkActivated, this, [this] {
                setHighlightModelPicker(true);
                QTimer::singleShot(kModelPickerHighlightMs, this, [this] { setHighlightModelPicker(false); });
            });
            stack->addWidget(fileList_);
            stack->setCurrentWidget(fileList_);
        }
    } else if (fileList_) {
        // The list starts afresh the next time a model is chosen.
        startCrossFade();
        stack->setCurrentWidget(hero_);
        stack->removeWidget(fileList_);
        fileList_->hide();
        // Deleted from the event loop, so that a list whose own code led to this refresh can
        // return first. The pointer is cleared at once because the next refresh tests it.
        fileList_->deleteLater();
        fileList_ = nullptr;
    }
    glow_->setGlowEnabled(highlightModelPicker_ && !model);
}

void MainHomePageView::refreshMenus()
{
    const QList<LibraryModel>& models = libraryManager_.models();
    const QSet<QString>& favorites = libraryManager_.favorites();
    QMenu* favouritesMenu = favoritesButton_->menu();
    clearMenuLater(favouritesMenu);
    const QList<LibraryModel> favouriteModels = favoriteModels(models, favorites);
    for (const LibraryModel& model : favouriteModels) {
        // The action outlives this local list, so it holds its own copy of the name.
        const QString name = model.name;
        favouritesMenu->addAction(menuText(name), this, [this, name] {
            // Set before the name: the name's change runs selectedModelNameChanged, which reads
            // this flag to see whether the picker's list holds the model.
            navigation_.setShowAllModels(false);
            navigation_.setSelectedModelName(name);
        });
    }
    if (favouriteModels.isEmpty()) favouritesMenu->addAction(noFavoritesText())->setEnabled(false);
    QMenu* fullMenu = fullLibraryButton_->menu();
    clearMenuLater(fullMenu);
    for (const LibraryModel& model : models) {
        const QString name = model.name;
        // The star is in the text only; the action passes on the bare name, which is what the
        // lookup needs.
        const QString text = favorites.contains(name) ? name + QStringLiteral(" \u2605") : name;
        fullMenu->addAction(menuText(text), this, [this, name] {
            navigation_.setShowAllModels(true);
            navigation_.setSelectedModelName(name);
        });
    }
    // Both buttons follow the whole library: with models but no favourites, the favourites button
    // stays enabled and its menu shows the disabled line.
    favoritesButton_->setEnabled(!models.isEmpty());
    fullLibraryButton_->setEnabled(!models.isEmpty());
}

// If the name of a model that is no favourite arrives while the picker is limited to favourites,
// the displayed models lack it, and the picker is switched to the full library before refresh
// runs.
void MainHomePageView::selectedModelNameChanged()
{
    // Whoever chose the model, the picker in use must hold it.
    const std::optional<QString> name = navigation_.selectedModelName();
    if (needsFullLibraryFor(name, displayedModels(libraryManager_.models(), libraryManager_.favorites(),
                                                  navigation_.showAllModels()))) {
        navigation_.setShowAllModels(true);
    }
    refresh();
}

void MainHomePageView::setHighlightModelPicker(bool on)
{
    // Stored even while the model strip is up, so that refresh can light the glow when the picker
    // comes back.
    highlightModelPicker_ = on;
    glow_->setGlowEnabled(on && rows_->currentWidget() == pickerRow_);
}

void MainHomePageView::importFiles()
{
    const std::vector<ModelLibraryManager::ImportResult> results = libraryManager_.importFileWithPanel(services_);
    if (results.empty()) return;
    // Every file is imported; only the last one is chosen and opened. With
    // several chosen, which one that is was never the pilot's pick: an open
    // log or setup is replaced only when the pilot says so.
    const ModelLibraryManager::ImportResult last = results.back();
    bool open = true;
    std::optional<QString> replaced;
    if (last.isSetup && ispmManager_.document()) replaced = ispmManager_.document()->fileName();
    // Only a file of the same kind is at stake. Three imports that end with a setup, while just a
    // log is open, leave this empty, and no question is asked.
    if (!last.isSetup && viewModel_.log().selectedFileURL()) replaced = QFileInfo(*viewModel_.log().selectedFileURL()).fileName();
    if (results.size() > 1 && replaced) {
        const QString name = QFileInfo(last.url).fileName();
        open = services_.confirm(QStringLiteral("Open \u201C") + name + QStringLiteral("\u201D?"),
                                 QStringLiteral("%1 files were imported into the library. Opening \u201C").arg(results.size()) +
                                     name + QStringLiteral("\u201D closes \u201C") + *replaced + QStringLiteral("\u201D."),
                                 QStringLiteral("Open"), QStringLiteral("Keep \u201C") + *replaced + QStringLiteral("\u201D Open"),
                                 AlertRequest::Style::informational);
    }
    // The flow outlives the page (the user may switch sections meanwhile):
    // it holds only the objects the main view keeps for the window's life,
    // and ends with the navigation state.
    NavigationState* navigation = &navigation_;
    ModelLibraryManager* library = &libraryManager_;
    ISPMManager* ispm = &ispmManager_;
    TelemetryViewModel* viewModel = &viewModel_;
    // The last result and the answer are copied in, because this call's locals are gone when the
    // scan ends.
    awaitLibraryScan(libraryManager_, navigation, [navigation, library, ispm, viewModel, last, open] {
        if (!open) return;  // the imports are in the library; what is open stays
        navigation->setSelectedModelName(last.modelName);
        // The same rule as in selectedModelNameChanged, applied here too since the page and its
        // slot may be gone by now.
        if (needsFullLibraryFor(last.modelName, displayedModels(library->models(), library->favorites(),
                                                                navigation->showAllModels()))) {
            navigation->setShowAllModels(true);
        }
        if (last.isSetup) ispm->loadFile(last.url);
        else viewModel->log().openFileFromLibrary(last.url, last.modelName);
    });
}

void MainHomePageView::closeModel()
{
    // An open setup stays open: only the telemetry log belongs to the model.
    viewModel_.log().closeFile();
    // The change signal of the name brings the picker back through refresh, so no widget is
    // touched here.
    navigation_.setSelectedModelName(std::nullopt);
}

// Each showing asks for a new scan, so files that changed while the page was away can turn up.
void MainHomePageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once the event has returned: at start-up the window's own steps
    // (favourites, migrations) come before any scan.
    QTimer::singleShot(0, this, [this] { libraryManager_.scanLibrary(); });
}

// Pictures the content area as it is now and fades that picture out. It has to be called before
// the stack is switched, or the picture would already show the new content.
void MainHomePageView::startCrossFade()
{
    if (!contentArea_->isVisible() || contentArea_->size().isEmpty()) return;
    // The old layout's last look fades out over the new one.
    delete crossFade_;
    // The earlier snapshot had to go before this grab, or its half-faded picture would be caught
    // in the new one. Its effect and animation went with it.
    auto* snapshot = new QLabel(contentArea_);
    snapshot->setPixmap(contentArea_->grab());
    snapshot->setGeometry(contentArea_->rect());
    snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(snapshot);
    snapshot->setGraphicsEffect(effect);
    snapshot->show();
    snapshot->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", snapshot);
    fade->setDuration(kCrossFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade, &QPropertyAnimation::finished, snapshot, [snapshot] {
        // Hidden at once so that isCrossFading turns false. Deletion waits for the event loop,
        // because the animation sending this signal is a child of the snapshot.
        snapshot->hide();
        snapshot->deleteLater();
    });
    fade->start();
    crossFade_ = snapshot;
}

}  // namespace veltrana::app
