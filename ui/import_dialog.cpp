/*
 * Lets the user pick light-curve files, say how to read them, and check a trial import before
 * accepting it. Choosing files detects the format from the first one, fills the boxes and runs a
 * preview, which turns the boxes into settings, imports into a scratch state and draws the result.
 * The period search reads and converts the curve on the calling thread, searches on a worker
 * thread, then writes its ephemeris into the boxes and previews again. The texts it wrote are
 * remembered: while the boxes still hold them, the search's eclipses belong to the settings.
 * Accepting reads the boxes anew and emits them.
 */
#include "ui/import_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "core/ephemeris_windows.h"
#include "core/found_eclipse_windows.h"
#include "format/decimal_text.h"
#include "format/number_from_text.h"
#include "import/light_curve_formats.h"
#include "import/sky_coordinates.h"
#include "oc/ephemeris_text.h"

namespace kelvara {
namespace {

// Caps the preview table only; the folded curve is drawn from the whole imported table.
constexpr int PreviewRows = 10;

// The format box lists the formats of the import's table (import/light_curve_formats.h) in its
// order.
int FormatIndex(LightCurveFormat format) {
  const std::span<const LightCurveFormatEntry> formats = LightCurveFormats();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (formats[i].format == format) return static_cast<int>(i);
  }
  // A format that the table does not list selects the first entry, so the result can be used as a
  // box index as long as the table has a row.
  return 0;
}
// The time column's standards: the first takes the file's.
const char* const kColumnStandards[] = {
    "as the file states", "jd-utc", "hjd-utc", "bjd-tdb", "btjd", "bkjd"};
// The first name is the box's default. TimeStandardFromName has to know each of these names,
// because ChooseFiles and SettingsOfBoxes dereference its result without testing it.
const char* const kOutputStandards[] = {"hjd-utc", "bjd-tdb", "jd-utc"};

QString Qs(const std::string& text) {
  return QString::fromStdString(text);
}

// The files' names as the import takes them.
std::vector<std::filesystem::path> FilePaths(const QStringList& files) {
  std::vector<std::filesystem::path> paths;
  for (const QString& file : files) paths.emplace_back(QFile::encodeName(file).toStdString());
  return paths;
}

// A whole text that is a decimal number ("." as the point), or nothing; an empty text is
// nothing too.
std::optional<double> NumberOfBox(const QLineEdit* box) {
  // Spaces around the number are dropped first, so the count of consumed characters can be
  // compared with the whole length. "12.5" consumes 4 of 4 and is taken; "12.5d" leaves a
  // character over and gives nothing.
  const std::string text = box->text().trimmed().toStdString();
  std::size_t consumed = 0;
  const double value = NumberFromText(text, consumed);
  if (text.empty() || consumed != text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

QLineEdit* AddLine(QWidget* parent, const char* name, const char* placeholder = "") {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setPlaceholderText(placeholder);
  return box;
}

QComboBox* AddCombo(QWidget* parent, const char* name, bool editable) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(editable);
  return box;
}

}  // namespace

FoldedCurveView::FoldedCurveView(QWidget* parent) : QWidget(parent) {
  setObjectName("foldedCurve");
  setMinimumSize(300, 180);
  // Without the automatic fill, the white Window colour set below would not be painted behind the
  // plot.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
}

// The two lists go together by index and must be equally long: painting loops over the phases and
// takes the magnitude at the same place.
void FoldedCurveView::SetPoints(std::vector<double> phase, std::vector<double> magnitude) {
  phase_ = std::move(phase);
  magnitude_ = std::move(magnitude);
  update();
}

void FoldedCurveView::SetEclipses(std::vector<Eclipse> eclipses) {
  eclipses_ = std::move(eclipses);
  update();
}

void FoldedCurveView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The margins leave room for the "mag" label on the left and the phase numbers below.
  const QRectF area = QRectF(rect()).adjusted(36, 8, -8, -22);
  painter.setPen(Qt::gray);
  painter.drawRect(area);
  // The view runs from phase -0.25 to 1.25, one and a half cycles, so that eclipses at phase 0 and
  // 0.5 both show whole. Phase 0.5 gives 0.75 / 1.5, the middle of the area.
  const auto x = [&](double phase) { return area.left() + (phase + 0.25) / 1.5 * area.width(); };
  // The found eclipses, each band drawn once a cycle where it falls in the view.
  for (const Eclipse& eclipse : eclipses_) {
    // An eclipse at phase 0 with width 0.1 gives bands at -0.05 to 0.05 and 0.95 to 1.05. Its copy
    // around -1 is clipped to start at -0.25 and end at -0.95, so the test below drops it.
    for (double centre : {eclipse.phase - 1.0, eclipse.phase, eclipse.phase + 1.0}) {
      const double from = std::max(-0.25, centre - 0.5 * eclipse.width);
      const double to = std::min(1.25, centre + 0.5 * eclipse.width);
      if (to > from) {
        painter.fillRect(QRectF(x(from), area.top(), x(to) - x(from), area.height()),
                         QColor(255, 215, 140));
      }
    }
  }
  for (double phase : {0.0, 0.5, 1.0}) {
    painter.drawLine(QPointF(x(phase), area.top()), QPointF(x(phase), area.bottom()));
    painter.drawText(QPointF(x(phase) - 8, rect().bottom() - 6), QString::number(phase));
  }
  painter.drawText(QPointF(2, area.top() + 12), "mag");
  // The frame, the eclipse bands and the axis are drawn even without points; minmax_element below
  // needs at least one value to point at.
  if (magnitude_.empty()) return;
  const auto [low, high] = std::minmax_element(magnitude_.begin(), magnitude_.end());
  // Equal magnitudes would divide by zero; a span of 1 puts them all on the top edge instead.
  const double span = *high - *low > 0.0 ? *high - *low : 1.0;
  // Magnitudes grow as the star gets fainter, so the lowest value goes to the top and eclipses dip
  // downwards.
  const auto y = [&](double m) { return area.top() + (m - *low) / span * area.height(); };
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(30, 60, 160));
  painter.setRenderHint(QPainter::Antialiasing);
  for (std::size_t i = 0; i < phase_.size(); ++i) {
    // Each point once at its phase and, near the ends, once a cycle over.
    for (double p : {phase_[i] - 1.0, phase_[i], phase_[i] + 1.0}) {
      // A point at phase 0.9 is drawn at -0.1 and at 0.9, while its copy at 1.9 falls outside. A
      // point at 0.5 is drawn once.
      if (p < -0.25 || p > 1.25) continue;
      painter.drawEllipse(QPointF(x(p), y(magnitude_[i])), 1.6, 1.6);
    }
  }
}

