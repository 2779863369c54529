/*
 * Builds one row of phrases per error code and joins them into the messages that VOK reports. The
 * table is expanded from the VOK_ERRORS list in errors.h, in the same order as the ErrorCode enum.
 * compose() puts the English phrase, a blank, the Chinese phrase, a blank and the detail together.
 * The three message helpers each supply a fixed Chinese detail and choose ERR_SIGNAL or
 * ERR_NUMBER.
 */
#include "base/errors.h"

#include <array>

namespace vok {
namespace {

struct Phrases {
    std::string_view english;
    std::string_view chinese;
};

// The same macro list also expands into ErrorCode, so row n holds the phrases of the nth code and
// CATALOGUE[code] finds them with no search.
constexpr std::array CATALOGUE = {
#define VOK_ERR_ROW(name, en, zh) Phrases{en, zh},
    VOK_ERRORS(VOK_ERR_ROW)
#undef VOK_ERR_ROW
};

}  // namespace

std::string_view english_phrase(ErrorCode code) { return CATALOGUE[code].english; }
std::string_view chinese_phrase(ErrorCode code) { return CATALOGUE[code].chinese; }

std::string compose(ErrorCode code, std::string_view detail) {
    std::string message;
    message.reserve(96 + detail.size());
    message.append(english_phrase(code)).append(" ").append(chinese_phrase(code)).append(" ").append(detail);
    return message;
}

std::string runtime_error_message(std::string_view detail) {
    return compose(ERR_SIGNAL, std::string("运行时错误: ").append(detail));
}

std::string unreadable_line_message(std::string_view reason) {
    return compose(ERR_SIGNAL, std::string("这一行太长或太复杂，读不完（")
                                   .append(reason)
                                   .append("），请把它拆成几行短一些的语句"));
}

std::string number_too_big_message(std::string_view written) {
    return compose(ERR_NUMBER, std::string(written)
                                   .append(" 超出了整数的范围（-9223372036854775808 到 9223372036854775807），要更大的数请写小数点，如 ")
                                   .append(written)
                                   .append(".0"));
}

}  // namespace vok
