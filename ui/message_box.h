// The program's message box: modal, titled "Kelvara", with one OK button.
#pragma once

#include <QString>

class QWidget;

namespace kelvara {

// Shows `text` and returns when the user has pressed OK.
void ShowKelvaraMessage(QWidget* parent, const QString& text);

}  // namespace kelvara