PeriodogramView::PeriodogramView(QWidget* parent) : QWidget(parent) {
  setObjectName("periodogram");
  setMinimumSize(300, 110);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
}

// Periods and powers pair by index and must be equally long. A found period of 0 means that there
// is none to mark.
void PeriodogramView::SetCurve(std::vector<double> period, std::vector<double> power,
                               double found) {
  period_ = std::move(period);
  power_ = std::move(power);
  found_ = found;
  update();
}

void PeriodogramView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF area = QRectF(rect()).adjusted(36, 8, -8, -22);
  painter.setPen(Qt::gray);
  painter.drawRect(area);
  painter.drawText(QPointF(2, area.top() + 12), "AoV");
  if (period_.size() < 2) return;
  const auto [shortest, longest] = std::minmax_element(period_.begin(), period_.end());
  const double low = std::log10(*shortest);
  const double span = std::log10(*longest) - low;
  // Written as a negation so that a NaN span is turned away together with a zero one, before x
  // divides by it.
  if (!(span > 0.0)) return;
  // The axis is logarithmic: between 0.1 and 10 days, a period of 1 day lies in the middle, as (0
  // + 1) / 2.
  const auto x = [&](double period) {
    return area.left() + (std::log10(period) - low) / span * area.width();
  };
  for (double period : {0.1, 0.3, 1.0, 3.0, 10.0, 30.0, 100.0}) {
    if (period < *shortest || period > *longest) continue;
    painter.drawLine(QPointF(x(period), area.bottom()), QPointF(x(period), area.bottom() + 3));
    painter.drawText(QPointF(x(period) - 8, rect().bottom() - 6), QString::number(period));
  }
  painter.drawText(QPointF(area.right() - 30, rect().bottom() - 6), "days");
  // The highest power of each pixel column: a periodogram has far more trial periods than the
  // view has pixels, and its peaks are what matters.
  const int columns = std::max(1, static_cast<int>(area.width()));
  // Minus infinity marks a column that no finite power has reached; the scaling and the drawing
  // below both skip such columns.
  std::vector<double> highest(static_cast<std::size_t>(columns),
                              -std::numeric_limits<double>::infinity());
  for (std::size_t k = 0; k < period_.size(); ++k) {
    // The longest period lands exactly on the right edge, one past the last column: with a width
    // of 300 it gives 300, which the clamp brings back to 299.
    const int column = std::clamp(static_cast<int>(x(period_[k]) - area.left()), 0, columns - 1);
    if (std::isfinite(power_[k])) highest[column] = std::max(highest[column], power_[k]);
  }
  // Both limits start at 0, so the scale includes zero: powers from 5 to 40 are drawn on a scale
  // from 0 to 40, and not from 5.
  double top = 0.0, bottom = 0.0;
  for (double value : highest) {
    if (std::isfinite(value)) top = std::max(top, value), bottom = std::min(bottom, value);
  }
  // With no finite power, or with nothing but zeros, there is no height to divide by, so the plot
  // keeps just its frame and labels.
  if (!(top > bottom)) return;
  const auto y = [&](double power) {
    return area.bottom() - (power - bottom) / (top - bottom) * area.height();
  };
  // Drawn before the curve, so the power lines lie over the dashed mark and the peak stays
  // visible.
  if (found_ > 0.0) {
    painter.setPen(QPen(QColor(220, 120, 20), 1.0, Qt::DashLine));
    painter.drawLine(QPointF(x(found_), area.top()), QPointF(x(found_), area.bottom()));
  }
  painter.setPen(QColor(30, 60, 160));
  for (int column = 0; column < columns; ++column) {
    if (!std::isfinite(highest[column])) continue;
    const double left = area.left() + column;
    painter.drawLine(QPointF(left, area.bottom()), QPointF(left, y(highest[column])));
  }
}

