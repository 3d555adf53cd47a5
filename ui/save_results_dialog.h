// The "Save As ..." dialog: picks the results file to write. Its OK stores the chosen name and
// directory in the program state, writes the results file, and then hides itself. Created on
// first showing; OK and Cancel only hide it, closing it by its frame destroys it.
#pragma once

#include <QWidget>

#include "ui/file_chooser.h"

namespace kelvara {

class MainWindow;

class SaveResultsDialog : public QWidget {
  Q_OBJECT

 public:
  explicit SaveResultsDialog(MainWindow& main);
  ~SaveResultsDialog() override;

  FileChooser& chooser() { return chooser_; }

  void Ok();      // Command1
  void Cancel();  // Command2

 private:
  MainWindow& main_;
  FileChooser chooser_;
};

}  // namespace kelvara
