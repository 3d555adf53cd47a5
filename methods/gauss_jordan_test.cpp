#include "methods/gauss_jordan.h"
