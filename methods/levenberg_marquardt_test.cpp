#include "methods/levenberg_marquardt.h"
