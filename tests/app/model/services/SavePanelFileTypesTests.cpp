/*
 * Checks how a save dialog's file type choice yields an extension, and how that extension is put
 * on a file name in place of the old one.
 */
#include <gtest/gtest.h>

#include "model/services/ApplicationServices.hpp"

using namespace veltrana::app;

TEST(SavePanelFileTypes, ExtensionOfAChoiceAndSwappingIt) {
    EXPECT_EQ(fileTypeExtension("PNG (*.png)"), "png");
    EXPECT_EQ(fileTypeExtension("PDF (*.pdf)"), "pdf");
    EXPECT_EQ(fileTypeExtension("All files"), "");
    struct Case {
        const char* name;
        const char* extension;
        const char* result;
    };
    // Just the last extension of the file name is replaced, so "x.v1.png" becomes "x.v1.pdf". A
    // dot in a folder name does not count: "/home/a.b/untitled" gains ".pdf".
    for (const Case c : {Case{"flight_map_session2.png", "pdf", "flight_map_session2.pdf"},
                         Case{"flight_map_session2.pdf", "png", "flight_map_session2.png"},
                         Case{"untitled", "pdf", "untitled.pdf"},
                         Case{"/home/a.b/untitled", "pdf", "/home/a.b/untitled.pdf"},
                         Case{"/home/a.b/x.v1.png", "pdf", "/home/a.b/x.v1.pdf"}}) {
        EXPECT_EQ(withFileExtension(c.name, c.extension), c.result) << c.name;
    }
}
