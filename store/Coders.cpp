#include "Coders.h"
