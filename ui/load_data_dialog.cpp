#include "ui/load_data_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

#include "ui/twips.h"

namespace kelvara {
namespace {

constexpr FileChooserDesign kLoadDesign = {2415, 5520};

}  // namespace

LoadDataDialog::LoadDataDialog(const QString& startDirectory, QWidget* parent)
    // A fixed dialog frame without minimise and maximise buttons and without a taskbar entry.
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      chooser_(BuildFileChooser(*this, kLoadDesign, startDirectory)) {
  setObjectName("LoadDataDialog");
  setWindowTitle("Load Data");
  setAttribute(Qt::WA_DeleteOnClose);
  const TwipScale scale = TwipScale::Of(*this);
  const QRect client = scale.Rect(4980, 1470, 6975, 6825);
  setGeometry(client);
  setFixedSize(client.size());

  chooser_.nameBox->setText("location.dat");
  FillPatternBox(chooser_);
  SetFilePattern(chooser_, "*.csv");
  ChoosePattern(chooser_, 0);

  ConnectFileChooser(
      *this, chooser_,
      [this](const Message& report) { emit message(QString::fromStdString(report.text)); },
      [this] { Ok(); }, [this] { Cancel(); });
  // The mouse-press handler: a press on a file (once the list has selected it) or anywhere else
  // in the list puts the selected file's name back into the name box, also after typing.
  connect(chooser_.fileList, &QListWidget::pressed, this,
          [this] { TakeSelectedFileName(chooser_); });
  chooser_.fileList->viewport()->installEventFilter(this);
}

LoadDataDialog::~LoadDataDialog() {
  DisconnectFileChooser(*this, chooser_);
  chooser_.fileList->viewport()->removeEventFilter(this);
}

bool LoadDataDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chooser_.fileList->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    // A press on an entry is handled once the list has selected it (the pressed signal).
    if (chooser_.fileList->itemAt(press->position().toPoint()) == nullptr) {
      TakeSelectedFileName(chooser_);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LoadDataDialog::Ok() {
  const QString directory = chooser_.directoryLabel->text();
  const QString name = chooser_.nameBox->text();
  hide();
  emit fileChosen(directory, name);
}

void LoadDataDialog::Cancel() {
  hide();
}

}  // namespace kelvara