ImportDialog::ImportDialog(const QString& startDirectory, QWidget* parent)
    : QDialog(parent), startDirectory_(startDirectory) {
  setObjectName("ImportDialog");
  setWindowTitle("Import Light Curve");
  // Takes effect when the dialog is closed. Ok and Cancel only hide it, and hiding does not delete
  // it.
  setAttribute(Qt::WA_DeleteOnClose);
  BuildControls();
}

// A null thread means that no search is under way, since the finished handler clears the pointer.
// Otherwise the flag has to be set before the wait, or the wait would last as long as the whole
// search; a QThread must not be deleted while it still runs.
ImportDialog::~ImportDialog() {
  if (searchThread_ == nullptr) return;
  stopSearch_->store(true);
  searchThread_->wait();
  delete searchThread_;
}

// Makes the widgets first and connects their signals last, so filling the boxes here does not set
// off a handler while other widgets are still missing.
void ImportDialog::BuildControls() {
  auto* columns = new QHBoxLayout(this);
  auto* form = new QFormLayout;
  columns->addLayout(form);

  fileBox_ = AddLine(this, "fileBox", "the light-curve file");
  browseButton_ = new QPushButton("Browse ...", this);
  browseButton_->setObjectName("browseButton");
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(fileBox_);
  fileRow->addWidget(browseButton_);
  form->addRow("File:", fileRow);

  formatBox_ = AddCombo(this, "formatBox", false);
  for (const LightCurveFormatEntry& entry : LightCurveFormats()) {
    // The title is passed with its length, so it need not end in a null character.
    formatBox_->addItem(
        QString::fromUtf8(entry.title.data(), static_cast<int>(entry.title.size())));
  }
  formatBox_->setCurrentIndex(FormatIndex(LightCurveFormat::Columns));
  form->addRow("Format:", formatBox_);

  timeColumnBox_ = AddCombo(this, "timeColumnBox", true);
  timeColumnBox_->setToolTip("a header name or a 1-based column number; empty: the format's");
  form->addRow("Time column:", timeColumnBox_);
  timeStandardBox_ = AddCombo(this, "timeStandardBox", false);
  // Entry 0 stands for no choice: SettingsOfBoxes then leaves the time standard unset. The other
  // entries are looked up by their text.
  for (const char* text : kColumnStandards) timeStandardBox_->addItem(text);
  timeOffsetBox_ = AddLine(this, "timeOffsetBox", "0");
  timeOffsetBox_->setToolTip("days added to the column's values (2400000 for HJD - 2400000)");
  auto* standardRow = new QHBoxLayout;
  standardRow->addWidget(timeStandardBox_);
  standardRow->addWidget(new QLabel("+", this));
  standardRow->addWidget(timeOffsetBox_);
  form->addRow("Its standard:", standardRow);

  brightnessColumnBox_ = AddCombo(this, "brightnessColumnBox", true);
  brightnessKindBox_ = AddCombo(this, "brightnessKindBox", false);
  // The order must follow the values of BrightnessKind, because SettingsOfBoxes casts the box's
  // index straight to it.
  for (const char* text : {"as the file states", "magnitude", "flux"}) {
    brightnessKindBox_->addItem(text);
  }
  auto* brightnessRow = new QHBoxLayout;
  brightnessRow->addWidget(brightnessColumnBox_, 1);
  brightnessRow->addWidget(brightnessKindBox_);
  form->addRow("Brightness:", brightnessRow);
  filterBox_ = AddLine(this, "filterBox", "AAVSO: the one with most rows");
  form->addRow("Filter:", filterBox_);
  qualityBox_ = AddCombo(this, "qualityBox", false);
  // The entries keep the order of QualityMasks, since SettingsOfBoxes uses the box's index to pick
  // from that list.
  for (const QualityMask mask : QualityMasks) {
    qualityBox_->addItem(QualityMaskName(mask));
  }
  qualityBox_->setToolTip(
      "FITS: the QUALITY bits that leave a row out: default, what the mission marks as bad "
      "data; hard, also what it marks as possibly affected; hardest, every row with a bit set; "
      "none");
  form->addRow("QUALITY:", qualityBox_);

  outputStandardBox_ = AddCombo(this, "outputStandardBox", false);
  for (const char* text : kOutputStandards) outputStandardBox_->addItem(text);
  outputStandardBox_->setToolTip(
      "hjd-utc: the classic minima lists; bjd-tdb: the modern standard; jd-utc: no correction");
  form->addRow("Table's times:", outputStandardBox_);

  targetBox_ = AddLine(this, "targetBox");
  form->addRow("Target:", targetBox_);
  raBox_ = AddLine(this, "raBox", "degrees or HH:MM:SS.s");
  decBox_ = AddLine(this, "decBox", "degrees or +DD:MM:SS");
  auto* coordinates = new QHBoxLayout;
  coordinates->addWidget(raBox_);
  coordinates->addWidget(decBox_);
  form->addRow("RA, Dec (J2000):", coordinates);
  epochBox_ = AddLine(this, "epochBox", "JD of a primary minimum");
  periodBox_ = AddLine(this, "periodBox", "days");
  auto* ephemeris = new QHBoxLayout;
  ephemeris->addWidget(epochBox_);
  ephemeris->addWidget(periodBox_);
  form->addRow("Epoch, period:", ephemeris);
  observerBox_ = AddLine(this, "observerBox");
  form->addRow("Observer:", observerBox_);
  // Times as the file writes them (BTJD for a TESS file), or full Julian dates.
  fromBox_ = AddLine(this, "fromBox", "as the file's times, or a JD");
  toBox_ = AddLine(this, "toBox", "as the file's times, or a JD");
  auto* range = new QHBoxLayout;
  range->addWidget(fromBox_);
  range->addWidget(toBox_);
  form->addRow("From, to:", range);
  windowOptions_ = new WindowOptionsBox(this);
  form->addRow(windowOptions_);

  auto* right = new QVBoxLayout;
  columns->addLayout(right, 1);
  previewTable_ = new QTableWidget(0, 4, this);
  previewTable_->setObjectName("previewTable");
  previewTable_->setHorizontalHeaderLabels({"night", "time", "phase", "mag"});
  previewTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // The time takes what its digits need, the other columns share the rest.
  previewTable_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  previewTable_->verticalHeader()->setVisible(false);
  previewTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  right->addWidget(previewTable_, 1);
  periodogram_ = new PeriodogramView(this);
  right->addWidget(periodogram_, 1);
  foldedCurve_ = new FoldedCurveView(this);
  right->addWidget(foldedCurve_, 1);
  notesLabel_ = new QLabel(this);
  notesLabel_->setObjectName("notesLabel");
  notesLabel_->setWordWrap(true);
  // The notes show messages and import notes from elsewhere. As plain text, a "<" in them is shown
  // as it stands, where the label's default might take it for markup.
  notesLabel_->setTextFormat(Qt::PlainText);
  right->addWidget(notesLabel_);
  auto* buttons = new QHBoxLayout;
  previewButton_ = new QPushButton("Preview", this);
  previewButton_->setObjectName("previewButton");
  findPeriodButton_ = new QPushButton("Find Period", this);
  findPeriodButton_->setObjectName("findPeriodButton");
  findPeriodButton_->setToolTip(
      "find the period, the epoch and both eclipses from the light curve itself");
  stopSearchButton_ = new QPushButton("Stop", this);
  stopSearchButton_->setObjectName("stopSearchButton");
  // Enabled only while a search runs: FindPeriod swaps this button with Find Period, and the
  // finished handler swaps them back.
  stopSearchButton_->setEnabled(false);
  okButton_ = new QPushButton("OK", this);
  okButton_->setObjectName("okButton");
  cancelButton_ = new QPushButton("Cancel", this);
  cancelButton_->setObjectName("cancelButton");
  buttons->addWidget(previewButton_);
  buttons->addWidget(findPeriodButton_);
  buttons->addWidget(stopSearchButton_);
  buttons->addStretch();
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  right->addLayout(buttons);

  connect(browseButton_, &QPushButton::clicked, this, [this] {
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, "Import Light Curve", startDirectory_);
    // A cancelled file dialog returns an empty list, and the present choice then stays.
    if (!paths.isEmpty()) ChooseFiles(paths);
  });
  // A name typed into the box is one file (a name may hold "; ").
  connect(fileBox_, &QLineEdit::editingFinished, this, [this] {
    // The signal also comes when the box merely loses the focus. Comparing with the joined names
    // avoids reading the same files again, and keeps a choice of several files from being taken as
    // one long name.
    if (!fileBox_->text().isEmpty() && fileBox_->text() != files_.join("; ")) {
      ChooseFile(fileBox_->text());
    }
  });
  // The filter and QUALITY boxes are for the formats that take them (the format table's rows).
  const auto enableForFormat = [this](int index) {
    const LightCurveFormatEntry* entry =
        index >= 0 ? &LightCurveFormats()[static_cast<std::size_t>(index)] : nullptr;
    filterBox_->setEnabled(entry != nullptr && entry->filter);
    qualityBox_->setEnabled(entry != nullptr && entry->quality);
  };
  connect(formatBox_, &QComboBox::currentIndexChanged, this, enableForFormat);
  // The format was set before the signal was connected, so the two boxes need this first call to
  // match it.
  enableForFormat(formatBox_->currentIndex());
  connect(previewButton_, &QPushButton::clicked, this, &ImportDialog::Preview);
  connect(findPeriodButton_, &QPushButton::clicked, this, &ImportDialog::FindPeriod);
  connect(stopSearchButton_, &QPushButton::clicked, this, &ImportDialog::StopSearch);
  connect(okButton_, &QPushButton::clicked, this, &ImportDialog::Ok);
  connect(cancelButton_, &QPushButton::clicked, this, &ImportDialog::Cancel);
}

