#pragma once
// The built-in library `xym`: relative moves /xym/<name>/x+<n> and /xym/<name>/y-<n>.

#include "libraries/libraries.h"
#include "model/node.h"

namespace vok {

LibParse _xym_parse_line(const std::string& text, int line, bool sm);
Outcome _xym_execute(Node& node, Env& env, StageList& registry, MoveList& moves, OutputList* output);

inline const std::string XYM_FORMAT_HINT = "坐标移动写法: /xym/名字/x+100 或 /xym/名字/y-50（x/y 后跟 +/-数字）";

}  // namespace vok
