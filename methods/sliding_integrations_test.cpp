#include "methods/sliding_integrations.h"
