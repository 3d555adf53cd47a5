// The help window's text and its resize layout.
#include <QDir>
#include <QLabel>
#include <QtTest>
#include <memory>

#include "ui/fonts.h"
#include "ui/help_layout.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/twips.h"
#include "ui/window_test_support.h"

namespace kelvara {
namespace {

using namespace testsupport;

constexpr std::array<std::int16_t, HelpParagraphCount> kLengths = {267, 739, 172, 254, 136, 464};

struct LayoutCase {
  std::int64_t width;
  std::int64_t labelWidth;
  std::array<std::int64_t, HelpParagraphCount> tops;
  std::array<std::int64_t, HelpParagraphCount> heightSteps;
  std::int64_t windowHeight;
};

// 11550: the worked example of the design. The others were evaluated independently (Python,
// whose round() also rounds half to even) from the same rule: top = round(top + 20000 x length /
// (W - 500) + 300) from 400, h = round(h + 20000 x length / W + 300) from 1000, height h + 400.
const LayoutCase kLayoutCases[] = {
    {11550, 11050, {400, 1183, 2821, 3432, 4192, 4738}, {1762, 3342, 3940, 4680, 5215, 6318}, 6718},
    {6000, 5500, {400, 1671, 4658, 5583, 6807, 7602}, {2190, 4953, 5826, 6973, 7726, 9573}, 9973},
    {13500, 13000, {400, 1111, 2548, 3113, 3804, 4313}, {1696, 3091, 3646, 4322, 4823, 5810}, 6210},
    // Narrow windows: the running top passes 32767 and the layout still completes.
    {1050,
     550,
     {400, 10409, 37582, 44137, 53673, 58918},
     {6386, 20762, 24338, 29476, 32366, 41504},
     41904},
    {600,
     100,
     {400, 54100, 202200, 236900, 288000, 315500},
     {10200, 35133, 41166, 49933, 54766, 70533},
     70933},
    // Narrower than the label margin: the label width is taken as one twip for the estimate.
    {400,
     -100,
     {400, 5340700, 20121000, 23561300, 28641600, 31361900},
     {14650, 51900, 60800, 73800, 80900, 104400},
     104800},
};

}  // namespace

class HelpWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindow> main_;
  MessageLog messages_;

  HelpWindow* OpenHelp() {
    main_->ShowHelpWindow();
    HelpWindow* help = main_->helpWindow();
    if (help == nullptr || !QTest::qWaitForWindowExposed(help)) return nullptr;
    return help;
  }

  // Gives the window an outer width of `widthTwips` and returns once the layout has settled.
  void ResizeTo(HelpWindow* help, std::int64_t widthTwips, int heightPixels) {
    const TwipScale scale = TwipScale::Of(*help);
    const int frame = help->frameGeometry().width() - help->width();
    help->resize(scale.X(widthTwips) - frame, heightPixels);
    QCoreApplication::processEvents();
  }

  void CheckWindowLayout(HelpWindow* help, const LayoutCase& expected) {
    const TwipScale scale = TwipScale::Of(*help);
    QCOMPARE(help->layout().tops, expected.tops);
    QCOMPARE(help->layout().windowHeight, expected.windowHeight);
    QCOMPARE(help->frameGeometry().height(), scale.Y(expected.windowHeight));
    for (int i = 1; i <= HelpParagraphCount; ++i) {
      const QLabel* label = help->findChild<QLabel*>(QStringLiteral("Label1_%1").arg(i));
      QVERIFY(label != nullptr);
      QCOMPARE(label->y(), scale.Y(expected.tops[i - 1]));
      QCOMPARE(label->width(), scale.X(expected.labelWidth));
      QCOMPARE(label->x(), scale.X(120));
    }
    QCOMPARE(help->findChild<QLabel*>("Label0")->width(), scale.X(expected.labelWidth));
  }

 private slots:
  void initTestCase() { RegisterFontSubstitutions(); }

  void init() {
    main_ = std::make_unique<MainWindow>(QDir::tempPath());  // no file dialog is opened
    messages_.Attach(*main_);
  }
  void cleanup() { main_.reset(); }

