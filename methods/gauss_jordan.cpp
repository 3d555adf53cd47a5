#include "methods/gauss_jordan.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace kelvara {

namespace {

void Report(const MessageSink& report, const char* text) {
  if (report) report({text});
}

void InterchangeRows(MatrixView matrix, int columns, int row1, int row2) {
  for (int l = 1; l <= columns; ++l) std::swap(matrix(row1, l), matrix(row2, l));
}

void InterchangeColumns(MatrixView matrix, int rows, int column1, int column2) {
  for (int k = 1; k <= rows; ++k) std::swap(matrix(k, column1), matrix(k, column2));
}

}  // namespace

void GaussJordan(MatrixView a, int n, MatrixView b, int m, const MessageSink& report) {
  assert(n >= 1 && n <= MaxGaussJordanOrder);
  assert(m >= 1);

  int pivotCount[MaxGaussJordanOrder + 1];   // per column: times it has been the pivot column
  int pivotRow[MaxGaussJordanOrder + 1];     // per pass: the pivot's row before the interchange
  int pivotColumn[MaxGaussJordanOrder + 1];  // per pass: the pivot's column
  // The rows and columns not yet used (pivot count 0), in increasing order: the pivot search
  // looks at these alone.
  int unused[MaxGaussJordanOrder];
  int unusedCount = n;
  for (int j = 1; j <= n; ++j) {
    pivotCount[j] = 0;
    unused[j - 1] = j;
  }

  // A pass finds no candidate only when every remaining element is a NaN (a NaN is never >= big).
  // The pivot position then stays where the previous pass left it, which makes that column a
  // column chosen twice; starting at [1][1] keeps the first pass inside the matrix as well.
  int irow = 1;
  int icol = 1;
  bool chosenTwice = false;
  for (int i = 1; i <= n; ++i) {
    // A column chosen twice is a singular matrix, found by the search after the pass that chose
    // it (there is always a row left to search).
    if (chosenTwice) {
      Report(report, "Singular matrix 1");
      return;
    }
    // Full pivot search over the rows and columns not yet used, row by row. ">=" lets the first
    // candidate in (big starts at 0) and hands a tie to the later element in scan order.
    double big = 0.0;
    for (int u = 0; u < unusedCount; ++u) {
      const int j = unused[u];
      for (int v = 0; v < unusedCount; ++v) {
        const int k = unused[v];
        const double size = std::abs(a(j, k));
        if (size >= big) {
          big = size;
          irow = j;
          icol = k;
        }
      }
    }
    pivotCount[icol] = pivotCount[icol] + 1;
    if (pivotCount[icol] > 1) {
      chosenTwice = true;
    } else {
      int u = 0;
      while (unused[u] != icol) ++u;
      for (; u + 1 < unusedCount; ++u) unused[u] = unused[u + 1];
      --unusedCount;
    }

    // Bring the pivot onto the diagonal. The inverse's columns are put back in order at the end.
    if (irow != icol) {
      InterchangeRows(a, n, irow, icol);
      InterchangeRows(b, m, irow, icol);
    }
    pivotRow[i] = irow;
    pivotColumn[i] = icol;
    if (a(icol, icol) == 0.0) {
      Report(report, "Singular matrix 2");
      return;
    }

    // Divide the pivot row by the pivot. Its diagonal cell is set to 1 first, so that it ends
    // holding 1 / pivot: the column of the inverse is built in the space the eliminated column
    // of A gives up.
    const double p = 1.0 / a(icol, icol);
    a(icol, icol) = 1.0;
    for (int l = 1; l <= n; ++l) a(icol, l) = a(icol, l) * p;
    for (int l = 1; l <= m; ++l) b(icol, l) = b(icol, l) * p;

    // Clear the pivot column in every other row.
    for (int r = 1; r <= n; ++r) {
      if (r == icol) continue;
      const double f = a(r, icol);
      a(r, icol) = 0.0;
      for (int l = 1; l <= n; ++l) a(r, l) = a(r, l) - a(icol, l) * f;
      for (int l = 1; l <= m; ++l) b(r, l) = b(r, l) - b(icol, l) * f;
    }
  }

  // The row interchanges of A become column interchanges of its inverse, undone in reverse
  // order. The solutions in B need none: B went through the same row interchanges as A.
  for (int l = n; l >= 1; --l) {
    if (pivotRow[l] != pivotColumn[l]) InterchangeColumns(a, n, pivotRow[l], pivotColumn[l]);
  }
}

}  // namespace kelvara
