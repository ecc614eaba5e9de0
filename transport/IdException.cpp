#include "transport/IdException.h"
