/*
 * Turns the results of the last run into plots of its timed events, on screen or as PNG files,
 * together with the titles, axis labels and number texts that go with them. MakeEventPlotData is
 * the centre: it copies out of the program state what one plot needs, so that drawing works from
 * an EventPlotData alone. Its times count from a base day of the event, which must be known before
 * a point, mark or curve is placed. For files, WriteEventPlotsOfSize walks the events of
 * TimedEvents, names each file, checks it against the run's own files and passes the data on to be
 * drawn. The program state is read through const references throughout.
 */
#include "plots/event_plots.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>
#include <system_error>

#include "core/event_edit.h"
#include "core/event_flags.h"
#include "core/local_baseline.h"
#include "core/run_driver.h"
#include "core/timed_events.h"
#include "io/file_error.h"
#include "platform/same_file.h"
#include "plots/plot_axes.h"
#include "plots/plot_files.h"

namespace kelvara {
namespace {

bool Finite(double x) {
  return std::isfinite(x);
}

// Any type other than 1 is named a secondary minimum.
QString TypeName(int eventType) {
  return eventType == 1 ? QStringLiteral("primary minimum") : QStringLiteral("secondary minimum");
}

QString Trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed();
}

}  // namespace

// The order is that in which ForEachEventOfTheLastRun visits the events. WriteEventPlotsOfSize
// numbers its files by the position in this list, so a change of order renames the plots.
std::vector<EventRef> TimedEvents(const ProgramState& state) {
  std::vector<EventRef> events;
  ForEachEventOfTheLastRun(state, [&](int e, int n) { events.push_back({e, n}); });
  return events;
}

// Goes by the selection kept with the last run, so that the marks, flags and curves belong to
// methods that have results in the state.
std::vector<TimingMethod> MethodsRun(const ProgramState& state) {
  std::vector<TimingMethod> methods;
  ForEachMethodRun(state.lastRunSelection, [&](TimingMethod m) { methods.push_back(m); });
  return methods;
}

// The base day is that of the event's first timed row. Rows count from 1; without rows, or with a
// first row outside the table, it is 0, and times then stay as they are in the state.
double EventBaseDay(const ProgramState& state, EventRef event) {
  const std::vector<int> rows = EventRowNumbers(state, event.eventType, event.number);
  if (rows.empty() || rows.front() < 1 || rows.front() > state.observations.rowCount) return 0.0;
  return ScaleBaseDay(state, rows.front());
}

// Needs both the run's flag and the method's own. Nothing is returned rather than 0, so that a
// caller can tell an error that was not formed from one that is 0.
std::optional<double> EventBootstrapError(const ProgramState& state, EventRef event,
                                          TimingMethod method) {
  const EventDetails& details = state.eventDetails[event.eventType][event.number];
  if (!state.haveBootstrapErrors || !details.haveBootstrapError[method]) return std::nullopt;
  return details.bootstrapError[method];
}

// Methods without a flag are left out, so an event with nothing to check gives an empty text. The
// semicolons within one method's flags become commas because the semicolon here parts the methods:
// flags "a;b" of one method and "c" of the next read "M1: a, b; M2: c".
QString EventCheckText(const ProgramState& state, EventRef event) {
  QStringList parts;
  for (TimingMethod m : MethodsRun(state)) {
    const std::string flags = EventFlagsText(EventFlagsOf(state, event.eventType, event.number, m));
    if (flags.empty()) continue;
    QString names = QString::fromStdString(flags);
    names.replace(QLatin1Char(';'), QStringLiteral(", "));
    parts << MethodName(m) + QStringLiteral(": ") + names;
  }
  return parts.join(QStringLiteral("; "));
}

