#!/usr/bin/python3
"""Derives the e^5 series of the times of minimum of an eccentric eclipsing binary.

The series is that of Gimenez & Garcia-Pelayo (1983, Ap&SS 92, 203): the time of least projected
separation of the two stars as a power series in the eccentricity e, with the inclination kept
exactly in every coefficient through k = cot^2 i. This script derives the coefficients with sympy
(python3-sympy; run with /usr/bin/python3, it takes a few seconds); apsidal_series.h was
transcribed from its output and apsidal_series_test.cpp checks that against the numerically exact
minimum. Not part of the tests.

The primary minimum lies at true longitude theta = pi/2 + x (x = 0 for i = 90 deg), true anomaly
nu = theta - omega. The projected separation is r^2 (1 - sin^2 i sin^2 theta) with r proportional
to 1 / (1 + e cos nu); its derivative in nu vanishes where
    e sin nu (k cos^2 x + (1 + k) sin^2 x) + cos x sin x (1 + e cos nu) = 0.
There the mean longitude exceeds pi/2 by D = x + (M(nu) - nu), M the mean anomaly, so the minimum
falls D P_s / (2 pi) after the mean conjunction (P_s the sidereal period). The secondary minimum is
the primary one of omega + pi.
"""
import math

import sympy as sp
from sympy.simplify.fu import TR7, TR8

ORDER = 5
e, k, cw, sw, X = sp.symbols('e k cw sw X', real=True)  # cw = cos omega, sw = sin omega


def truncate(expr, order=ORDER):
    """The polynomial expr in e without the powers above `order`."""
    expr = sp.expand(expr)
    return sum(expr.coeff(e, n) * e**n for n in range(order + 1))


def sin_cos_of(angle_series, order=ORDER):
    """Taylor polynomials of sin and cos of a series that is O(e)."""
    s = sum((-1)**j * angle_series**(2 * j + 1) / sp.factorial(2 * j + 1) for j in range(3))
    c = sum((-1)**j * angle_series**(2 * j) / sp.factorial(2 * j) for j in range(4))
    return truncate(s, order + 1), truncate(c, order + 1)


# M(nu) - nu = 2 sum_n (-1)^n (1/n + sqrt(1 - e^2)) beta^n sin(n nu), beta = e / (1 + sqrt(1-e^2))
# (the classical expansion; checked numerically below), its coefficients as series in e.
beta = e / (1 + sp.sqrt(1 - e**2))
mean_coefficients = [
    sp.series(2 * (-1)**n * (sp.Rational(1, n) + sp.sqrt(1 - e**2)) * beta**n, e, 0,
              ORDER + 1).removeO() for n in range(1, ORDER + 1)
]


def mean_less_true_numeric(ecc, nu):
    big_e = 2.0 * math.atan(math.sqrt((1 - ecc) / (1 + ecc)) * math.tan(nu / 2))
    return big_e - ecc * math.sin(big_e) - nu


for nu_value in (0.3, 1.1, 2.0):
    series_value = sum(
        float(c.subs(e, 0.01)) * math.sin((n + 1) * nu_value)
        for n, c in enumerate(mean_coefficients))
    assert abs(series_value - mean_less_true_numeric(0.01, nu_value)) < 1e-11

# x = a1 e + ... + a5 e^5, solved order by order. nu0 = pi/2 - omega: sin nu0 = cw, cos nu0 = sw.
a = sp.symbols('a1:%d' % (ORDER + 1))
x_series = sum(a[n] * e**(n + 1) for n in range(ORDER))
sx, cx = sin_cos_of(x_series)
sin_nu = cw * cx + sw * sx
cos_nu = sw * cx - cw * sx
condition = truncate(e * sin_nu * (k * cx**2 + (1 + k) * sx**2) + cx * sx * (1 + e * cos_nu),
                     ORDER)
solution = {}
for n in range(1, ORDER + 1):
    term = sp.expand(condition.coeff(e, n).subs(solution))
    solution[a[n - 1]] = sp.expand(sp.solve(term, a[n - 1])[0])
x_solved = truncate(x_series.subs(solution))

# sin(n nu) at nu = nu0 + x: sin(n nu0) cos(n x) + cos(n nu0) sin(n x), with sin(n nu0) and
# cos(n nu0) from cos(n (pi/2 - omega)) and sin(n (pi/2 - omega)).
w = sp.symbols('omega', real=True)
delta = x_solved
for n, c in enumerate(mean_coefficients, start=1):
    snx, cnx = sin_cos_of(n * x_solved)
    s_n0 = sp.expand(sp.expand_trig(sp.sin(n * (sp.pi / 2 - w)))).subs({sp.cos(w): cw,
                                                                       sp.sin(w): sw})
    c_n0 = sp.expand(sp.expand_trig(sp.cos(n * (sp.pi / 2 - w)))).subs({sp.cos(w): cw,
                                                                       sp.sin(w): sw})
    delta += c * (s_n0 * cnx + c_n0 * snx)
delta = truncate(delta)

print("D = sum_n e^n D_n(omega, k), k = cot^2 i; primary minimum at T0 + Ps E + Ps D / (2 pi)")
for n in range(1, ORDER + 1):
    coefficient = sp.expand(delta.coeff(e, n))
    in_angles = sp.expand(coefficient.subs({cw: sp.cos(w), sw: sp.sin(w)}))
    for _ in range(4):  # products and powers of cosines and sines into multiple angles
        in_angles = sp.expand(TR8(sp.expand(TR7(in_angles))))
    in_angles = sp.collect(in_angles, [sp.cos(m * w) for m in range(1, 6)] +
                           [sp.sin(m * w) for m in range(1, 6)], evaluate=True)
    print("D_%d =" % n, in_angles)

# A numerical check of the series against the exact minimum for a few orbits.
def exact_delta(ecc, omega, kk):
    def g(xx):
        nu = math.pi / 2 + xx - omega
        return (ecc * math.sin(nu) * (kk * math.cos(xx)**2 + (1 + kk) * math.sin(xx)**2) +
                math.cos(xx) * math.sin(xx) * (1 + ecc * math.cos(nu)))
    lo, hi = -0.5, 0.5
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if (g(lo) < 0) == (g(mid) < 0):
            lo = mid
        else:
            hi = mid
    xx = 0.5 * (lo + hi)
    return xx + mean_less_true_numeric(ecc, math.pi / 2 + xx - omega)

f = sp.lambdify((e, cw, sw, k), delta)
for ecc, omega, kk in ((0.05, 0.7, 0.01), (0.1, 2.0, 0.03), (0.2, 4.0, 0.0)):
    print("e=%.2f omega=%.1f k=%.2f  exact %.15f  series %.15f" %
          (ecc, omega, kk, exact_delta(ecc, omega, kk),
           f(ecc, math.cos(omega), math.sin(omega), kk)))
