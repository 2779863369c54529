// Whole numbers written with more digits than an integer holds (64 bits): wherever a
// number may stand, the run says the number is too big and names it as written, never an
// undefined variable or the largest integer; with a decimal point the same digits are a real.

#include <gtest/gtest.h>

#include "helpers.h"

namespace vok {
namespace {

using test::check_run;
using test::RunCase;

const std::string TOO_BIG = "Number too big. 数字太大（整数放不下）。 ";
const std::string RANGE = " 超出了整数的范围（-9223372036854775808 到 9223372036854775807），要更大的数请写小数点，如 ";

std::string too_big(const std::string& written) { return TOO_BIG + written + RANGE + written + ".0"; }

TEST(BigNumbers, AreSaidToBeTooBigWhereverANumberStands) {
    const std::string big = "99999999999999999999999";
    const RunCase cases[] = {
        {"a = 99999999999999999999999", {}, {{2, too_big(big)}}},
        {"a = -99999999999999999999999", {}, {{2, too_big("-" + big)}}},
        {"a = +99999999999999999999999", {}, {{2, too_big("+" + big)}}},
        {"a = 99999999999999999999999 + 1", {}, {{2, too_big(big)}}},
        {"b = 1\na = b - 99999999999999999999999", {}, {{3, too_big(big)}}},
        {"a = [1, 99999999999999999999999]", {}, {{2, too_big(big)}}},
        {"print(\"x\")#a = 99999999999999999999999", {"x"}, {{2, too_big(big)}}},
        {"if 99999999999999999999999 = 1:\n    print(\"x\")", {}, {{2, too_big(big)}}},
        {"a = 1\nif a != 99999999999999999999999:\n    print(\"x\")", {}, {{3, too_big(big)}}},
        {"/def/(f)/v/n#print(\"in\")\ndef f /n=99999999999999999999999",
         {},
         {{3, "Argument error. 参数错误（给多了或给少了）。 函数 'f' 参数 n 求值失败: " + too_big(big)}}},
        // a counted loop names its count as written
        {"for(99999999999999999999):\n    print(\"x\")",
         {},
         {{2, "Loop overflow. 循环溢出（别转了，晕了）。 for(99999999999999999999) 超过 10000 次上限，请用 10000 以内的次数"}}},
        {"print(\"before\")\nif 1 = 2:\n    for(99999999999999999999):\n        print(\"x\")\nprint(\"after\")",
         {"before", "after"}},
        // the edges of the range and the same digits as a real
        {"a = 9223372036854775807\nprint(str a)", {"9223372036854775807"}},
        {"a = -9223372036854775808\nprint(str a)", {"-9223372036854775808"}},
        {"a = 9223372036854775808", {}, {{2, too_big("9223372036854775808")}}},
        {"a = 99999999999999999999999.0\nprint(str a)", {"1e+23"}},
        {"a = [99999999999999999999999.0]\nprint(a)", {"1e+23"}},
        // a word that is no number is still an undefined variable
        {"a = 9x9", {}, {{2, "变量 '9x9' 未定义"}}},
        {"a = zz", {}, {{2, "变量 'zz' 未定义"}}},
    };
    for (const auto& c : cases) {
        check_run(c);
    }
}

}  // namespace
}  // namespace vok
