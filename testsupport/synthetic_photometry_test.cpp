/*
 * Checks the synthetic photometry generator against itself and against the program that reads its
 * files. The written text is split back into cells and compared with the rows returned beside it,
 * and those rows with the noise-free curve of the star, so text, rows and model have to agree.
 * Further tests look at the listed minima, the leading comment lines and the single-minimum
 * windows. The last one compares the shipped example with fresh output, then takes it through the
 * reader and the window detection, in that order. Each test builds its own data, so they can run
 * in any order.
 */
#include "testsupport/synthetic_photometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/event_windows.h"
#include "io/data_file_reader.h"

namespace kelvara::testsupport {
namespace {

// The line-end check sits here because CrLfLines also accepts a last piece without CR LF and would
// hide a missing end. It is an EXPECT, so the lines are still returned after a failure.
std::vector<std::string> Lines(const std::string& text) {
  EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << "every line ends with CR LF";
  return CrLfLines(text);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  // getline yields nothing after a final comma, so "a,b," would give two cells; the empty third is
  // added here. The title row, one text and 15 commas, needs this to count as 16.
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

TEST(MakeSyntheticFile, SameOptionsSameBytes) {
  const EclipsingBinary star;
  ObservingRun run;
  EXPECT_EQ(MakeSyntheticFile(star, run).text, MakeSyntheticFile(star, run).text);
  const std::string first = MakeSyntheticFile(star, run).text;
  run.seed = 2;
  EXPECT_NE(MakeSyntheticFile(star, run).text, first);
}

TEST(MakeSyntheticFile, ColumnsAgreeWithTheStar) {
  const EclipsingBinary star;
  ObservingRun run;
  run.nights = 3;
  const SyntheticFile file = MakeSyntheticFile(star, run);
  const std::vector<std::string> lines = Lines(file.text);
  // The 2 is the default commentLines. This is an ASSERT because the loop below reads lines[i + 2]
  // for each row.
  ASSERT_EQ(lines.size(), file.rows.size() + 2);
  EXPECT_EQ(lines[0], "V1234 Cyg photometry,,,,,,,,,,,,,,,");
  EXPECT_EQ(Fields(lines[1]).size(), 16u);

  double sumResidual = 0.0;
  double sumSquares = 0.0;
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    const SyntheticRow& row = file.rows[i];
    const std::vector<std::string> f = Fields(lines[i + 2]);
    ASSERT_EQ(f.size(), 16u) << lines[i + 2];
    EXPECT_EQ(f[0], row.night);
    EXPECT_EQ(f[1], row.observer);
    EXPECT_EQ(f[2], row.monthDay);
    EXPECT_EQ(f[2].size(), 4u);
    EXPECT_EQ(std::stod(f[8]), row.hjd);
    EXPECT_EQ(std::stod(f[10]), row.phase);
    EXPECT_EQ(std::stod(f[11]), row.vMinusC);
    // Column E is a Julian date, column J the cycle count since the epoch.
    EXPECT_NEAR(std::stod(f[4]) - 2400000.0, row.hjd, 0.006);
    // floor, not a plain cast, so a time before the epoch counts as cycle -1 instead of 0.
    EXPECT_EQ(std::stoi(f[9]), static_cast<int>(std::floor((row.hjd - star.epoch) / star.period)));
    // The phase column is the phase of the written time, to its five decimals.
    const double phase = BinaryPhase(star, row.hjd);
    // The second argument measures the distance the other way round the cycle: a phase of 0.999998
    // written as 0.00000 differs by 0.999998 directly but by 0.000002 across the wrap. Rounding to
    // five decimals costs at most 5e-6.
    EXPECT_LT(std::min(std::fabs(row.phase - phase), 1.0 - std::fabs(row.phase - phase)), 6e-6);
    EXPECT_LT(row.phase, 1.0);
    const double residual = row.vMinusC - BinaryVMinusC(star, row.hjd);
    sumResidual += residual;
    sumSquares += residual * residual;
    if (i > 0 && file.rows[i - 1].night == row.night) {
      EXPECT_GT(row.hjd, file.rows[i - 1].hjd);
    }
  }
  const double n = static_cast<double>(file.rows.size());
  // Three nights of 0.30 d at 0.0025 d give about 360 rows, so the mean of noise of 0.008 scatters
  // by about 0.0004; the limit is nearly five times that.
  EXPECT_NEAR(sumResidual / n, 0.0, 0.002);
  EXPECT_NEAR(std::sqrt(sumSquares / n), run.noise, 0.25 * run.noise);
}

TEST(MakeSyntheticFile, MinimaLieInsideObservedNights) {
  const EclipsingBinary star;
  const ObservingRun run;
  const SyntheticFile file = MakeSyntheticFile(star, run);
  // Without a minimum of each kind the loops below would pass having checked nothing, and the [0]
  // at the end would be invalid.
  ASSERT_FALSE(file.primaryMinima.empty());
  ASSERT_FALSE(file.secondaryMinima.empty());
  const double halfWidth = star.eclipseHalfWidth * star.period;
  for (const auto* minima : {&file.primaryMinima, &file.secondaryMinima}) {
    for (double minimum : *minima) {
      // Searching backwards gives the last row at or before the minimum, the search below the
      // first at or after it. For a minimum in the gap between two nights they would belong to
      // different nights.
      const auto before = std::find_if(file.rows.rbegin(), file.rows.rend(),
                                       [&](const SyntheticRow& r) { return r.hjd <= minimum; });
      const auto after = std::find_if(file.rows.begin(), file.rows.end(),
                                      [&](const SyntheticRow& r) { return r.hjd >= minimum; });
      ASSERT_NE(before, file.rows.rend());
      ASSERT_NE(after, file.rows.end());
      // Both contacts were watched within the same night.
      const std::string& night = before->night;
      EXPECT_EQ(after->night, night);
      const bool firstContactSeen = std::any_of(file.rows.begin(), file.rows.end(), [&](auto& r) {
        return r.night == night && r.hjd <= minimum - halfWidth;
      });
      const bool lastContactSeen = std::any_of(file.rows.begin(), file.rows.end(), [&](auto& r) {
        return r.night == night && r.hjd >= minimum + halfWidth;
      });
      EXPECT_TRUE(firstContactSeen && lastContactSeen) << minimum;
    }
  }
  // Faintest at the minima, by the full depth.
  const double level = star.outOfEclipseVMinusC + star.ellipsoidalAmplitude;
  // The cos(4 pi phase) term is 1 at phase 0 and at 0.5, so its whole amplitude is in both levels:
  // 0.42 + 0.02 + 0.75 = 1.19 here and 0.72 for the secondary.
  EXPECT_NEAR(BinaryVMinusC(star, file.primaryMinima[0]), level + star.primaryDepth, 1e-9);
  EXPECT_NEAR(BinaryVMinusC(star, file.secondaryMinima[0]), level + star.secondaryDepth, 1e-9);
}

TEST(MakeSyntheticFile, CommentLineCounts) {
  const EclipsingBinary star;
  ObservingRun run;
  run.nights = 1;
  for (int comments = 0; comments <= 9; ++comments) {
    run.commentLines = comments;
    const std::vector<std::string> lines = Lines(MakeSyntheticFile(star, run).text);
    // The views point into `lines`, which therefore has to outlive them. One night's rows, about
    // 120, fill the head even with no comment lines.
    std::array<std::string_view, HeadLineCount> head;
    std::copy_n(lines.begin(), HeadLineCount, head.begin());
    // FAIL inside the lambda leaves only the lambda, so a message marks the test as failed while
    // the count is still compared.
    EXPECT_EQ(CountCommentLines(head, [](const Message& m) { FAIL() << m.text; }), comments);
  }
}

TEST(MakeMinimumWindow, CoversTheEclipseOffTheGrid) {
  // Zero noise, so the faintest sample is set by the curve alone.
  const SyntheticWindow window = MakeMinimumWindow(41, 0.0, 7);
  ASSERT_EQ(window.time.size(), 42u);
  ASSERT_EQ(window.mag.size(), 42u);
  EXPECT_EQ(window.first, 1);
  EXPECT_EQ(window.last, 41);
  const EclipsingBinary star;
  const double halfWidth = star.eclipseHalfWidth * star.period;
  EXPECT_LT(window.time[1], window.trueMinimum - halfWidth);
  EXPECT_GT(window.time[41], window.trueMinimum + halfWidth);
  int faintest = 1;
  for (int i = 2; i <= 41; ++i) {
    EXPECT_GT(window.time[i], window.time[i - 1]);
    EXPECT_NE(window.time[i], window.trueMinimum);
    if (window.mag[i] > window.mag[faintest]) faintest = i;
  }
  // The sampling misses the minimum itself, so the faintest sample is only required to lie closer
  // to it than the span between its two neighbours, about two steps.
  EXPECT_LT(std::fabs(window.time[faintest] - window.trueMinimum),
            window.time[faintest + 1] - window.time[faintest - 1]);
  EXPECT_NEAR(window.mag[faintest], star.outOfEclipseVMinusC + star.ellipsoidalAmplitude + 0.75,
              0.01);
  // Noise changes the magnitudes, not the times.
  const SyntheticWindow noisy = MakeMinimumWindow(41, 0.01, 7);
  EXPECT_EQ(noisy.time, window.time);
  EXPECT_NE(noisy.mag, window.mag);
}

// The example shipped for new users is the generator's output for the recorded options, loads
// as it stands and shows its minima to the detection.
TEST(SampleFile, IsTheGeneratorsOutputAndLoads) {
  const std::string path = std::string(KELVARA_SOURCE_DIR) + "/examples/sample_observations.csv";
  // Binary mode keeps the CR LF ends as they are on every platform; the comparison is byte for
  // byte.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.is_open()) << path;
  const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const SyntheticFile file = MakeSyntheticFile(SampleStar(), SampleObservingRun());
  // Fatal on a difference, since the row count expected below comes from the generated file while
  // the reader loads the shipped one.
  ASSERT_EQ(shipped, file.text) << "regenerate it: kelvara_make_sample > " << path;

  ProgramState state;
  state.dataDirectory = std::string(KELVARA_SOURCE_DIR) + "/examples";
  state.dataFileName = "sample_observations.csv";
  ASSERT_TRUE(ReadDataFile(state, DataFilePath(state), [](const Message& m) { FAIL() << m.text; }));
  EXPECT_EQ(state.commentLineCount, 2);
  EXPECT_EQ(state.observations.rowCount, static_cast<int>(file.rows.size()));
  // The phase windows have to be set before the detection, which gets all its input through
  // `state`.
  state.phaseWindows = ReadPhaseWindows(DefaultPhaseTexts());
  FindEventWindows(state);
  EXPECT_GE(state.windows.windowCount[1], 3);
  EXPECT_GE(state.windows.windowCount[2], 3);
}

}  // namespace
}  // namespace kelvara::testsupport