// Gives one line for each flag of each method that was run, with the flag's meaning spelled out,
// where EventCheckText gives the bare names.
QString EventCheckToolTip(const ProgramState& state, EventRef event) {
  const int e = event.eventType, n = event.number;
  const EventDetails& details = state.eventDetails[e][n];
  QStringList lines;
  for (TimingMethod m : MethodsRun(state)) {
    const EventFlags flags = EventFlagsOf(state, e, n, m);
    for (EventFlag flag : AllEventFlags) {
      if (!flags.Has(flag)) continue;
      // Flag names come as a pointer and a size; the size is passed on because such a view need
      // not end in a null character.
      QString line = MethodName(m) + QStringLiteral(" ") +
                     QString::fromUtf8(EventFlagName(flag).data(),
                                       static_cast<qsizetype>(EventFlagName(flag).size())) +
                     QStringLiteral(": ") + EventFlagMeaning(flag);
      if (flag == EventFlag::NoBootstrap) {
        const std::string_view reason = NoBootstrapReasonText(details.noBootstrapReason[m]);
        line += QStringLiteral(" (") +
                QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size())) +
                QLatin1Char(')');
      }
      lines << line;
    }
  }
  return lines.join(QLatin1Char('\n'));
}

// The switch has no default, so that a compiler can warn when a new flag is given no text here. A
// value outside the enumeration gives an empty text.
QString EventFlagMeaning(EventFlag flag) {
  switch (flag) {
    case EventFlag::Fallback:
      return QStringLiteral("the method fell back to its degenerate outcome");
    case EventFlag::NoError:
      return QStringLiteral("its own error is 0: none could be formed");
    case EventFlag::Disagree:
      return QStringLiteral(
          "its time and another method's differ by more than 3 combined "
          "bootstrap errors");
    case EventFlag::NoBootstrap:
      return QStringLiteral("no bootstrap error could be formed");
    case EventFlag::WalkLimit:
      return QStringLiteral("the walk ended at its move limit without a bracket");
    case EventFlag::PoorFit:
      return QStringLiteral("the Fourier curve does not describe the window");
    case EventFlag::Partial:
      return QStringLiteral("the observations do not cover both branches of the minimum");
    case EventFlag::Outside:
      return QStringLiteral("the time lies outside the window's observations");
    case EventFlag::ShortFlanks:
      return QStringLiteral("the window's flanks were too short for its local baseline");
    case EventFlag::Edited:
      return QStringLiteral("re-timed by hand on a window set in the plot");
  }
  return {};
}

// Empty parts are left out with their separators, except the night, which is always named. With
// target "X", night "12", no observer and no month-day, a type 1 event labelled "I" reads "X:
// Night 12: primary minimum (I)".
QString EventTitle(const ProgramState& state, EventRef event) {
  const int e = event.eventType, n = event.number;
  QString title;
  if (!Trimmed(state.targetName).isEmpty())
    title = Trimmed(state.targetName) + QStringLiteral(": ");
  title += QStringLiteral("Night %1").arg(Trimmed(state.results.nightId[e][n]));
  // A light curve without an observer (a mission's) leaves the observer out.
  const QString observer = Trimmed(state.results.observerId[e][n]);
  if (!observer.isEmpty()) title += QStringLiteral(", observer ") + observer;
  const QString monthDay = Trimmed(state.results.monthDayId[e][n]);
  if (!monthDay.isEmpty()) title += QStringLiteral(", month-day ") + monthDay;
  title += QStringLiteral(": ") + TypeName(e) + QStringLiteral(" (") +
           Trimmed(state.eventLabels[e]) + QLatin1Char(')');
  if (IsEditedEvent(state, e, n)) title += QStringLiteral(", re-timed by hand");
  return title;
}