// The column lists are replaced by the file's, but target, observer and coordinates are filled
// only where the boxes are empty, so what the user typed is kept.
void ImportDialog::FillColumns(const LightCurve& curve) {
  for (QComboBox* box : {timeColumnBox_, brightnessColumnBox_}) {
    box->clear();
    box->addItem("");  // the format's default
    for (const std::string& name : curve.columnNames) box->addItem(Qs(name));
  }
  timeColumnBox_->setCurrentText(Qs(curve.timeColumnName));
  brightnessColumnBox_->setCurrentText(Qs(curve.brightnessColumnName));
  // Columns without header names go by number.
  if (curve.columnNames.empty()) {
    timeColumnBox_->setCurrentText("");
    brightnessColumnBox_->setCurrentText("");
  }
  if (targetBox_->text().isEmpty()) targetBox_->setText(Qs(curve.targetName));
  if (observerBox_->text().isEmpty()) observerBox_->setText(Qs(curve.observer));
  // Both boxes must be empty, or the file's value for one could be paired with a typed value for
  // the other.
  if (curve.direction && raBox_->text().isEmpty() && decBox_->text().isEmpty()) {
    // Six decimals of a degree are steps of 0.0036 arcseconds.
    raBox_->setText(QString::number(curve.direction->raDegrees, 'f', 6));
    decBox_->setText(QString::number(curve.direction->decDegrees, 'f', 6));
  }
}

