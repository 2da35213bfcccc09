/*
 * Checks the one shared time selection: what selecting and clearing store, which signals they send
 * and in what order, and the text line made from a selection. A property signal stands for a
 * changed value, while timeSelected follows a repeated selection too, so a listener can react to a
 * second click on the same point.
 */
#include <gtest/gtest.h>

#include "model/time/TimeSelectionManager.hpp"

namespace veltrana::app {
namespace {

using Source = TimeSelectionManager::SelectionSource;

// The manager outlives each test, so a selection left behind would reach the next one and could
// swallow the change signals it waits for.
class TimeSelectionManagerTest : public ::testing::Test {
protected:
    void SetUp() override { TimeSelectionManager::shared().clearSelection(); }
    void TearDown() override { TimeSelectionManager::shared().clearSelection(); }
};

TEST_F(TimeSelectionManagerTest, SharedIsOneInstance)
{
    EXPECT_EQ(&TimeSelectionManager::shared(), &TimeSelectionManager::shared());
}

TEST_F(TimeSelectionManagerTest, SelectingStoresTimeSessionAndSourceInOrder)
{
    TimeSelectionManager& manager = TimeSelectionManager::shared();
    QStringList order;
    auto record = [&order](const char* name) { return [&order, name] { order << QString::fromLatin1(name); }; };
    // Ends the connections with the test: declared after `order`, it is destroyed first, so no
    // lambda can write to a dead list while the manager lives on.
    QObject context;
    QObject::connect(&manager, &TimeSelectionManager::selectedTimestampChanged, &context, record("time"));
    QObject::connect(&manager, &TimeSelectionManager::selectedSessionNumberChanged, &context, record("session"));
    QObject::connect(&manager, &TimeSelectionManager::selectionSourceChanged, &context, record("source"));
    QObject::connect(&manager, &TimeSelectionManager::timeSelected, &context, record("selected"));

    // Sender and context share a thread, so the slots run inside this call and the list is
    // complete without an event loop.
    manager.selectTime(42.0, 2, Source::grid);
    EXPECT_EQ(manager.selectedTimestamp(), 42.0);
    EXPECT_EQ(manager.selectedSessionNumber(), 2);
    EXPECT_EQ(manager.selectionSource(), Source::grid);
    EXPECT_EQ(order, (QStringList{"time", "session", "source", "selected"}));

    // The same selection again changes no property but is still announced.
    order.clear();
    manager.selectTime(42.0, 2, Source::grid);
    EXPECT_EQ(order, QStringList{"selected"});

    manager.selectTime(7.25, 3, Source::map);
    EXPECT_EQ(manager.selectedTimestamp(), 7.25);
    EXPECT_EQ(manager.selectedSessionNumber(), 3);
    EXPECT_EQ(manager.selectionSource(), Source::map);
}

TEST_F(TimeSelectionManagerTest, ClearingEmptiesAllThreeAndRepeatsQuietly)
{
    TimeSelectionManager& manager = TimeSelectionManager::shared();
    manager.selectTime(1.5, 1, Source::graph);
    manager.clearSelection();
    EXPECT_FALSE(manager.selectedTimestamp());
    EXPECT_FALSE(manager.selectedSessionNumber());
    EXPECT_EQ(manager.selectionSource(), Source::none);
    int changes = 0;
    QObject context;
    // Connected after the first clear, so the count covers just the repeated one.
    QObject::connect(&manager, &TimeSelectionManager::selectedTimestampChanged, &context, [&changes] { ++changes; });
    manager.clearSelection();
    EXPECT_EQ(changes, 0);
}

TEST_F(TimeSelectionManagerTest, TheLineShowsTheShortestTimeWithAFraction)
{
    // 42.0 keeps its one decimal, and 0.1 is not spelled out to its longer binary value.
    EXPECT_EQ(TimeSelectionManager::selectionLine(42.0, 2, Source::grid),
              QStringLiteral("[TimeSelection] Selected time: 42.0s, session: 2, source: grid"));
    EXPECT_EQ(TimeSelectionManager::selectionLine(12.5, 1, Source::graph),
              QStringLiteral("[TimeSelection] Selected time: 12.5s, session: 1, source: graph"));
    EXPECT_EQ(TimeSelectionManager::selectionLine(0.1, 4, Source::map),
              QStringLiteral("[TimeSelection] Selected time: 0.1s, session: 4, source: map"));
}

}  // namespace
}  // namespace veltrana::app
