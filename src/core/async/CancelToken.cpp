#include "core/async/CancelToken.h"
