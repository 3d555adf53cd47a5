// The "Load Data" dialog: picks the photometry file to read. Its OK stores the chosen name and
// directory in the program state, hides the main window's "DONE !!", hides itself and reads the
// file. Created on first showing; OK and Cancel only hide it, closing it by its frame destroys it.
#pragma once

#include <QWidget>

#include "ui/file_chooser.h"

namespace kelvara {

class MainWindow;

class LoadDataDialog : public QWidget {
  Q_OBJECT

 public:
  explicit LoadDataDialog(MainWindow& main);
  ~LoadDataDialog() override;

  FileChooser& chooser() { return chooser_; }

  void Ok();      // Command1
  void Cancel();  // Command2

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainWindow& main_;
  FileChooser chooser_;
};

}  // namespace kelvara