void ImportDialog::ChooseFile(const QString& path) {
  ChooseFiles({path});
}

// While the box shows the chosen names unchanged, the list itself is returned, so "a.csv; b.csv"
// stays two files. Once the text is edited, it counts as one file name and is not split.
QStringList ImportDialog::Files() const {
  if (fileBox_->text() == files_.join("; ")) return files_;
  return {fileBox_->text()};
}

// The first file alone decides the format and the offered columns. The list and the box text are
// set together, because Files compares them to tell whether the choice still stands.
void ImportDialog::ChooseFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  files_ = paths;
  fileBox_->setText(paths.join("; "));
  const std::filesystem::path file = QFile::encodeName(paths.front()).toStdString();
  const LightCurveFormat format = DetectLightCurveFormat(file);
  formatBox_->setCurrentIndex(FormatIndex(format));
  // The file's own columns, read with the format's defaults.
  ReadChoices choices;
  choices.preferredStandard =
      *TimeStandardFromName(outputStandardBox_->currentText().toStdString());
  // No message sink is given here, and a failure just leaves the column boxes as they are. Preview
  // reads the files again with a sink and shows what went wrong.
  if (const std::optional<LightCurve> curve = ReadLightCurve(file, format, choices, nullptr)) {
    FillColumns(*curve);
  }
  Preview();
}

// The settings for a preview or an import, with the ephemeris required. The search's result is
// added only if its epoch and period still stand in the boxes and the table's time standard is
// still the one it was found on; after a change to either, the import goes by the boxes alone.
std::optional<ImportSettings> ImportDialog::CurrentSettings(std::string& problem) const {
  std::optional<ImportSettings> settings = SettingsOfBoxes(problem, true);
  // What the search found goes with the ephemeris it filled in, on the standard it was found on.
  if (settings && BoxesHoldTheFoundEphemeris() &&
      found_->ephemeris.standard == settings->outputStandard) {
    settings->found = found_;
  }
  return settings;
}

