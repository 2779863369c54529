#pragma once
// The JSON reports of `vok run --json` and `vok check --json`: one object each, so that
// the interpreter can be checked from outside by comparing plain data.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "vok.h"

namespace vok::cli {

// Printed lines as the console host keeps them for a report: the first ones, up to a
// bound, and how many more were printed and left out.
struct KeptOutput {
    OutputList records;
    std::size_t dropped = 0;
};

// One --click or --touch as it ran after the program; its lines are in `output`, not in
// the result.
struct EventRun {
    std::string name;
    std::string kind;  // "click" or "touch"
    ButtonEventResult result;
    KeptOutput output;
};

// {"output", "errors", "stage", "moves", "popups", "env", "events"}, with "output_dropped"
// after "output" (here and in an event) when lines were left out of it; written out piece by piece as it is made, so that a report of a run that kept a
// gigabyte of lines takes no second gigabyte. The stage and the environment are read as
// the events left them. The lines are taken over and let go as they are written.
void write_run_report(std::FILE* out, const RunResult& run, KeptOutput output, std::vector<EventRun> events);

// {"errors": [...]} for a program that was only parsed.
std::string check_report(const std::vector<Diag>& errors);

}  // namespace vok::cli
