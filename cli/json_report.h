#pragma once
// The JSON reports of `vok run --json` and `vok check --json`: one object each, so that
// the interpreter can be checked from outside by comparing plain data.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "vok.h"

namespace vok::cli {

// One --click or --touch as it ran after the program.
struct EventRun {
    std::string name;
    std::string kind;  // "click" or "touch"
    ButtonEventResult result;
};

// {"output", "errors", "stage", "moves", "popups", "env", "events"}, written out piece by
// piece as it is made, so that a report of a run that kept a gigabyte of lines takes no
// second gigabyte. The lines of the run and its events are written until their texts and
// records take `line_bytes`; the rest are counted in "output_dropped" after the "output"
// they were left out of (only when there are any). The lines are taken over as they are
// written; the stage and the environment are read as the events left them.
void write_run_report(std::FILE* out, RunResult& run, std::vector<EventRun>& events, std::size_t line_bytes);

// {"errors": [...]} for a program that was only parsed.
std::string check_report(const std::vector<Diag>& errors);

}  // namespace vok::cli
