#include "core/run_driver.h"