// Reads the boxes from top to bottom and stops at the first that does not parse, with the reason
// in problem. Without ephemerisRequired, the epoch and period boxes are not read at all, so
// FindPeriod works whatever they hold.
std::optional<ImportSettings> ImportDialog::SettingsOfBoxes(std::string& problem,
                                                            bool ephemerisRequired) const {
  ImportSettings settings;
  // A box without a selection has index -1, which is taken as the first format.
  settings.format =
      LightCurveFormats()[static_cast<std::size_t>(std::max(0, formatBox_->currentIndex()))].format;
  settings.read.timeColumn = timeColumnBox_->currentText().trimmed().toStdString();
  settings.read.brightnessColumn = brightnessColumnBox_->currentText().trimmed().toStdString();
  settings.read.brightnessKind = static_cast<BrightnessKind>(brightnessKindBox_->currentIndex());
  settings.read.filter = filterBox_->text().trimmed().toStdString();
  settings.read.quality = QualityMasks[std::max(0, qualityBox_->currentIndex())];
  if (timeStandardBox_->currentIndex() > 0) {
    settings.timeStandard =
        ColumnTimeStandardFromName(timeStandardBox_->currentText().toStdString());
  }
  settings.outputStandard = *TimeStandardFromName(outputStandardBox_->currentText().toStdString());
  if (!timeOffsetBox_->text().trimmed().isEmpty()) {
    const std::optional<double> offset = NumberOfBox(timeOffsetBox_);
    if (!offset) {
      problem = "The time offset must be a number of days.";
      return std::nullopt;
    }
    settings.timeOffset = *offset;
  }
  const bool haveRa = !raBox_->text().trimmed().isEmpty();
  const bool haveDec = !decBox_->text().trimmed().isEmpty();
  // With both boxes empty the direction stays unset; as soon as one is filled, both texts have to
  // parse.
  if (haveRa || haveDec) {
    const auto ra = RightAscensionDegrees(raBox_->text().toStdString());
    const auto dec = DeclinationDegrees(decBox_->text().toStdString());
    if (!ra || !dec) {
      problem =
          "RA must be degrees (0 to 360) or HH:MM:SS.s, Dec degrees (-90 to 90) or +DD:MM:SS.";
      return std::nullopt;
    }
    settings.direction = SkyDirection{*ra, *dec};
  }
  // The ephemeris as the main window's boxes take it (an epoch without its leading "24" too).
  const QString epochText = epochBox_->text().trimmed();
  const QString periodText = periodBox_->text().trimmed();
  if (ephemerisRequired && epochText.isEmpty() && periodText.isEmpty()) {
    problem =
        "Give the ephemeris: the epoch (a Julian date) and the period in days, or Find Period.";
    return std::nullopt;
  }
  if (ephemerisRequired) {
    const std::optional<Ephemeris> ephemeris =
        EphemerisFromTexts(epochText.toStdString(), periodText.toStdString(), problem);
    if (!ephemeris) return std::nullopt;
    // The typed epoch counts as a time on the table's output standard, so changing that box
    // changes what the same number means.
    settings.ephemeris = Ephemeris{ephemeris->epoch, ephemeris->period, settings.outputStandard};
  }
  // Each box is paired with the setting it fills. An empty box leaves its bound unset, so the
  // range is open on that side.
  for (auto [box, bound] : {std::pair{fromBox_, &settings.from}, std::pair{toBox_, &settings.to}}) {
    if (box->text().trimmed().isEmpty()) continue;
    *bound = NumberOfBox(box);
    if (!*bound) {
      problem = "From and To must be times as the file writes them, or Julian dates.";
      return std::nullopt;
    }
  }
  settings.target = targetBox_->text().trimmed().toStdString();
  settings.observer = observerBox_->text().trimmed().toStdString();
  return settings;
}

// Empties the table and the curve before anything can fail, so a failed preview does not leave an
// older file's data on view. ShowSearch relies on this: it takes a curve without points as the
// sign that the preview failed.
void ImportDialog::Preview() {
  previewTable_->setRowCount(0);
  foldedCurve_->SetPoints({}, {});
  // The found eclipses are marked while the ephemeris is the one they were found with.
  if (BoxesHoldTheFoundEphemeris()) {
    // The epoch is a primary minimum, so the primary lies at phase 0; the secondary has its phase
    // from the search.
    foldedCurve_->SetEclipses(
        {{0.0, found_->primaryWidth}, {found_->secondaryPhase, found_->secondaryWidth}});
  } else {
    foldedCurve_->SetEclipses({});
  }
  std::string problem;
  std::optional<ImportSettings> settings = CurrentSettings(problem);
  const std::vector<std::filesystem::path> files = FilePaths(Files());
  if (!settings) {
    notesLabel_->setText(Qs(problem));
    return;
  }
  std::string failure;
  // Keeps the text of the latest message only, which is what the label shows if reading or
  // importing fails.
  const MessageSink sink = [&failure](const Message& m) { failure = m.text; };
  const std::optional<LightCurve> curve = ReadTargetLightCurve(files, *settings, sink);
  // The table as the import makes it, where the eclipses are looked for as a run looks for them.
  auto state = std::make_unique<ProgramState>();
  std::vector<std::string> importNotes;
  // The order of the tests matters: files.front() is reached only after a curve was read.
  if (!curve || !ImportLightCurve(*state, *curve, files.front(), *settings, sink, &importNotes)) {
    notesLabel_->setText(Qs(failure));
    return;
  }
  const ObservationTable& rows = state->observations;
  previewTable_->setRowCount(std::min(rows.rowCount, PreviewRows));
  // The observation table counts its rows from 1 and the widget from 0, hence r - 1 below.
  for (int r = 1; r <= std::min(rows.rowCount, PreviewRows); ++r) {
    const QString cells[] = {Qs(std::string(rows.night[r])), QString::number(rows.hjd[r], 'f', 6),
                             QString::number(rows.phase[r], 'f', 4),
                             QString::number(rows.vMinusC[r], 'f', 4)};
    // The table widget takes ownership of the items, and setRowCount(0) at the next preview
    // deletes them.
    for (int c = 0; c < 4; ++c) previewTable_->setItem(r - 1, c, new QTableWidgetItem(cells[c]));
  }
  std::vector<double> phase, magnitude;
  phase.reserve(static_cast<std::size_t>(rows.rowCount));
  magnitude.reserve(static_cast<std::size_t>(rows.rowCount));
  for (int r = 1; r <= rows.rowCount; ++r) {
    phase.push_back(rows.phase[r]);
    magnitude.push_back(rows.vMinusC[r]);
  }
  foldedCurve_->SetPoints(std::move(phase), std::move(magnitude));
  QString notes = QString("%1 rows on %2, times JD - 2400000.")
                      .arg(rows.rowCount)
                      .arg(QString::fromLatin1(TimeStandardName(settings->outputStandard).data()));
  for (const std::string& note : importNotes) notes += "\n" + Qs(note);
  // Comes after the import, since it needs the filled state, and may replace the eclipse marks set
  // at the start of the preview.
  notes += ShowEclipsesOfTheWindows(*state);
  notesLabel_->setText(notes);
}

