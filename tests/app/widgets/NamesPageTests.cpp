/*
 * Shows the names page over the model of a synthetic log and checks that it holds a fixed notice,
 * with its title, hint and symbol, even though a log is open, then saves a picture of it.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "CenteredNotice.hpp"
#include "NamesPageView.hpp"
#include "SummaryPagesTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

TEST(NamesPageView, ShowsOnlyItsPlaceholderWhateverTheLog)
{
    apptest::SummaryPagesLog log;
    log.openSynthetic();
    NamesPageView page(log.model);
    page.resize(900, 650);
    page.show();
    const auto* notice = page.findChild<CenteredNotice*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->titleLabel()->text(), "Names");
    EXPECT_EQ(notice->hintLabel()->text(), "This page will be filled in later");
    EXPECT_EQ(notice->symbolLabel()->property("symbolName").toString(), "textformat.abc");
    apptest::summaryPagesShot(&page, QStringLiteral("names-page.png"));
}

}  // namespace
