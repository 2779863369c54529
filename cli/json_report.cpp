#include "json_report.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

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

// Compact, UTF-8 passed through as it is; bytes that are not UTF-8 (a program may read odd
// bytes from its input) become U+FFFD, so the report is always UTF-8.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Writes the report as it goes: the small parts are made as JSON values and written at
// once, and each line and each variable's text is escaped straight into the stream, so no
// part of the report stands in memory twice.
class ReportWriter {
public:
    ReportWriter(std::FILE* out, std::size_t line_bytes)
        : _out(std::make_shared<FileAdapter>(out)),
          _serializer(_out, ' ', Json::error_handler_t::replace),
          _line_bytes_left(line_bytes) {}

    void raw(std::string_view text) { _out->write_characters(text.data(), text.size()); }
    void value(const Json& json) { _serializer.dump(json, false, false, 0); }
    // A text taken over by the JSON value that writes it, so that it is not copied.
    void text(std::string&& text) { value(Json(std::move(text))); }
    void key(std::string_view name) {
        raw("\"");
        raw(name);
        raw("\":");
    }

    // "output":[...], then "output_dropped":n when lines were left out.
    void output(OutputList& lines) {
        key("output");
        raw("[");
        std::size_t written = 0;
        for (OutputRecord& line : lines) {
            const std::size_t bytes = sizeof(OutputRecord) + line.text.size();
            if (bytes > _line_bytes_left) {
                _line_bytes_left = 0;  // later lines, however short, are left out as well
                break;
            }
            _line_bytes_left -= bytes;
            raw(written++ == 0 ? "{" : ",{");
            key("text");
            text(std::move(line.text));
            raw(",");
            key("color");
            value(or_null(line.color));
            raw("}");
        }
        raw("]");
        if (written < lines.size()) {
            raw(",");
            key("output_dropped");
            value(lines.size() - written);
        }
    }

    // Only the language's values are shown, in name order so that reports compare as text.
    void env(const Env* env) {
        key("env");
        raw("{");
        if (env != nullptr) {
            std::vector<const std::pair<const std::string, Value>*> entries;
            entries.reserve(env->vars.size());
            for (const auto& entry : env->vars) {
                entries.push_back(&entry);
            }
            std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
            for (std::size_t i = 0; i < entries.size(); ++i) {
                env_entry(i, *entries[i]);
            }
        }
        raw("}");
    }

    void event(EventRun& event) {
        raw("{");
        key("name");
        text(std::string(event.name));
        raw(",");
        key("kind");
        text(std::string(event.kind));
        raw(",");
        output(event.result.output);
        raw(",");
        key("error");
        value(event.result.error ? diag_json(*event.result.error) : Json(nullptr));
        raw(",");
        key("moves");
        value(moves_json(event.result.moves));
        raw(",");
        key("popups");
        value(popups_json(event.result.popups));
        raw("}");
    }

private:
    // The report's stream as the JSON library's output.
    class FileAdapter : public nlohmann::detail::output_adapter_protocol<char> {
    public:
        explicit FileAdapter(std::FILE* out) : _out(out) {}
        void write_character(char c) override { std::fputc(c, _out); }
        void write_characters(const char* s, std::size_t length) override { std::fwrite(s, 1, length, _out); }

    private:
        std::FILE* _out;
    };

    void env_entry(std::size_t index, const std::pair<const std::string, Value>& entry) {
        raw(index == 0 ? "" : ",");
        text(std::string(entry.first));
        raw(":{");
        key("type");
        text(kind_name(entry.second));
        raw(",");
        key("text");
        text(value_text(entry.second));
        raw("}");
    }

    std::shared_ptr<FileAdapter> _out;
    nlohmann::detail::serializer<Json> _serializer;
    std::size_t _line_bytes_left;
};

}  // namespace

void write_run_report(std::FILE* out, RunResult& run, std::vector<EventRun>& events, std::size_t line_bytes) {
    ReportWriter w(out, line_bytes);
    w.raw("{");
    w.output(run.output);
    w.raw(",");
    w.key("errors");
    w.value(errors_json(run.errors));
    w.raw(",");
    w.key("stage");
    w.value(stage_json(run.stage.get()));
    w.raw(",");
    w.key("moves");
    w.value(moves_json(run.moves));
    w.raw(",");
    w.key("popups");
    w.value(popups_json(run.popups));
    w.raw(",");
    w.env(run.env.get());
    w.raw(",");
    w.key("events");
    w.raw("[");
    for (std::size_t i = 0; i < events.size(); ++i) {
        w.raw(i == 0 ? "" : ",");
        w.event(events[i]);
    }
    w.raw("]}\n");
}

std::string check_report(const std::vector<Diag>& errors) { return dump({{"errors", errors_json(errors)}}); }

}  // namespace vok::cli
