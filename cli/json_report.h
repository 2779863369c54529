#pragma once
// The JSON reports of `vok run --json` and `vok check --json`: one object each, so that
// the interpreter can be checked from outside by comparing plain data.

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

// {"output", "errors", "stage", "moves", "popups", "env", "events"}; the stage and the
// environment are read as the events left them.
std::string run_report(const RunResult& run, const std::vector<EventRun>& events);

// {"errors": [...]} for a program that was only parsed.
std::string check_report(const std::vector<Diag>& errors);

}  // namespace vok::cli
