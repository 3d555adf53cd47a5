// The "Save As ..." dialog: picks the results file to write. Its OK hands the chosen directory
// and name on (fileChosen), which the main window stores and writes the results file to, and
// hides the dialog only once that has returned. Created on first showing; OK and Cancel only
// hide it, closing it by its frame destroys it. The controls' object names are those of
// file_chooser.h.
#pragma once

#include <QString>
#include <QWidget>

#include "ui/file_chooser.h"

namespace kelvara {

class SaveResultsDialog : public QWidget {
  Q_OBJECT

 public:
  // The lists start at `startDirectory`.
  SaveResultsDialog(const QString& startDirectory, QWidget* parent);
  ~SaveResultsDialog() override;

  FileChooser& chooser() { return chooser_; }

  void Ok();      // the OK button, and a double click on a file
  void Cancel();  // the Cancel button
  // Called while fileChosen is handled: the dialog stays open after it (the user declined to
  // replace the chosen file and may choose another name).
  void keepOpen() { keepOpen_ = true; }

 signals:
  // OK: the directory list's path and the name box's text, as it stands. Connect it directly:
  // the dialog hides itself when the signal returns, the results written.
  void fileChosen(const QString& directory, const QString& name);
  // A message for the user (a directory or drive that cannot be read).
  void message(const QString& text);

 private:
  FileChooser chooser_;
  bool keepOpen_ = false;
};

}  // namespace kelvara