// Finds the eclipses that the window options would give on the previewed table, marks them on the
// curve and returns a line for the notes. Bad options return their problem instead. With another
// window source, or without a usable period, the text is empty and the marks that Preview set
// stay.
QString ImportDialog::ShowEclipsesOfTheWindows(const ProgramState& state) {
  std::string problem;
  const std::optional<WindowOptions> windows = windowOptions_->Options(problem);
  if (!windows) return "\n" + Qs(problem);
  if (windows->choice.source != WindowSource::Ephemeris) return {};
  WindowChoice choice = windows->choice;
  if (state.foundEphemeris) {
    choice = WithFoundEphemeris(choice, *state.foundEphemeris, windows->secondaryPhaseGiven);
  }
  // An ephemeris in the window choice goes before the one the import stored in the state.
  const std::optional<Ephemeris> ephemeris = choice.ephemeris ? choice.ephemeris : state.ephemeris;
  if (!ephemeris || !(ephemeris->period > 0.0)) return {};
  // The phases are the table's, on the ephemeris that made them, as the windows' are.
  const FoundEclipses found = FindEclipses(state, choice);
  std::vector<FoldedCurveView::Eclipse> marks;
  QString text = "\nWindows from the ephemeris:";
  // Event types count from 1: 1 is the primary, and what follows is called secondary.
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    const EclipseExtent& eclipse = found.eclipses[static_cast<std::size_t>(e)];
    const char* name = e == 1 ? "primary" : "secondary";
    if (!eclipse.found) {
      text += QString(" no %1 eclipse found;").arg(name);
      continue;
    }
    // The half duration is in days and the mark's width in cycles. A half duration of 0.05 d with
    // a period of 2 d gives 0.1 / 2 = 0.05 of a cycle, and the text below says 2.40 h.
    marks.push_back({eclipse.phase, 2.0 * eclipse.halfDuration / ephemeris->period});
    text += QString(" %1 at phase %2, %3 h long%4;")
                .arg(name)
                .arg(QString::number(eclipse.phase, 'f', 4))
                .arg(QString::number(2.0 * eclipse.halfDuration * 24.0, 'f', 2))
                .arg(eclipse.measured ? "" : " (given)");
  }
  // Takes off the semicolon that the last eclipse's text ended with.
  text.chop(1);
  foldedCurve_->SetEclipses(std::move(marks));
  return text;
}

// Compares texts rather than numbers, so there is no rounding to allow for. It is strict in
// return: if the search wrote 1.5, a typed 1.50 no longer counts as its period.
bool ImportDialog::BoxesHoldTheFoundEphemeris() const {
  return found_.has_value() && epochBox_->text().trimmed() == foundEpochText_ &&
         periodBox_->text().trimmed() == foundPeriodText_;
}

// Checks the boxes, reads and converts the curve, then starts the worker and returns at once. The
// result arrives later through the finished signal, and a second call during a search does
// nothing.
void ImportDialog::FindPeriod() {
  if (searching()) return;
  std::string problem;
  const std::optional<ImportSettings> settings = SettingsOfBoxes(problem, false);
  if (!settings) {
    notesLabel_->setText(Qs(problem));
    return;
  }
  // The curve is read and its times converted here (the readers keep to one thread); the search
  // alone runs on its own.
  const std::vector<std::filesystem::path> files = FilePaths(Files());
  std::string failure;
  const MessageSink sink = [&failure](const Message& m) { failure = m.text; };
  const std::optional<LightCurve> curve =
      files.empty() ? std::nullopt : ReadTargetLightCurve(files, *settings, sink);
  std::optional<SearchedCurve> converted;
  if (curve) converted = ConvertCurve(*curve, *settings, files.front(), sink);
  if (!converted) {
    notesLabel_->setText(Qs(failure));
    return;
  }
  // Each search gets its own flag and result. Both must exist before the options and the thread
  // are set up, as options.cancel is a bare pointer into the flag, kept valid by the thread's own
  // share of it.
  stopSearch_ = std::make_shared<std::atomic<bool>>(false);
  searchResult_ = std::make_shared<EphemerisSearch>();
  period::PeriodSearchOptions options;
  options.threads = 0;  // the machine's
  options.cancel = stopSearch_.get();
  // The thread keeps the curve, the flag and the result alive while it runs.
  searchThread_ =
      QThread::create([curve = std::move(*converted), standard = settings->outputStandard, options,
                       stop = stopSearch_, result = searchResult_] {
        *result = SearchEphemeris(curve, standard, options);
      });
  // With the dialog as the receiver, this runs on the dialog's thread after the worker's function
  // has returned, so the result can be read without a lock. It also runs after a stop, and
  // ShowSearch then shows whatever the search returned.
  connect(searchThread_, &QThread::finished, this, [this] {
    delete searchThread_;
    // Must be cleared, because the destructor would otherwise wait on a deleted thread.
    searchThread_ = nullptr;
    findPeriodButton_->setEnabled(true);
    stopSearchButton_->setEnabled(false);
    ShowSearch(*searchResult_);
  });
  findPeriodButton_->setEnabled(false);
  stopSearchButton_->setEnabled(true);
  notesLabel_->setText("Searching the light curve for its period ...");
  searchThread_->start();
}

