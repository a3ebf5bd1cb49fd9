// The progress window of a long operation: shown only after half a second, its bar, its Cancel
// button and Escape, hidden at the scope's end, and no input to the main window meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "platform/clock.h"
#include "platform/edit_view.h"
#include "platform/progress.h"
#include "platform/window.h"
#include "platform/window_handle.h"
#include "support/main_fixture.h"

namespace {

class Progress : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        start();
        clock_test::useManualClock(100000);
    }
    void TearDown() override {
        clock_test::useRealClock();
        MainWindowFixture::TearDown();
    }
    // The visible progress window, or null.
    static QWidget* shown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("progress") && w->isVisible()) return w;
        return nullptr;
    }
    // Steps often enough that the scope reads the clock, as a caller's loop does.
    static bool steps(progress_scope& p, long long done, int calls = 200) {
        bool go = true;
        for (int i = 0; i < calls; ++i) go = p.step(done) && go;
        return go;
    }
    // A key typed into the edit view, delivered at the next turn of the event loop.
    void postKey(Qt::Key key, const char* text) {
        QCoreApplication::postEvent(ed->View(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(ed->View(), new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    }
};

TEST_F(Progress, ShowsOnlyAfterHalfASecondWithItsTextAndBar) {
    progress_scope p(win->HWindow, "Replacing...", 200, true);
    clock_test::advance(450);
    EXPECT_TRUE(steps(p, 10));
    EXPECT_EQ(shown(), nullptr);
    clock_test::advance(100);
    EXPECT_TRUE(steps(p, 50));
    QWidget* w = shown();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("OXE Editor"));
    EXPECT_EQ(w->parentWidget(), platform::topLevelWidgetOf(win->HWindow));
    QLabel* text = w->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Replacing..."));
    QProgressBar* bar = w->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value() * 4, bar->maximum());  // 50 of 200
    QPushButton* cancel = w->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));

    // The bar follows at most every 50 ms.
    clock_test::advance(10);
    steps(p, 150);
    EXPECT_EQ(bar->value() * 4, bar->maximum());
    clock_test::advance(50);
    steps(p, 150);
    EXPECT_EQ(bar->value() * 4, bar->maximum() * 3);
    EXPECT_FALSE(p.cancelled());
}

TEST_F(Progress, UnknownTotalShowsABusyBarAndNoCancelWhenItCannotStop) {
    progress_scope p(win->HWindow, "Reading the file...", 0, false);
    clock_test::advance(600);
    steps(p, 12345);
    QWidget* w = shown();
    ASSERT_NE(w, nullptr);
    QProgressBar* bar = w->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(w->findChild<QPushButton*>(), nullptr);
    // Escape cannot stop it either.
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    clock_test::advance(60);
    EXPECT_TRUE(steps(p, 1));
    EXPECT_FALSE(p.cancelled());
}

