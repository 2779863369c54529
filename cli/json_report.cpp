#include "json_report.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace vok::cli {

namespace {

// Keys keep the order they are written in, so reports read the same every time.
using Json = nlohmann::ordered_json;

template <typename T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// A real keeps its fraction ("3.0"); infinities and nan are not JSON and become null.
Json real(double d) { return std::isfinite(d) ? Json(d) : Json(nullptr); }

// A coordinate is an integer when it is whole, a real while it is between two. Within 2^53
// every whole double is an exact integer, so the cast loses nothing.
Json coordinate(double d) {
    constexpr double exact_limit = 9007199254740992.0;
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= exact_limit) {
        return static_cast<std::int64_t>(d);
    }
    return real(d);
}

Json output_json(const OutputList& output) {
    Json out = Json::array();
    for (const OutputRecord& record : output) {
        out.push_back({{"text", record.text}, {"color", or_null(record.color)}});
    }
    return out;
}

Json diag_json(const Diag& diag) { return {{"line", diag.line}, {"message", diag.message}}; }

Json errors_json(const std::vector<Diag>& errors) {
    Json out = Json::array();
    for (const Diag& diag : errors) {
        out.push_back(diag_json(diag));
    }
    return out;
}

Json stage_object_json(const StageObject& object) {
    return {
        {"name", object.name},
        {"text", object.text},
        {"text_kind", object.text_kind},
        {"x", coordinate(object.x)},
        {"y", coordinate(object.y)},
        {"color", object.color},
        {"image", or_null(object.image)},
        {"hidden", object.hidden},
        {"clickable", object.clickable},
        // The bodies stay inside the core; a host only learns how many statements they hold.
        {"body", object.body.size()},
        {"touch", object.touch.size()},
    };
}

Json stage_json(const StageList* stage) {
    Json out = Json::array();
    if (stage != nullptr) {
        for (const StageObjectPtr& object : *stage) {
            if (object) {
                out.push_back(stage_object_json(*object));
            }
        }
    }
    return out;
}

Json moves_json(const MoveList& moves) {
    Json out = Json::array();
    for (const MoveRecord& move : moves) {
        Json m = {{"name", move.name}, {"x", move.x}, {"y", move.y}, {"smooth", move.smooth}};
        // A slide always says how long it takes (null: the host's own pace); a relative
        // move has no such notion and carries no key.
        if (move.has_duration) {
            m["duration"] = move.duration ? real(*move.duration) : Json(nullptr);
        }
        out.push_back(std::move(m));
    }
    return out;
}

Json popup_spec_json(const PopupSpec& spec) {
    Json lines = Json::array();
    for (const PopupLine& line : spec.lines) {
        lines.push_back({{"text", line.text}, {"kind", line.kind}});
    }
    Json buttons = Json::array();
    for (const PopupButton& button : spec.buttons) {
        buttons.push_back({{"text", button.text}, {"click", or_null(button.click)}});
    }
    Json out = {
        {"title", spec.title},
        {"lines", std::move(lines)},
        {"buttons", std::move(buttons)},
        {"height", or_null(spec.height)},
        {"width", or_null(spec.width)},
        {"max", spec.max},
        {"toggle", spec.toggle ? Json{{"hide", spec.toggle->hide}, {"show", spec.toggle->show}} : Json(nullptr)},
    };
    if (spec.click_default) {
        out["click_default"] = *spec.click_default;
    }
    return out;
}

Json popups_json(const PopupList& popups) {
    Json out = Json::array();
    for (const PopupAction& popup : popups) {
        Json p = {{"action", popup.action}};
        if (popup.action == "open") {
            p["spec"] = popup.spec ? popup_spec_json(*popup.spec) : Json(nullptr);
        }
        out.push_back(std::move(p));
    }
    return out;
}

// A value too long to write whole (a list shared many times over) shows cut, with "…".
std::string value_text(const Value& v) {
    constexpr std::size_t CUT_VALUE_BYTES = std::size_t{1} << 20;
    try {
        return to_text(v);
    } catch (const TextFormTooLong&) {
        return text_preview(v, CUT_VALUE_BYTES);
    }
}

// Only the language's values are shown, in name order so that reports compare as text.
Json env_json(const Env* env) {
    Json out = Json::object();
    if (env == nullptr) {
        return out;
    }
    std::vector<const std::pair<const std::string, Value>*> entries;
    entries.reserve(env->vars.size());
    for (const auto& entry : env->vars) {
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : entries) {
        out[entry->first] = {{"type", kind_name(entry->second)}, {"text", value_text(entry->second)}};
    }
    return out;
}

Json event_json(const EventRun& event) {
    return {
        {"name", event.name},
        {"kind", event.kind},
        {"output", output_json(event.result.output)},
        {"error", event.result.error ? diag_json(*event.result.error) : Json(nullptr)},
        {"moves", moves_json(event.result.moves)},
        {"popups", popups_json(event.result.popups)},
    };
}

// Compact, UTF-8 passed through as it is; bytes that are not UTF-8 (a program may read odd
// bytes from its input) become U+FFFD, so the report is always UTF-8.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string run_report(const RunResult& run, const std::vector<EventRun>& events) {
    Json json = {
        {"output", output_json(run.output)},
        {"errors", errors_json(run.errors)},
        {"stage", stage_json(run.stage.get())},
        {"moves", moves_json(run.moves)},
        {"popups", popups_json(run.popups)},
        {"env", env_json(run.env.get())},
        {"events", Json::array()},
    };
    for (const EventRun& event : events) {
        json["events"].push_back(event_json(event));
    }
    return dump(json);
}

std::string check_report(const std::vector<Diag>& errors) { return dump({{"errors", errors_json(errors)}}); }

}  // namespace vok::cli
