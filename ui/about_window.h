// The About window "About": the program's name, the credit, the version, the terms and where to
// report bugs. It opens at the screen's top-left corner each time it is created.
#pragma once

#include <QWidget>

namespace kelvara {

class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  explicit AboutWindow(QWidget* parent);
};

}  // namespace kelvara
