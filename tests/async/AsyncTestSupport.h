#pragma once
#include "support/AwaitTask.h"