  void paragraphsAreJoinedExactly() {
    const auto& paragraphs = HelpParagraphs();
    for (int i = 0; i < HelpParagraphCount; ++i) {
      QCOMPARE(paragraphs[i].size(), std::size_t(kLengths[i]));
    }
    // Pieces meet with the two blanks that begin every later piece, and the one piece that ends
    // in a blank keeps it.
    QVERIFY(paragraphs[0].find("data files.  It has been") != std::string::npos);
    QVERIFY(paragraphs[4].find("(int, nu).   P: centiphase") != std::string::npos);
    QVERIFY(paragraphs[5].find("string variables.  All else") != std::string::npos);
    QCOMPARE(paragraphs[2].substr(0, 26), std::string("A: Night number (str$, U)."));
    QCOMPARE(paragraphs[5].substr(paragraphs[5].size() - 11), std::string("the phases."));
  }

  void layoutFiguresFollowTheRule() {
    for (const LayoutCase& expected : kLayoutCases) {
      const HelpLayout layout = LayOutHelp(expected.width, kLengths);
      QCOMPARE(layout.labelWidth, expected.labelWidth);
      QCOMPARE(layout.tops, expected.tops);
      QCOMPARE(layout.heightSteps, expected.heightSteps);
      QCOMPARE(layout.windowHeight, expected.windowHeight);
    }
  }

  void windowOpensWithTheDesignAndLaysItselfOut() {
    HelpWindow* help = OpenHelp();
    QVERIFY(help != nullptr);
    const TwipScale scale = TwipScale::Of(*help);
    QCOMPARE(help->windowTitle(), QString("Help"));
    QCOMPARE(help->geometry().topLeft(), QPoint(scale.X(495), scale.Y(450)));
    QCOMPARE(help->width(), scale.X(11550));
    const QLabel* title = help->findChild<QLabel*>("Label0");
    QCOMPARE(title->text(), QString("Help - Kelvara"));
    QCOMPARE(title->font().family(), QString("Arial"));
    QCOMPARE(title->font().pointSizeF(), 15.75);
    QVERIFY(title->font().bold());
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    for (int i = 1; i <= HelpParagraphCount; ++i) {
      const QLabel* label = help->findChild<QLabel*>(QStringLiteral("Label1_%1").arg(i));
      QCOMPARE(label->text().toStdString(), HelpParagraphs()[i - 1]);
      QVERIFY(label->wordWrap() && label->isVisible());
      QCOMPARE(label->font().pointSizeF(), 8.25);
      QVERIFY(label->font().bold());
    }
    // First shown, the layout reads the outer width: the client area and the frame.
    const std::int64_t outer = scale.TwipsX(help->frameGeometry().width());
    CheckWindowLayout(help, LayoutCase{outer,
                                       outer - 500,
                                       LayOutHelp(outer, kLengths).tops,
                                       {},
                                       LayOutHelp(outer, kLengths).windowHeight});
    if (QTest::currentTestFailed()) return;
    ResizeTo(help, 11550, help->height());
    CheckWindowLayout(help, kLayoutCases[0]);
    // The heights of the paragraph labels stay as designed.
    QCOMPARE(help->findChild<QLabel*>("Label1_2")->height(), scale.Y(1935));
  }

  void narrowerIsTallerWiderIsShorterHeightFollowsWidth() {
    HelpWindow* help = OpenHelp();
    QVERIFY(help != nullptr);
    ResizeTo(help, 11550, help->height());
    const int designHeight = help->height();
    ResizeTo(help, 6000, help->height());
    CheckWindowLayout(help, kLayoutCases[1]);
    QVERIFY(help->height() > designHeight);
    ResizeTo(help, 13500, help->height());
    CheckWindowLayout(help, kLayoutCases[2]);
    QVERIFY(help->height() < designHeight);
    // Dragging only the bottom edge: the height goes back at once.
    const int height = help->height();
    help->resize(help->width(), height + 200);
    QCoreApplication::processEvents();
    QCOMPARE(help->height(), height);
    CheckWindowLayout(help, kLayoutCases[2]);
    // A very narrow window still lays out.
    ResizeTo(help, 1050, help->height());
    CheckWindowLayout(help, kLayoutCases[3]);
  }

  void closedAndShownAgainLaysOutAsTheFirstTime() {
    HelpWindow* first = OpenHelp();
    QVERIFY(first != nullptr);
    const QRect firstGeometry = first->geometry();
    const auto firstTops = first->layout().tops;
    ResizeTo(first, 6000, first->height());
    first->close();
    FlushDeletes();
    QVERIFY(main_->helpWindow() == nullptr);
    HelpWindow* again = OpenHelp();
    QVERIFY(again != nullptr);
    QCOMPARE(again->geometry(), firstGeometry);
    QCOMPARE(again->layout().tops, firstTops);
  }
};

}  // namespace kelvara

QTEST_MAIN(kelvara::HelpWindowTest)
#include "help_window_test.moc"
