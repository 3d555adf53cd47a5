#include "ui/fonts.h"

#include <QStringList>

namespace kelvara {

void RegisterFontSubstitutions() {
  // "MS Sans Serif" has no fontconfig alias; Arial usually maps to Liberation Sans through
  // fontconfig, but say it here too so that the choice does not depend on the desktop's setup.
  const QStringList sansFallbacks = {"Liberation Sans", "Arial", "DejaVu Sans", "Sans Serif"};
  QFont::insertSubstitutions("MS Sans Serif", sansFallbacks);
  QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans", "Sans Serif"});
}

QFont DesignFont(const char* family, double points, bool bold) {
  QFont font(QString::fromLatin1(family));
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont SansSerifFont(double points, bool bold) {
  return DesignFont("MS Sans Serif", points, bold);
}

}  // namespace kelvara
