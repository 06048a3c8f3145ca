// The wait window, the debug output window and the About box.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include "WindowFixture.h"
#include "base/ui/DebugInfoWindow.h"
#include "base/ui/WaitWindow.h"

using namespace tarvex;
using namespace tarvex::test;

// The abort flag set by the button lasts until the next Show, which clears it and resets the
// progress bar to 0. SetProgress caps values over 100, so 140 shows as 100.
TEST(WaitWindow, ApplicationModalAndAbortClearedWhenShown) {
    ui::WaitWindow w;
    EXPECT_EQ(w.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(w.windowTitle(), "Tarvex");
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    w.Show("Saving results...");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Find<QLabel>(w, "Message")->text(), "Saving results...");
    QTest::mouseClick(Find<QPushButton>(w, "AbortButton"), Qt::LeftButton);
    EXPECT_TRUE(w.AbortRequested());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible()) << "no control box: Escape does not close it";
    w.SetProgress(140);
    EXPECT_EQ(Find<QProgressBar>(w, "ProgressInfo")->value(), 100);
    w.Hide();
    w.Show("Loading results...");
    EXPECT_FALSE(w.AbortRequested());
    EXPECT_EQ(Find<QProgressBar>(w, "ProgressInfo")->value(), 0);
    w.Hide();
}

// The window mirrors the log with LF line ends instead of CRLF and keeps following it as lines are
// added. After 200 appends, both the text cursor and the scroll bar must sit at the end.
TEST(DebugInfoWindow, FollowsTheLogWithTheNewestLineInView) {
    DebugLog log;
    log.DebugOut("Read data already in progress");
    ui::DebugInfoWindow w(log);
    EXPECT_EQ(w.windowTitle(), "Debug Info");
    w.show();
    EXPECT_EQ(Find<QPlainTextEdit>(w, "txtDebugInfo_")->toPlainText(), "Read data already in progress\n");
    for (int i = 0; i < 200; ++i)
        log.DebugOut(QString("Messdauer: %1").arg(i));
    EXPECT_TRUE(Find<QPlainTextEdit>(w, "txtDebugInfo_")->toPlainText().endsWith("Messdauer: 199\n"));
    EXPECT_EQ(Find<QPlainTextEdit>(w, "txtDebugInfo_")->textCursor().position(),
              Find<QPlainTextEdit>(w, "txtDebugInfo_")->toPlainText().size());
    EXPECT_EQ(Find<QPlainTextEdit>(w, "txtDebugInfo_")->verticalScrollBar()->value(),
              Find<QPlainTextEdit>(w, "txtDebugInfo_")->verticalScrollBar()->maximum());
}

// The About menu action shows exactly one message through the fixture's recorder, with information
// style. Its text starts with a newline and holds three newlines in all.
TEST_F(WindowTest, AboutBox) {
    Open(false);
    Control<QAction>("mnu_About")->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "About Norvik Tarvex");
    EXPECT_EQ(messages.shown[0].style, kMsgInformation);
    EXPECT_TRUE(messages.shown[0].text.startsWith("\nNorvik Tarvex Version 1.0.0\n"));
    EXPECT_EQ(messages.shown[0].text.count('\n'), 3);
}
