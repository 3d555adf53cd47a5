#include "core/program_state.h"
