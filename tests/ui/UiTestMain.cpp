// The main of every test of the operator program: one Qt application on the
// offscreen platform for the whole run.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/ProfileAccess.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::InstallProfileDecoding();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
