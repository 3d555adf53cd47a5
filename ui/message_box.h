// The program's message boxes: modal, titled "Kelvara".
#pragma once

#include <QString>

class QWidget;

namespace kelvara {

// Shows `text` with one OK button and returns when the user has pressed it. A `detail` (where
// the message arose, "in sky.csv, line 12") stands as a second line below the text.
void ShowKelvaraMessage(QWidget* parent, const QString& text, const QString& detail = {});

// Asks `question` with the buttons Yes and No, No the default (Enter and Escape answer No);
// true when the user pressed Yes.
bool AskKelvaraQuestion(QWidget* parent, const QString& question, const QString& detail = {});

}  // namespace kelvara
