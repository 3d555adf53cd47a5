#include "methods/kwee_van_woerden.h"
