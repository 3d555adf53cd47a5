#include "ui/help_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>

#include "ui/fonts.h"
#include "ui/twips.h"

namespace kelvara {
namespace {

// Left, top, width, height (twips) of the paragraph labels as designed; the layout replaces the
// tops and widths and never the heights, so a paragraph that does not fit is cut at its bottom.
struct LabelPlace {
  int left, top, width, height;
};
constexpr LabelPlace kParagraphPlaces[HelpParagraphCount] = {
    {120, 480, 8055, 2175},   {120, 2040, 8895, 1935},  {120, 4080, 9375, 2295},
    {120, 9000, 10695, 2295}, {120, 6480, 10215, 2295}, {120, 11400, 11535, 1455},
};
constexpr int kTitleLeft = 120;
constexpr int kTitleHeight = 375;
// A window manager may refuse the height the layout asks for (a window taller than the screen);
// asking again and again would be a tug of war with it, so the layout gives up after a few
// requests in a row that did not give the window its height. A height the user drags is undone
// at once, since that request is answered.
constexpr int kMaxUnansweredRequests = 3;

}  // namespace

HelpWindow::HelpWindow(QWidget* parent)
    // A sizable frame without minimise and maximise buttons.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("HelpWindow");
  setWindowTitle("Help");
  setAttribute(Qt::WA_DeleteOnClose);
  // The desktop's window colours (a text window's background and text).
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(SansSerifFont(8.25, true));

  const TwipScale scale = TwipScale::Of(*this);
  titleLabel_ = new QLabel(this);
  titleLabel_->setObjectName("Label0");
  titleLabel_->setGeometry(scale.Rect(kTitleLeft, 0, 11415, kTitleHeight));
  titleLabel_->setFont(DesignFont("Arial", 15.75, true));
  titleLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QPalette titlePalette = titleLabel_->palette();
  titlePalette.setColor(QPalette::WindowText, QColor(192, 0, 0));
  titleLabel_->setPalette(titlePalette);
  for (int i = 1; i <= HelpParagraphCount; ++i) {
    const LabelPlace& place = kParagraphPlaces[i - 1];
    paragraphLabels_[i] = new QLabel(this);
    paragraphLabels_[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
    paragraphLabels_[i]->setGeometry(scale.Rect(place.left, place.top, place.width, place.height));
    paragraphLabels_[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    paragraphLabels_[i]->setWordWrap(true);
  }
  setGeometry(scale.Rect(495, 450, 11550, 13020));

  // Set-up: fill the labels, then lay the window out.
  titleLabel_->setText("Help - Kelvara");
  const auto& paragraphs = HelpParagraphs();
  for (int i = 1; i <= HelpParagraphCount; ++i) {
    const std::string& text = paragraphs[i - 1];
    paragraphLabels_[i]->setText(QString::fromStdString(text));
    paragraphLabels_[i]->show();
    lengths_[i - 1] = static_cast<std::int16_t>(text.size());
  }
  layoutReady_ = true;
  LayOut();
}

void HelpWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (layoutReady_) LayOut();
}

// Shown for the first time the window has its frame, and the layout reads the outer width.
void HelpWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (layoutReady_) LayOut();
}

void HelpWindow::closeEvent(QCloseEvent* event) {
  layoutReady_ = false;
  QWidget::closeEvent(event);
}

void HelpWindow::LayOut() {
  const TwipScale scale = TwipScale::Of(*this);
  const std::int64_t width = scale.TwipsX(frameGeometry().width());
  layout_ = LayOutHelp(width, lengths_);

  const int labelWidth = scale.X(std::max<std::int64_t>(layout_.labelWidth, 0));
  titleLabel_->setGeometry(scale.X(kTitleLeft), 0, labelWidth, scale.Y(kTitleHeight));
  for (int i = 1; i <= HelpParagraphCount; ++i) {
    paragraphLabels_[i]->setGeometry(scale.X(kParagraphPlaces[i - 1].left),
                                     scale.Y(layout_.tops[i - 1]), labelWidth,
                                     scale.Y(kParagraphPlaces[i - 1].height));
  }

  // The outer height is h + 400; the frame's own share of it stays as it is.
  const int frameExtra = frameGeometry().height() - height();
  const int wanted = std::max(scale.Y(layout_.windowHeight) - frameExtra, 1);
  if (wanted == height()) {
    unansweredRequests_ = 0;
    return;
  }
  if (unansweredRequests_ >= kMaxUnansweredRequests) return;
  ++unansweredRequests_;
  resize(this->width(), wanted);
}

}  // namespace kelvara