EventPlotData MakeEventPlotData(const ProgramState& state, EventRef event) {
  const int e = event.eventType, n = event.number;
  const ObservationTable& obs = state.observations;
  EventPlotData data;
  data.title = EventTitle(state, event);
  // Set before anything is placed: the points, marks, reflected points and model curve below are
  // all measured from this day.
  data.baseDay = EventBaseDay(state, event);
  data.timeScale = TimeScaleLabel(state.timeStandard);
  data.magnitudeLabel = MagnitudeAxisLabel(state.magnitudes);

  // The timed rows, those of the window left out, and the night's rows around the window, on
  // the event's scale (core/timed_rows.h) and with the window's local baseline taken out, as the
  // methods took them.
  const std::vector<int> timed = EventRowNumbers(state, e, n);
  const EventDetails& details = state.eventDetails[e][n];
  // Takes out the slope and the curvature of the baseline but not its constant term, so the points
  // keep their magnitude level. The baseline's argument is the row's own hjd less the baseline's
  // origin, not the plotted time. With a slope of 0.02, no curvature and u = 0.5, a magnitude of
  // 0.350 is drawn at 0.340.
  const auto point = [&](int r) {
    const double t = ScaleTime(state, r, data.baseDay);
    const double u = obs.hjd[r] - details.baselineOrigin;
    const double baseline =
        details.baselineDegree == 0 ? 0.0 : details.baseline[1] * u + details.baseline[2] * (u * u);
    return QPointF(t, obs.vMinusC[r] - baseline);
  };
  data.observations.reserve(timed.size());
  for (int r : timed) {
    data.observations.push_back(point(r));
    data.observationRows.push_back(r);
  }
  const EventRowSpan window = EventWindowRows(state, e, n);
  const EventRowSpan night = EventNightRows(state, e, n);
  // Degree 0 means no baseline was taken out, and a window must have at least one row from 1 on
  // before its ends can be looked up.
  if (details.baselineDegree > 0 && window.first >= 1 && window.last >= window.first) {
    data.haveBaseline = true;
    // The constant term, which the points above still contain: the level at which the straightened
    // baseline lies among them.
    data.baselineLevel = details.baseline[0];
    data.baselineFrom = ScaleTime(state, window.first, data.baseDay);
    data.baselineTo = ScaleTime(state, window.last, data.baseDay);
    const std::string_view model =
        BaselineModelName(static_cast<BaselineModel>(details.baselineDegree));
    data.baselineModel = QString::fromLatin1(model.data(), static_cast<qsizetype>(model.size()));
  }
  // Goes up to ContextRows beyond the window on either side, but never out of the night. For a
  // window of rows 100 to 150 in a night that starts at row 98, it begins at 98 as soon as
  // ContextRows is 2 or more.
  for (int r = std::max(night.first, window.first - ContextRows);
       r <= std::min(night.last, window.last + ContextRows); ++r) {
    if (r >= window.first && r <= window.last) {
      // The search needs the timed rows in ascending order; otherwise a timed row could be missed
      // and drawn a second time as left out.
      if (std::binary_search(timed.begin(), timed.end(), r)) continue;
      data.leftOut.push_back(point(r));
      data.leftOutRows.push_back(r);
    } else {
      data.context.push_back(point(r));
      data.contextRows.push_back(r);
    }
  }

  const std::vector<TimingMethod> methods = MethodsRun(state);
  for (TimingMethod m : methods) {
    MethodMark mark;
    mark.method = m;
    mark.time = state.results.time[m][e][n] - data.baseDay;
    // The band is the bootstrap error, in days for every method (the sliding-integrations
    // method's own figure is in magnitude times day and cannot be drawn as a time).
    const std::optional<double> bootstrap = EventBootstrapError(state, event, m);
    // The 0 is a filler where no bootstrap error exists; band tells the two cases apart.
    mark.error = bootstrap.value_or(0.0);
    mark.band = bootstrap.has_value();
    data.marks.push_back(mark);
  }

  auto ran = [&](TimingMethod m) {
    return std::find(methods.begin(), methods.end(), m) != methods.end();
  };
  if (ran(Kwee)) {
    // The timed points mirrored about this method's time: with a centre of 0.50, a point at 0.47
    // goes to 0.53 at the same magnitude. A time that is not finite would send the points nowhere,
    // so none are made.
    const double centre = state.results.time[Kwee][e][n] - data.baseDay;
    if (Finite(centre)) {
      data.reflected.reserve(data.observations.size());
      for (const QPointF& p : data.observations)
        data.reflected.emplace_back(2.0 * centre - p.x(), p.y());
    }
  }
  // Element 0 is left out of the test for a fit, so a value there alone does not make a curve.
  if (ran(Fourier)) {
    data.fourierParameters = state.eventDetails[e][n].fourierParameters;
    // A state whose run kept no fit parameters has all of them 0: nothing to draw.
    data.haveCurve = std::any_of(data.fourierParameters.begin() + 1, data.fourierParameters.end(),
                                 [](double a) { return a != 0.0; });
  }
  if (ran(Model)) {
    data.modelCurve = state.eventDetails[e][n].modelCurve;
    // The plot's times count from its own base day.
    data.modelCurve.origin = data.modelCurve.origin - data.baseDay;
  }
  // Comes after the points and the fit, as it needs both. The residuals keep the order of the
  // observations, one for each, and are taken from magnitudes already freed of the baseline's
  // slope and curvature.
  if (data.haveCurve) {
    data.residuals.reserve(data.observations.size());
    for (const QPointF& p : data.observations) {
      data.residuals.emplace_back(p.x(), p.y() - FourierCurve(data.fourierParameters, p.x()));
    }
  }
  return data;
}

