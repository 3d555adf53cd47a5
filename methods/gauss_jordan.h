// Solution of A X = B and inversion of A in place by Gauss-Jordan elimination with full
// pivoting (the method as set out in Press et al., Numerical Recipes, section 2.1).
#pragma once

#include "methods/message_sink.h"

namespace kelvara {

// The pivot bookkeeping of one call has room for this many rows and columns.
inline constexpr int MaxGaussJordanOrder = 100;

// A square matrix of order n or an n x m block, indexed [row][column] from 1; storage owned by
// the caller. Row r, column c is element (r - 1) * stride + (c - 1) of `cells`.
struct MatrixView {
  double* cells = nullptr;
  int stride = 0;
  double& operator()(int row, int column) const { return cells[(row - 1) * stride + (column - 1)]; }
};

// Replaces the n x n matrix `a` by its inverse and the n x m right-hand sides `b` by the
// solutions, pivoting on the largest remaining element (of equal ones, the last in row-by-row
// scan order). A singular matrix is reported through `report` as "Singular matrix 1" (a column
// chosen twice) or "Singular matrix 2" (a zero pivot), and the call then returns at once,
// leaving `a` and `b` part-way through the elimination; the caller is not told otherwise.
// n must lie in 1..MaxGaussJordanOrder and m be at least 1.
void GaussJordan(MatrixView a, int n, MatrixView b, int m, const MessageSink& report);

}  // namespace kelvara
