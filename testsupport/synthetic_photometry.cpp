#include "testsupport/synthetic_photometry.h"