// Without a precision, to_chars writes the fewest digits that read back as the same double, and
// the fixed format keeps an exponent out of it: 0.1 stays "0.1".
std::string FullPrecisionText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  // Tiny values are longer still, but fit too: the smallest, near 5e-324, takes "0.", 323 zeros
  // and one digit, 326 characters.
  char buffer[400];  // the longest fixed-point double has 309 digits before the point
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // to_chars writes no terminating null, so the end has to come from the pointer it returns.
  return std::string(buffer, result.ptr);
}

// Errors below one day are given in seconds as well: 0.00025 d is 21.6 s before rounding. A value
// that is not finite gets the days alone.
QString ErrorInDaysText(double days) {
  QString text = TwoDigitText(days) + QStringLiteral(" d");
  constexpr double SecondsPerDay = 86400.0;
  if (Finite(days) && std::fabs(days) < 1.0) {
    text += QStringLiteral(" (") + TwoDigitText(days * SecondsPerDay) + QStringLiteral(" s)");
  }
  return text;
}

QString LightCurvesTitle(const ProgramState& state) {
  const QString name = Trimmed(state.targetName);
  return name.isEmpty() ? QStringLiteral("Light Curves") : QStringLiteral("Light Curves - ") + name;
}

QString TimeScaleLabel(TimeStandard standard) {
  switch (standard) {
    case TimeStandard::JdUtc:
      return QStringLiteral("JD_UTC");
    case TimeStandard::HjdUtc:
      return QStringLiteral("HJD");
    case TimeStandard::BjdTdb:
      return QStringLiteral("BJD_TDB");
  }
  return QStringLiteral("HJD");
}

// Differential magnitudes leave the switch for the V−C label at the end, as would an unknown kind.
// For fluxes the label shows the conversion itself, with the column's name in it.
QString MagnitudeAxisLabel(const MagnitudeColumn& magnitudes) {
  const QString column = QString::fromStdString(magnitudes.column);
  switch (magnitudes.kind) {
    case MagnitudeKind::Differential:
      break;
    case MagnitudeKind::Magnitude:
      // AAVSO names the band; other files name the column ("Source_AMag_T1").
      if (!magnitudes.filter.empty()) {
        return QString::fromStdString(magnitudes.filter) + QStringLiteral(" (mag)");
      }
      return (column.isEmpty() ? QStringLiteral("magnitude") : column) + QStringLiteral(" (mag)");
    case MagnitudeKind::FromFlux:
      return QStringLiteral("\u22122.5 log\u2081\u2080(%1 / median) (mag)")
          .arg(column.isEmpty() ? QStringLiteral("flux") : column);
  }
  return QStringLiteral("V\u2212C (mag)");
}

std::string FullHjdText(double hjdTime) {
  // Adding 2400000 in floating point would round away digits; adding it to the whole part of
  // the text keeps every digit of the time. Negative or enormous times are added numerically.
  if (!Finite(hjdTime) || hjdTime < 0.0 || hjdTime >= 1.0e15) {
    return FullPrecisionText(hjdTime + 2400000.0);
  }
  const std::string text = FullPrecisionText(hjdTime);
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  long long day = 0;
  std::from_chars(whole.data(), whole.data() + whole.size(), day);
  // 59000.125 becomes 59000 + 2400000 and ".125", that is "2459000.125". A whole number has no
  // point in its text, and substr would throw on npos, hence the case of its own.
  return std::to_string(day + 2400000) + (point == std::string::npos ? "" : text.substr(point));
}

