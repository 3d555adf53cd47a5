#include "ui/load_data_dialog.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

#include "ui/main_window.h"
#include "ui/twips.h"

namespace kelvara {
namespace {

constexpr FileChooserDesign kLoadDesign = {2415, 5520};

}  // namespace

LoadDataDialog::LoadDataDialog(MainWindow& main)
    // A fixed dialog frame without minimise and maximise buttons and without a taskbar entry.
    : QWidget(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      main_(main),
      chooser_(BuildFileChooser(*this, kLoadDesign, main.workingDirectory())) {
  setObjectName("LoadDataDialog");
  setWindowTitle("Load Data");
  setAttribute(Qt::WA_DeleteOnClose);
  const TwipScale scale = TwipScale::Of(*this);
  const QRect client = scale.Rect(4980, 1470, 6975, 6825);
  setGeometry(client);
  setFixedSize(client.size());

  chooser_.Text1->setText("location.dat");
  FillPatternBox(chooser_);
  SetFilePattern(chooser_, "*.csv");
  ChoosePattern(chooser_, 0);

  ConnectFileChooser(
      *this, chooser_,
      [this](const Message& message) { main_.ShowMessage(QString::fromStdString(message.text)); },
      [this] { Ok(); }, [this] { Cancel(); });
  // The mouse-press handler: a press on a file (once the list has selected it) or anywhere else
  // in the list puts the selected file's name back into the name box, also after typing.
  connect(chooser_.File1, &QListWidget::pressed, this, [this] { TakeSelectedFileName(chooser_); });
  chooser_.File1->viewport()->installEventFilter(this);
}

LoadDataDialog::~LoadDataDialog() {
  DisconnectFileChooser(*this, chooser_);
  chooser_.File1->viewport()->removeEventFilter(this);
}

bool LoadDataDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chooser_.File1->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    // A press on an entry is handled once the list has selected it (the pressed signal).
    if (chooser_.File1->itemAt(press->position().toPoint()) == nullptr) {
      TakeSelectedFileName(chooser_);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LoadDataDialog::Ok() {
  ProgramState& state = main_.state();
  state.dataDirectory = QFile::encodeName(chooser_.Label4->text()).toStdString();
  state.dataFileName = QFile::encodeName(chooser_.Text1->text()).toStdString();
  main_.HideDone();
  hide();
  main_.LoadDataFile();
}

void LoadDataDialog::Cancel() {
  hide();
}

}  // namespace kelvara
