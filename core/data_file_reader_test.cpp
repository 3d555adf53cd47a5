#include "core/data_file_reader.h"