// Cancel and Escape, pressed in the progress window or typed into the main window.
TEST_F(Progress, CancelOrEscapeMakesStepAnswerFalse) {
    enum How { Click, EscapeInWindow, EscapeInMainWindow };
    for (How how : {Click, EscapeInWindow, EscapeInMainWindow}) {
        SCOPED_TRACE(how);
        progress_scope p(win->HWindow, "Searching...", 10, true);
        clock_test::advance(600);
        ASSERT_TRUE(steps(p, 1));
        QWidget* w = shown();
        ASSERT_NE(w, nullptr);
        if (how == Click)
            QMetaObject::invokeMethod(w->findChild<QPushButton*>(), "click", Qt::QueuedConnection);
        else
            QCoreApplication::postEvent(
                how == EscapeInWindow ? static_cast<QObject*>(w) : static_cast<QObject*>(ed->View()),
                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        EXPECT_FALSE(p.cancelled());
        clock_test::advance(60);
        EXPECT_FALSE(steps(p, 2));
        EXPECT_TRUE(p.cancelled());
        EXPECT_FALSE(p.step(3));  // and stays cancelled
    }
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(Progress, TheScopesEndHidesTheWindow) {
    {
        progress_scope p(win->HWindow, "Saving...", 10, false);
        clock_test::advance(600);
        steps(p, 5);
        ASSERT_NE(shown(), nullptr);
    }
    EXPECT_EQ(shown(), nullptr);
    // A scope that ends before half a second never shows anything.
    {
        progress_scope p(win->HWindow, "Saving...", 10, false);
        clock_test::advance(300);
        steps(p, 5);
    }
    EXPECT_EQ(shown(), nullptr);
}

// The window that had the keyboard before the progress window showed has it again afterwards (a
// dialog whose run showed progress takes the next key).
TEST_F(Progress, TheKeyboardGoesBackToTheWindowThatHadIt) {
    QWidget dialog;
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    dialog.activateWindow();
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &dialog);
    {
        progress_scope p(win->HWindow, "Replacing...", 10, true);
        clock_test::advance(600);
        steps(p, 5);
        QWidget* w = shown();
        ASSERT_NE(w, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), w);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &dialog);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// Keys typed into the main window while the window shows are dropped, not handled in the middle
// of the operation; once it ended they are handled again.
TEST_F(Progress, InputToTheMainWindowIsNotHandledMeanwhile) {
    setText("abc|");
    type("i");
    {
        progress_scope p(win->HWindow, "Replacing...", 10, true);
        clock_test::advance(600);
        steps(p, 1);
        ASSERT_NE(shown(), nullptr);
        postKey(Qt::Key_X, "x");
        clock_test::advance(60);
        EXPECT_TRUE(steps(p, 2));
        EXPECT_EQ(marked(), "abc|");
    }
    postKey(Qt::Key_Y, "y");
    QCoreApplication::processEvents();
    EXPECT_EQ(marked(), "abcy|");
}

// Before the window shows, nothing is pumped: a key typed ahead waits for the operation's end.
TEST_F(Progress, AKeyTypedBeforeTheWindowShowsIsKeptForLater) {
    setText("abc|");
    type("i");
    {
        progress_scope p(win->HWindow, "Replacing...", 10, true);
        postKey(Qt::Key_X, "x");
        clock_test::advance(100);
        EXPECT_TRUE(steps(p, 2));
        EXPECT_EQ(marked(), "abc|");
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(marked(), "abcx|");
}

// A pump of the caller's own while the scope lives (a dialog that takes its own Cancel): the
// owner's window takes no input, another window does, and the progress window's Cancel works.
TEST_F(Progress, AnotherPumpDeliversNoInputToTheOwnersWindow) {
    setText("abc|");
    type("i");
    QWidget other;
    other.show();
    int others = 0;
    struct Count : QObject {
        int* n;
        explicit Count(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++*n;
            return false;
        }
    } count(&others);
    other.installEventFilter(&count);
    {
        progress_scope p(win->HWindow, "Replacing...", 10, true);
        postKey(Qt::Key_X, "x");
        QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        PumpMessages();
        EXPECT_EQ(marked(), "abc|");
        EXPECT_EQ(others, 1);
        clock_test::advance(600);
        steps(p, 1);
        QWidget* w = shown();
        ASSERT_NE(w, nullptr);
        QMetaObject::invokeMethod(w->findChild<QPushButton*>(), "click", Qt::QueuedConnection);
        PumpMessages();
        EXPECT_TRUE(p.cancelled());
        EXPECT_FALSE(p.step(1));
    }
    postKey(Qt::Key_Y, "y");
    PumpMessages();
    EXPECT_EQ(marked(), "abcy|");
}

// The owner's window going away while the window shows takes the window with it; the scope goes
// on without it and ends cleanly.
TEST_F(Progress, TheOwnerGoingAwayMeanwhileLeavesNothingBehind) {
    {
        progress_scope p(win->HWindow, "Replacing...", 10, true);
        clock_test::advance(600);
        steps(p, 1);
        ASSERT_NE(shown(), nullptr);
        DestroyWindow(win->HWindow);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the widgets go now
        EXPECT_EQ(shown(), nullptr);
        clock_test::advance(60);
        EXPECT_TRUE(steps(p, 5));
        clock_test::advance(60);
        EXPECT_TRUE(steps(p, 5));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), nullptr);
}

}  // namespace
