#include "ui/message_box.h"

#include <QMessageBox>

namespace kelvara {

void ShowKelvaraMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kelvara"), text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace kelvara
