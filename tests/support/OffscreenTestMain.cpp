// main() of the offscreen tests: one GUI application for all cases. Painters
// need it for their fonts (QGuiApplication, no window); window tests build
// with TARVEX_TEST_WINDOWS for a QApplication.
#include <gtest/gtest.h>

#ifdef TARVEX_TEST_WINDOWS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

namespace {

// The offscreen platform's notes (window features it lacks, no runtime folder) say nothing about
// the program.
void Messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support")) ||
        text.contains(QLatin1String("XDG_RUNTIME_DIR"))) {
        return;
    }
    qt_message_output(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qInstallMessageHandler(Messages);
#ifdef TARVEX_TEST_WINDOWS
    // Windows may be watched on a display the caller chooses; test discovery
    // runs without the test environment, so offscreen is the default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    // Painters never need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
