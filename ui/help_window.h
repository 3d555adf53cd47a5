// The help window "Help": what the program is for and the layout the data file must have. It
// fits its six paragraphs to its width whenever it is resized (help_layout.h) and sets its own
// height from the same estimate. The labels keep the design's names as Qt object names: Label0
// the title, "Label1_1" .. "Label1_6" the paragraphs.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "ui/help_layout.h"

class QLabel;

namespace kelvara {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent);

  // The layout last applied (twips), for a look from outside.
  const HelpLayout& layout() const { return layout_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void LayOut();

  QLabel* titleLabel_ = nullptr;                                   // Label0
  std::array<QLabel*, HelpParagraphCount + 1> paragraphLabels_{};  // [i] Label1_i, [0] unused

  // Layout state, kept while the window exists.
  std::array<std::int16_t, HelpParagraphCount> lengths_{};
  bool layoutReady_ = false;
  HelpLayout layout_;
  int unansweredRequests_ = 0;  // height requests in a row that did not take effect
};

}  // namespace kelvara
