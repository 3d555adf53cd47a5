#include "core/results_writer.h"
