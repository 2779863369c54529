#pragma once
// The whole core at once, for the core's own tests: the public face and the internal
// headers that statements, the parser and the executor share.

#include "vok.h"

#include "base/errors.h"
#include "engine/expressions.h"
#include "statements/families.h"
#include "libraries/libraries.h"
#include "engine/output.h"
#include "base/text.h"
