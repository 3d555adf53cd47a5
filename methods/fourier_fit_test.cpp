#include "methods/fourier_fit.h"
