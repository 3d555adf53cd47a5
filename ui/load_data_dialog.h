// The "Load Data" dialog: picks the photometry file to read. Its OK hides the dialog and hands
// the chosen directory and name on (fileChosen); the main window stores them, hides "DONE !!" and
// reads the file, so that a message of the reader appears with the dialog already closed.
// Created on first showing; OK and Cancel only hide it, closing it by its frame destroys it.
// The controls' object names are those of file_chooser.h.
#pragma once

#include <QString>
#include <QWidget>

#include "ui/file_chooser.h"

namespace kelvara {

class LoadDataDialog : public QWidget {
  Q_OBJECT

 public:
  // The lists start at `startDirectory`.
  LoadDataDialog(const QString& startDirectory, QWidget* parent);
  ~LoadDataDialog() override;

  FileChooser& chooser() { return chooser_; }

  void Ok();      // the OK button, and a double click on a file
  void Cancel();  // the Cancel button

 signals:
  // OK: the directory label's text and the name box's text, as they stand.
  void fileChosen(const QString& directory, const QString& name);
  // A message for the user (a directory or drive that cannot be read).
  void message(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FileChooser chooser_;
};

}  // namespace kelvara
