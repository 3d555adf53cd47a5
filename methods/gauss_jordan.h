// Solution of A X = B and inversion of A in place by Gauss-Jordan elimination with full
// pivoting (after the classic formulation in Press et al., Numerical Recipes, section 2.1).
#pragma once

#include "methods/message_sink.h"

namespace kelvara {

inline constexpr int MaxGaussJordanOrder = 100;

// A square matrix of order n or an n x m block, indexed [row][column] from 1; storage owned by
// the caller. Row r, column c is element (r - 1) * stride + (c - 1) of `cells`.
struct MatrixView {
  double* cells = nullptr;
  int stride = 0;
  double& operator()(int row, int column) const { return cells[(row - 1) * stride + (column - 1)]; }
};

void GaussJordan(MatrixView a, int n, MatrixView b, int m, const MessageSink& report);

}  // namespace kelvara
