#include "core/event_windows.h"
