#pragma once
// The whole core at once, for the core's own tests: the public face and the internal
// headers that statements, the parser and the executor share.

#include "vok.h"

#include "errors.h"
#include "expressions.h"
#include "families.h"
#include "libraries.h"
#include "output.h"
#include "text.h"
