// The About window: its design, and where it opens.
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QtTest>
#include <memory>

#include "ui/about_window.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/twips.h"
#include "ui/window_test_support.h"

namespace kelvara {

using namespace testsupport;

// Qt Test calls the private slots by name: initTestCase once, then init and cleanup around each
// test slot. Each test therefore starts with a main window of its own.
class AboutWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindow> main_;
  MessageLog messages_;

 private slots:
  // This comes before a window exists, because the test below measures text widths in the
  // resulting fonts.
  void initTestCase() { RegisterFontSubstitutions(); }

  void init() {
    main_ = std::make_unique<MainWindow>(QDir::tempPath());  // no file dialog is opened
    messages_.Attach(*main_);
  }
  // Runs after a failed test too: a failing QCOMPARE or QVERIFY just returns from the slot.
  void cleanup() { main_.reset(); }

  void aboutOpensAtTheScreensTopLeft() {
    main_->ShowAboutWindow();
    AboutWindow* about = main_->aboutWindow();
    // The null check comes first, so the wait never gets a null window. The frame's position is
    // dependable only after the window has been exposed.
    QVERIFY(about != nullptr && QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->frameGeometry().topLeft(), about->screen()->geometry().topLeft());
    const TwipScale scale = TwipScale::Of(*about);
    QCOMPARE(about->windowTitle(), QString("About"));
    QCOMPARE(about->size(), QSize(scale.X(4050), scale.Y(3030)));
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QCOMPARE(about->palette().color(QPalette::Window), QColor(224, 224, 224));

    // The expected rows are written out again, in twips, because the window's own table is private
    // to its source file.
    struct Line {
      const char* name;
      int top, height;
      const char* text;  // nullptr: our own wording, only non-empty
    };
    const Line lines[] = {
        {"Label1", 0, 375, "Kelvara"},
        {"Label2", 480, 255, nullptr},
        {"Label6", 840, 255, "Version 1.2 of 2005-02-11"},
        {"Label9", 1200, 255, nullptr},
        {"Label8", 1560, 255, "------------------------------"},
        {"Label3", 1920, 255, nullptr},
        {"Label4", 2280, 255, "Please report bugs, plus suggestions to:"},
        {"Label5", 2640, 255, nullptr},
    };
    for (const Line& line : lines) {
      const QLabel* label = about->findChild<QLabel*>(line.name);
      QVERIFY(label != nullptr);
      QCOMPARE(label->geometry(), scale.Rect(120, line.top, 3855, line.height));
      if (line.text != nullptr) QCOMPARE(label->text(), QString(line.text));
      QVERIFY(!label->text().isEmpty());
      // One line each, readable in the installed fonts.
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), line.name);
    }
    QCOMPARE(about->findChild<QLabel*>("Label1")->palette().color(QPalette::WindowText),
             QColor(0, 0, 128));

    // Moved away, closed, opened again: back at the corner.
    about->move(200, 150);
    // Closing only schedules the deletion, so it has to be carried out before the window is opened
    // again. `about` must not be used from here on.
    about->close();
    FlushDeletes();
    main_->ShowAboutWindow();
    QVERIFY(main_->aboutWindow() != nullptr);
    QCOMPARE(main_->aboutWindow()->frameGeometry().topLeft(),
             main_->aboutWindow()->screen()->geometry().topLeft());
  }
};

}  // namespace kelvara

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(kelvara::AboutWindowTest)
#include "about_window_test.moc"
