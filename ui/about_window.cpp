/*
 * Builds a small fixed-size window from a static table of text rows. The constructor sets the
 * window's flags, colour and font first, then turns the design's twips into pixels through one
 * TwipScale and makes a child label for each row. The name row is restyled afterwards through its
 * object name, so the table and that lookup have to agree.
 */
#include "ui/about_window.h"

#include <QLabel>
#include <QScreen>

#include "kelvara_version.h"
#include "ui/fonts.h"
#include "ui/twips.h"

namespace kelvara {
namespace {

// One row of the window, with top and height in twips. A null text selects the version string,
// which the constructor puts together at run time.
struct AboutLine {
  const char* name;
  int top;
  int height;
  Qt::Alignment alignment;
  const char* text;
};

// All 120 twips from the left and 3855 twips wide.
constexpr AboutLine kLines[] = {
    {"Label1", 0, 375, Qt::AlignHCenter, "Kelvara"},
    {"Label2", 480, 255, Qt::AlignHCenter, "Timing routines by the Kelvara developers"},
    {"Label6", 840, 255, Qt::AlignHCenter, nullptr},  // the version, from kelvara_version.h
    {"Label9", 1200, 255, Qt::AlignHCenter, "Copyright (C) the Kelvara developers"},
    {"Label8", 1560, 255, Qt::AlignHCenter, "------------------------------"},
    {"Label3", 1920, 255, Qt::AlignLeft, "Kelvara is free: pass it on at will."},
    {"Label4", 2280, 255, Qt::AlignLeft, "Please report bugs, plus suggestions to:"},
    {"Label5", 2640, 255, Qt::AlignHCenter, "the Kelvara issue tracker"},
};

}  // namespace

AboutWindow::AboutWindow(QWidget* parent)
    // A fixed single frame without minimise and maximise buttons.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("AboutWindow");
  setWindowTitle("About");
  // Closing the window also destroys it, so a plain pointer to it must not be used after the
  // close.
  setAttribute(Qt::WA_DeleteOnClose);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(224, 224, 224));
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(SansSerifFont(8.25, true));

  const TwipScale scale = TwipScale::Of(*this);
  setFixedSize(scale.X(4050), scale.Y(3030));
  const QString version = QStringLiteral("Version %1.%2 of %3")
                              .arg(VersionMajor)
                              .arg(VersionMinor)
                              .arg(QLatin1String(VersionDate.data(), VersionDate.size()));
  for (const AboutLine& line : kLines) {
    auto* label = new QLabel(line.text != nullptr ? QString::fromLatin1(line.text) : version, this);
    label->setObjectName(QString::fromLatin1(line.name));
    // The rows have to fit the 4050 by 3030 window: 120 + 3855 = 3975 across, and the last row
    // ends at 2640 + 255 = 2895.
    label->setGeometry(scale.Rect(120, line.top, 3855, line.height));
    label->setAlignment(line.alignment | Qt::AlignTop);
    label->setWordWrap(true);
  }
  // This finds the label made from the first table row, so that row must keep this exact name.
  auto* name = findChild<QLabel*>("Label1");
  name->setFont(DesignFont("Arial", 13.5, true));
  QPalette namePalette = name->palette();
  namePalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
  name->setPalette(namePalette);

  // Set-up: the top-left corner of the screen, whatever the design position was.
  const QScreen* screen = this->screen();
  // move() places the window's frame, not its contents, so the title bar stays on the screen. A
  // second screen's corner need not be (0, 0), hence the query.
  move(screen != nullptr ? screen->geometry().topLeft() : QPoint(0, 0));
}

}  // namespace kelvara
