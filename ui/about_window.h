// The About window "About": the program's name, the credit, the version, the terms and where to
// report bugs. It opens at the screen's top-left corner each time it is created. Its labels keep
// the design's names as Qt object names, from the top: Label1 (the name), Label2, Label6 (the
// version), Label9, Label8, Label3, Label4, Label5.
#pragma once

#include <QWidget>

namespace kelvara {

class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  explicit AboutWindow(QWidget* parent);
};

}  // namespace kelvara
