// Test entry point: a Qt application object (the SQL drivers and widgets need
// one), on the offscreen platform where there is no display.
#include "common/language.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#ifdef OPLEVER_TEST_GUI
#include <QApplication>
#endif

int main(int argc, char** argv) {
    // Test discovery runs the binary before CTest sets the environment.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Scans a test makes are taken in at once, by the window and the built
    // program too; a test of the settle time sets its own.
    if (qEnvironmentVariableIsEmpty("OPLEVER_SETTLE_SECONDS")) {
        qputenv("OPLEVER_SETTLE_SECONDS", "0");
    }
    // Messages are compared in English, whatever the machine's locale; a test
    // of the Dutch texts chooses them itself.
    if (qEnvironmentVariableIsEmpty("OPLEVER_LANGUAGE")) {
        qputenv("OPLEVER_LANGUAGE", "en");
    }
    testing::InitGoogleTest(&argc, argv);
#ifdef OPLEVER_TEST_GUI
    QApplication application(argc, argv);
#else
    QCoreApplication application(argc, argv);
#endif
    oplever::installTranslations(oplever::languageOfEnvironment().language);
    return RUN_ALL_TESTS();
}
