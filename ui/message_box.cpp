#include "ui/message_box.h"

#include <QLabel>
#include <QMessageBox>

namespace kelvara {
namespace {

// The detail as a second line, shown as it is (a file name may hold "<" and "&").
void SetDetail(QMessageBox& box, const QString& detail) {
  if (detail.isEmpty()) return;
  box.setInformativeText(detail);
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    label->setTextFormat(Qt::PlainText);
  }
}

}  // namespace

void ShowKelvaraMessage(QWidget* parent, const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kelvara"), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // file names may hold "<" and "&"
  SetDetail(box, detail);
  box.exec();
}

bool AskKelvaraQuestion(QWidget* parent, const QString& question, const QString& detail) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Kelvara"), question,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  SetDetail(box, detail);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace kelvara
