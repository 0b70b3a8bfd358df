#include "extrcttk.h"