// Just raises the flag. The thread ends once the search notices it, and the buttons change back in
// the finished handler, not here.
void ImportDialog::StopSearch() {
  if (stopSearch_ != nullptr) stopSearch_->store(true);
}

void ImportDialog::ShowSearch(const EphemerisSearch& search) {
  const period::PeriodSearchResult& result = search.result;
  // Drawn whether or not an ephemeris was found; the 0 leaves out the dashed line.
  periodogram_->SetCurve(result.periodogram.period, result.periodogram.power,
                         search.found ? search.found->ephemeris.period : 0.0);
  if (!search.found) {
    notesLabel_->setText(Qs(search.problem) + ".");
    return;
  }
  const FoundEphemeris& found = *search.found;
  // The result and its two texts have to be stored, and the boxes filled, before Preview runs.
  // Preview compares them to decide whether to mark the found eclipses and to pass the result on
  // with the settings.
  found_ = found;
  foundEpochText_ = Qs(ShortestNumberText(found.ephemeris.epoch));
  foundPeriodText_ = Qs(ShortestNumberText(found.ephemeris.period));
  epochBox_->setText(foundEpochText_);
  periodBox_->setText(foundPeriodText_);
  Preview();
  // The preview failing (a table too long to import, say), the search's fold is drawn instead.
  if (foldedCurve_->pointCount() == 0) {
    std::vector<double> magnitude = result.folded.brightness;
    // The fold is in flux here, while the view expects magnitudes. Relative to the median, a flux
    // of half of it becomes -2.5 log10(0.5) = +0.75, which is drawn lower, as an eclipse should
    // be.
    if (!found.depthsInMagnitudes) {
      std::vector<double> sorted = magnitude;
      // Puts just the middle value in its place, which is cheaper than a full sort. With an even
      // count it is the upper of the two middle ones: of four values, the third smallest.
      std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
      const double median = sorted.empty() ? 1.0 : sorted[sorted.size() / 2];
      for (double& value : magnitude) value = -2.5 * std::log10(value / median);
    }
    foldedCurve_->SetPoints(result.folded.phase, std::move(magnitude));
  }
  QString flags;
  for (const std::string& flag : found.flags) flags += (flags.isEmpty() ? "" : ", ") + Qs(flag);
  // The texts go into one arg call, which fills the places in a single pass, so a "%" followed by
  // a digit in a flag is not taken for another place.
  const QString summary =
      QString(
          "Found from the light curve: period %1 \u00b1 %2 d, epoch %3 \u00b1 %4 (%5), "
          "secondary minimum at phase %6%7.")
          .arg(foundPeriodText_, Qs(ShortestNumberText(found.periodError)), foundEpochText_,
               Qs(ShortestNumberText(found.epochError)),
               QString::fromLatin1(TimeStandardName(found.ephemeris.standard).data()),
               Qs(FixedNumberText(found.secondaryPhase, 4)),
               flags.isEmpty() ? QString() : "; " + flags);
  // Preview has just put its own notes, or its problem, into the label; the summary goes in front
  // of them and does not replace them.
  notesLabel_->setText(summary + "\n" + notesLabel_->text());
}

// Checks the boxes again, so no preview is needed beforehand. A problem goes out through the
// message signal and leaves the dialog open with its contents.
void ImportDialog::Ok() {
  std::string problem;
  const std::optional<ImportSettings> settings = CurrentSettings(problem);
  if (!settings) {
    emit message(Qs(problem));
    return;
  }
  const std::optional<WindowOptions> windows = windowOptions_->Options(problem);
  if (!windows) {
    emit message(Qs(problem));
    return;
  }
  // Stored before the signal is emitted, so that a receiver of importChosen can already ask for
  // the windows.
  chosenWindows_ = *windows;
  hide();
  emit importChosen(Files(), *settings);
}

// Leaves the boxes as they are and does not stop a running search, which goes on until it ends, is
// stopped or the dialog is destroyed.
void ImportDialog::Cancel() {
  hide();
}

}  // namespace kelvara
