#include "ui/save_results_dialog.h"

#include <QFile>
#include <QLineEdit>

#include "ui/main_window.h"
#include "ui/twips.h"

namespace kelvara {
namespace {

constexpr FileChooserDesign kSaveDesign = {2295, 5400};

}  // namespace

SaveResultsDialog::SaveResultsDialog(MainWindow& main)
    // A sizable frame without minimise and maximise buttons.
    : QWidget(&main, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      main_(main),
      chooser_(BuildFileChooser(*this, kSaveDesign, main.workingDirectory())) {
  setObjectName("SaveResultsDialog");
  setWindowTitle("Save As ...");
  setAttribute(Qt::WA_DeleteOnClose);
  setGeometry(TwipScale::Of(*this).Rect(1380, 1545, 6855, 6750));

  FillPatternBox(chooser_);
  ChoosePattern(chooser_, 0);

  ConnectFileChooser(
      *this, chooser_,
      [this](const Message& message) { main_.ShowMessage(QString::fromStdString(message.text)); },
      [this] { Ok(); }, [this] { Cancel(); });
}

SaveResultsDialog::~SaveResultsDialog() {
  DisconnectFileChooser(*this, chooser_);
}

void SaveResultsDialog::Ok() {
  ProgramState& state = main_.state();
  state.resultsDirectory = QFile::encodeName(chooser_.directory).toStdString();
  state.resultsFileName = QFile::encodeName(chooser_.Text1->text()).toStdString();
  main_.SaveResultsFile();
  hide();  // only once the writer has returned
}

void SaveResultsDialog::Cancel() {
  hide();
}

}  // namespace kelvara
