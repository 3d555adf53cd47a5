/*
 * Wires the shared file chooser into a window: its controls lead to Ok, which emits the directory
 * and name, or to Cancel, and its reports leave through the message signal.
 */
#include "ui/save_results_dialog.h"

#include <QLineEdit>

#include "ui/twips.h"

namespace kelvara {
namespace {

constexpr FileChooserDesign kSaveDesign = {2295, 5400};

}  // namespace

SaveResultsDialog::SaveResultsDialog(const QString& startDirectory, QWidget* parent)
    // A sizable frame without minimise and maximise buttons.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      chooser_(BuildFileChooser(*this, kSaveDesign, startDirectory)) {
  setObjectName("SaveResultsDialog");
  setWindowTitle("Save As ...");
  setAttribute(Qt::WA_DeleteOnClose);
  setGeometry(TwipScale::Of(*this).Rect(1380, 1545, 6855, 6750));

  FillPatternBox(chooser_);
  ChoosePattern(chooser_, 0);

  ConnectFileChooser(
      *this, chooser_,
      [this](const Message& report) { emit message(QString::fromStdString(report.text)); },
      [this] { Ok(); }, [this] { Cancel(); });
}

// Child widgets are deleted by QWidget's destructor, after chooser_ is gone, so their handlers are
// cut off first.
SaveResultsDialog::~SaveResultsDialog() {
  DisconnectFileChooser(*this, chooser_);
}

void SaveResultsDialog::Ok() {
  // Cleared before the emit, during which a handler may call keepOpen(); a refusal from an earlier
  // OK must not linger.
  keepOpen_ = false;
  emit fileChosen(chooser_.directory, chooser_.nameBox->text());
  // Only now: the main window handles the signal directly, the results written.
  if (!keepOpen_) hide();
}

void SaveResultsDialog::Cancel() {
  hide();
}

}  // namespace kelvara
