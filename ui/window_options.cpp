/*
 * Builds the group of four boxes that choose an import's event windows, and turns their contents
 * into a WindowOptions. The constructor fills the combo boxes with enum values as item data, and
 * Options reads those values back, so neither the order nor the wording of the entries matters to
 * it. The windows box governs the rest: FollowSource enables the other three by it, and Options
 * ignores them for phase windows. Texts are checked only when Options is called, not while the
 * user types.
 */
#include "ui/window_options.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "core/ephemeris_windows.h"
#include "core/local_baseline.h"
#include "format/number_from_text.h"

namespace kelvara {

WindowOptions DefaultImportWindows() {
  WindowOptions options;
  options.choice.source = WindowSource::Ephemeris;
  options.choice.baseline = DefaultBaselineModel;
  return options;
}

WindowOptionsBox::WindowOptionsBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Event windows"), parent) {
  setObjectName(QStringLiteral("windowOptions"));
  auto* form = new QFormLayout(this);

  windows_ = new QComboBox(this);
  windows_->setObjectName(QStringLiteral("windowsBox"));
  // Added first to an empty box, this entry becomes the current one, so a new box starts on
  // windows from the ephemeris, as DefaultImportWindows does.
  windows_->addItem(QStringLiteral("from the ephemeris"),
                    static_cast<int>(WindowSource::Ephemeris));
  windows_->addItem(QStringLiteral("phase windows"), static_cast<int>(WindowSource::Phase));
  windows_->setToolTip(
      QStringLiteral("A window about every minimum the ephemeris predicts, or the phase windows "
                     "of the main window's boxes"));
  form->addRow(QStringLiteral("Windows:"), windows_);

  eclipseWidth_ = new QLineEdit(this);
  eclipseWidth_->setObjectName(QStringLiteral("eclipseWidthBox"));
  eclipseWidth_->setPlaceholderText(QStringLiteral("measured"));
  eclipseWidth_->setToolTip(
      QStringLiteral("The eclipses' duration, first to last contact: a part of the period (0.06) "
                     "or hours (2.2h), one for both minima or PRIMARY,SECONDARY; empty: measured "
                     "from the folded light curve"));
  form->addRow(QStringLiteral("Eclipse width:"), eclipseWidth_);

  secondaryPhase_ = new QLineEdit(this);
  secondaryPhase_->setObjectName(QStringLiteral("secondaryPhaseBox"));
  secondaryPhase_->setPlaceholderText(QStringLiteral("0.5"));
  secondaryPhase_->setToolTip(
      QStringLiteral("The phase of the secondary minimum after the primary, for an eccentric "
                     "orbit; empty: 0.5, or the found ephemeris's"));
  form->addRow(QStringLiteral("Secondary phase:"), secondaryPhase_);

  baseline_ = new QComboBox(this);
  baseline_->setObjectName(QStringLiteral("baselineBox"));
  for (BaselineModel model :
       {BaselineModel::None, BaselineModel::Linear, BaselineModel::Quadratic}) {
    const std::string_view name = BaselineModelName(model);
    // The size is passed because a string_view need not end in a null character.
    baseline_->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                       static_cast<int>(model));
  }
  baseline_->setCurrentIndex(baseline_->findData(static_cast<int>(DefaultBaselineModel)));
  baseline_->setToolTip(
      QStringLiteral("The local baseline fitted to each window's out-of-eclipse flanks and taken "
                     "out before timing"));
  form->addRow(QStringLiteral("Local baseline:"), baseline_);

  // Connected after the entries are added, so filling the box calls nothing; the direct call below
  // sets the first enabled state.
  connect(windows_, &QComboBox::currentIndexChanged, this, [this] { FollowSource(); });
  FollowSource();
}

// Disabling a box keeps its contents, so they return when the user switches back to the ephemeris.
void WindowOptionsBox::FollowSource() {
  const bool ephemeris =
      windows_->currentData().toInt() == static_cast<int>(WindowSource::Ephemeris);
  for (QWidget* box : {static_cast<QWidget*>(eclipseWidth_), static_cast<QWidget*>(secondaryPhase_),
                       static_cast<QWidget*>(baseline_)}) {
    box->setEnabled(ephemeris);
  }
}

// Stops at the first text it cannot take, the width before the phase; `problem` is written only
// then.
std::optional<WindowOptions> WindowOptionsBox::Options(std::string& problem) const {
  WindowOptions options;
  WindowChoice& choice = options.choice;
  choice.source = static_cast<WindowSource>(windows_->currentData().toInt());
  // Phase windows take none of the other choices, as --windows phase refuses them.
  if (choice.source != WindowSource::Ephemeris) return options;

  const std::string width = eclipseWidth_->text().trimmed().toStdString();
  if (!width.empty()) {
    const std::optional<std::array<EclipseDuration, 2>> durations = EclipseDurationsFromText(width);
    if (!durations) {
      problem =
          "The eclipse width is the eclipses' duration, first to last contact, as a part of the "
          "period (such as 0.06) or in hours (such as 2.2h), one for both or PRIMARY,SECONDARY, "
          "not '" +
          width + "'";
      return std::nullopt;
    }
    // The parsed pair counts from 0 but the choice's slots from 1; slot 0 keeps its default, as do
    // all slots when the box is empty.
    choice.duration[1] = (*durations)[0];
    choice.duration[2] = (*durations)[1];
  }

  const std::string phase = secondaryPhase_->text().trimmed().toStdString();
  if (!phase.empty()) {
    const std::optional<double> value = WholeNumber(phase);
    // Both ends are excluded: "0.5" passes, "0" and "1" do not. Written as a negated range, the
    // test also refuses a NaN.
    if (!value || !(*value > 0.0 && *value < 1.0)) {
      problem = "The secondary phase is a phase between 0 and 1 (0.5 for a circular orbit), not '" +
                phase + "'";
      return std::nullopt;
    }
    choice.secondaryPhase = *value;
    // Tells a typed 0.5 from an empty box, which leaves the phase at its default.
    options.secondaryPhaseGiven = true;
  }
  choice.baseline = static_cast<BaselineModel>(baseline_->currentData().toInt());
  return options;
}

}  // namespace kelvara
