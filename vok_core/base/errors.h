#pragma once
// The error catalogue: one English and one Chinese phrase per entry. A message is the
// English phrase, a blank, the Chinese phrase, a blank and the detail.

#include <string>
#include <string_view>

namespace vok {

#define VOK_ERRORS(X)                                                                        \
    X(ERR_GENESIS, "Genesis not found.", "找不到创世纪（起源）。")                           \
    X(ERR_IDENTITY, "Identity corrupted.", "身份已损坏（名字不纯粹）。")                     \
    X(ERR_DOPPELGANGER, "Doppelganger detected.", "检测到二重身（重名了）。")                \
    X(ERR_SYNTAX, "Syntax noise detected.", "检测到语法噪音（多余的符号）。")                \
    X(ERR_TYPE, "Type mismatch.", "类型不匹配（不能直接打印数字）。")                        \
    X(ERR_LOOP, "Loop overflow.", "循环溢出（别转了，晕了）。")                              \
    X(ERR_BRACKET, "Bracket incomplete.", "括号不完整（有头无尾）。")                        \
    X(ERR_TARGET, "Target void.", "目标为空（藏了个寂寞）。")                                \
    X(ERR_ENTITY, "Entity missing.", "实体缺失（找不到这东西）。")                           \
    X(ERR_CASE, "Case sensitive.", "大小写敏感（VOK 很挑剔）。")                             \
    X(ERR_GHOST, "Ghost not found.", "找不到幽灵（想显示个不存在的）。")                     \
    X(ERR_LIB, "Library missing.", "库缺失（没导入模块）。")                                 \
    X(ERR_INDENT, "Indentation lost.", "缩进丢失（层级乱了）。")                             \
    X(ERR_DEPRECATED, "Deprecated syntax.", "语法已弃用（老古董了）。")                      \
    X(ERR_ARG, "Argument error.", "参数错误（给多了或给少了）。")                            \
    X(ERR_SIGNAL, "Signal unknown.", "未知信号（这是啥？）。")                               \
    X(ERR_MEMORY, "Memory overflow.", "内存溢出（装不下了）。")                              \
    X(ERR_NUMBER, "Number too big.", "数字太大（整数放不下）。")

enum ErrorCode {
#define VOK_ERR_ENUM(name, en, zh) name,
    VOK_ERRORS(VOK_ERR_ENUM)
#undef VOK_ERR_ENUM
};

std::string_view english_phrase(ErrorCode code);
std::string_view chinese_phrase(ErrorCode code);
// "<English> <Chinese> <detail>"
std::string compose(ErrorCode code, std::string_view detail);
// The message of a failure while running: "Signal unknown. 未知信号（这是啥？）。 运行时错误: <detail>"
std::string runtime_error_message(std::string_view detail);
// The message of a line the pattern engine gave up on, with the engine's reason:
// "Signal unknown. 未知信号（这是啥？）。 这一行太长或太复杂，读不完（<reason>），请把它拆成几行短一些的语句"
std::string unreadable_line_message(std::string_view reason);
// The message of a whole number written beyond what an integer holds (64 bits), as written:
// "Number too big. 数字太大（整数放不下）。 <written> 超出了整数的范围（…），要更大的数请写小数点，如 <written>.0"
std::string number_too_big_message(std::string_view written);

}  // namespace vok
