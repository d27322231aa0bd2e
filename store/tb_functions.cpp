#include "tb_functions.h"
