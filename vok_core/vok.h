#pragma once
// The interpreter core as hosts see it.

#include "executor.h"
#include "model.h"
#include "output.h"
#include "parser.h"
#include "value.h"