// The position keeps the names of one run apart even when two nights come out alike after cutting
// and replacing, and its leading zeros let the files sort in event order up to 9999. Position 7,
// label "I" and night "12/13" give "event-0007-I-night12_13.png".
QString EventPlotFileName(const ProgramState& state, EventRef event, int position) {
  QString night;
  for (QChar c : Trimmed(state.results.nightId[event.eventType][event.number]).left(40)) {
    // Letters are tested by ASCII range, so an accented one is replaced as well; a slash left in
    // would be read as a directory.
    const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                      (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                      (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                      c == QLatin1Char('_') || c == QLatin1Char('-');
    night += safe ? c : QLatin1Char('_');
  }
  QString name = QStringLiteral("event-%1-%2")
                     .arg(position, 4, 10, QLatin1Char('0'))
                     .arg(Trimmed(state.eventLabels[event.eventType]));
  if (!night.isEmpty()) name += QStringLiteral("-night") + night;
  return name + QStringLiteral(".png");
}

QImage RenderEventPlot(const EventPlotData& data, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) return image;  // no memory for it
  // A new QImage has undefined pixels, so the background must be filled before drawing.
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawEventPlot(painter, data, QSizeF(size));
  painter.end();
  return image;
}

// The drawing function holds the data by reference and may be called only while they live.
FileError WriteEventPlotFile(const EventPlotData& data, QSize size, const QString& path) {
  return WritePlotFile(
      size, path,
      [&data](QPainter& painter, QSizeF plotSize) { DrawEventPlot(painter, data, plotSize); },
      data.title);
}

// For callers that need no reason for a failure; WriteEventPlotFile tells which error it was.
bool SaveEventPlot(const EventPlotData& data, QSize size, const QString& path) {
  return WriteEventPlotFile(data, size, path) == FileError::None;
}

bool WriteEventPlots(const ProgramState& state, const std::filesystem::path& directory,
                     const MessageSink& report) {
  return WriteEventPlotsOfSize(state, directory, report, QSize(PlotImageWidth, PlotImageHeight));
}

// Stops at the first failure, reports it with the name concerned and leaves the plots already
// written in place. A run without events succeeds and makes no directory.
bool WriteEventPlotsOfSize(const ProgramState& state, const std::filesystem::path& directory,
                           const MessageSink& report, QSize size) {
  const std::vector<EventRef> events = TimedEvents(state);
  if (events.empty()) return true;
  const QString path = QString::fromStdString(directory.string());
  const QDir dir(path);
  // mkpath makes missing parent directories too.
  if (!dir.exists() && !QDir().mkpath(path)) {
    report({FileErrorMessage(FileError::PathNotFound), directory.string()});
    return false;
  }
  const std::filesystem::path dataFile = DataFilePath(state);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const QString file = dir.filePath(EventPlotFileName(state, events[i], static_cast<int>(i) + 1));
    const std::string name = file.toStdString();
    // A plot never replaces the observations or the results they gave.
    FileError error = SameFile(name, DataFilePath(state)) || SameFile(name, ResultsFilePath(state))
                          ? FileError::FileAlreadyExists
                          : FileError::None;
    // SameFile is false for a name that does not exist yet, so a first save passes, while a link
    // that leads to the observations or the results is refused before anything is drawn.
    if (error == FileError::None) {
      // Covers gathering the data as well as drawing, so that running out of memory in either is
      // reported like a failed save. Other exceptions go on to the caller.
      try {
        error = WriteEventPlotFile(MakeEventPlotData(state, events[i]), size, file);
      } catch (const std::bad_alloc&) {
        error = FileError::OutOfMemory;
      }
    }
    if (error != FileError::None) {
      report({FileErrorMessage(error), name});
      return false;
    }
  }
  return true;
}

}  // namespace kelvara
