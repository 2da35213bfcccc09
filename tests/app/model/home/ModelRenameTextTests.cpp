#include "model/home/ModelRenameText.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

struct RenameTextCase {
    const char16_t* text;
    const char16_t* name;
};

TEST(ModelRenameText, TrimsBlanksAndTabsOnlyAndOffersRenameWhenANameRemains)
{
    const RenameTextCase cases[] = {
        {u"  Cub 2 ", u"Cub 2"},
        {u"\tCub\t ", u"Cub"},
        {u"Cub  2", u"Cub  2"},              // inner blanks belong to the name
        {u"\u00A0Cub\u00A0", u"Cub"},        // a no-break space is a blank too
        {u"\nCub\n", u"\nCub\n"},            // line breaks reach the library, which refuses them
        {u" a/b ", u"a/b"},                  // the library decides what a file name can hold
        {u"", u""},
        {u"   ", u""},
        {u"\t \t", u""},
    };
    for (const RenameTextCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString expected = QString::fromUtf16(c.name);
        EXPECT_EQ(modelNameFromRenameText(text), expected) << text.toStdString();
        EXPECT_EQ(isRenameTextUsable(text), !expected.isEmpty()) << text.toStdString();
    }
}

}  // namespace
}  // namespace veltrana::app
