#include "json_report.h"

#include <algorithm>

#include "json_writer.h"

namespace vok::cli {

namespace {

void write_output(JsonWriter& json, const OutputList& output) {
    json.begin_array();
    for (const OutputRecord& record : output) {
        json.begin_object().key("text").string(record.text).key("color");
        if (record.color) {
            json.integer(*record.color);
        } else {
            json.null();
        }
        json.end_object();
    }
    json.end_array();
}

void write_diag(JsonWriter& json, const Diag& diag) {
    json.begin_object().key("line").integer(diag.line).key("message").string(diag.message).end_object();
}

void write_errors(JsonWriter& json, const std::vector<Diag>& errors) {
    json.begin_array();
    for (const Diag& diag : errors) {
        write_diag(json, diag);
    }
    json.end_array();
}

void write_stage_object(JsonWriter& json, const StageObject& object) {
    json.begin_object();
    json.key("name").string(object.name);
    json.key("text").string(object.text);
    json.key("text_kind").string(object.text_kind);
    json.key("x").coordinate(object.x);
    json.key("y").coordinate(object.y);
    json.key("color").integer(object.color);
    json.key("image");
    if (object.image) {
        json.string(*object.image);
    } else {
        json.null();
    }
    json.key("hidden").boolean(object.hidden);
    json.key("clickable").boolean(object.clickable);
    // The bodies stay inside the core; a host only learns how many statements they hold.
    json.key("body").integer(static_cast<std::int64_t>(object.body.size()));
    json.key("touch").integer(static_cast<std::int64_t>(object.touch.size()));
    json.end_object();
}

void write_stage(JsonWriter& json, const StageList* stage) {
    json.begin_array();
    if (stage != nullptr) {
        for (const StageObjectPtr& object : *stage) {
            if (object) {
                write_stage_object(json, *object);
            }
        }
    }
    json.end_array();
}

void write_moves(JsonWriter& json, const MoveList& moves) {
    json.begin_array();
    for (const MoveRecord& move : moves) {
        json.begin_object();
        json.key("name").string(move.name);
        json.key("x").integer(move.x);
        json.key("y").integer(move.y);
        json.key("smooth").boolean(move.smooth);
        // A slide always says how long it takes (null: the host's own pace); a relative
        // move has no such notion and carries no key.
        if (move.has_duration) {
            json.key("duration");
            if (move.duration) {
                json.real(*move.duration);
            } else {
                json.null();
            }
        }
        json.end_object();
    }
    json.end_array();
}

void write_optional_int(JsonWriter& json, const std::optional<Int>& n) {
    if (n) {
        json.integer(*n);
    } else {
        json.null();
    }
}

void write_popup_spec(JsonWriter& json, const PopupSpec& spec) {
    json.begin_object();
    json.key("title").string(spec.title);
    json.key("lines").begin_array();
    for (const PopupLine& line : spec.lines) {
        json.begin_object().key("text").string(line.text).key("kind").string(line.kind).end_object();
    }
    json.end_array();
    json.key("buttons").begin_array();
    for (const PopupButton& button : spec.buttons) {
        json.begin_object().key("text").string(button.text).key("click");
        if (button.click) {
            json.string(*button.click);
        } else {
            json.null();
        }
        json.end_object();
    }
    json.end_array();
    json.key("height");
    write_optional_int(json, spec.height);
    json.key("width");
    write_optional_int(json, spec.width);
    json.key("max").integer(spec.max);
    json.key("toggle");
    if (spec.toggle) {
        json.begin_object().key("hide").string(spec.toggle->hide).key("show").string(spec.toggle->show).end_object();
    } else {
        json.null();
    }
    if (spec.click_default) {
        json.key("click_default").string(*spec.click_default);
    }
    json.end_object();
}

void write_popups(JsonWriter& json, const PopupList& popups) {
    json.begin_array();
    for (const PopupAction& popup : popups) {
        json.begin_object().key("action").string(popup.action);
        if (popup.action == "open") {
            json.key("spec");
            if (popup.spec) {
                write_popup_spec(json, *popup.spec);
            } else {
                json.null();
            }
        }
        json.end_object();
    }
    json.end_array();
}

// Only the language's values are shown, in name order so that reports compare as text.
void write_env(JsonWriter& json, const Env* env) {
    json.begin_object();
    if (env != nullptr) {
        std::vector<const std::pair<const std::string, Value>*> entries;
        entries.reserve(env->vars.size());
        for (const auto& entry : env->vars) {
            entries.push_back(&entry);
        }
        std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        for (const auto* entry : entries) {
            json.key(entry->first).begin_object();
            json.key("type").string(kind_name(entry->second));
            json.key("text").string(to_text(entry->second));
            json.end_object();
        }
    }
    json.end_object();
}

void write_event(JsonWriter& json, const EventRun& event) {
    json.begin_object();
    json.key("name").string(event.name);
    json.key("kind").string(event.kind);
    json.key("output");
    write_output(json, event.result.output);
    json.key("error");
    if (event.result.error) {
        write_diag(json, *event.result.error);
    } else {
        json.null();
    }
    json.key("moves");
    write_moves(json, event.result.moves);
    json.key("popups");
    write_popups(json, event.result.popups);
    json.end_object();
}

}  // namespace

std::string run_report(const RunResult& run, const std::vector<EventRun>& events) {
    JsonWriter json;
    json.begin_object();
    json.key("output");
    write_output(json, run.output);
    json.key("errors");
    write_errors(json, run.errors);
    json.key("stage");
    write_stage(json, run.stage.get());
    json.key("moves");
    write_moves(json, run.moves);
    json.key("popups");
    write_popups(json, run.popups);
    json.key("env");
    write_env(json, run.env.get());
    json.key("events").begin_array();
    for (const EventRun& event : events) {
        write_event(json, event);
    }
    json.end_array();
    json.end_object();
    return json.text();
}

std::string check_report(const std::vector<Diag>& errors) {
    JsonWriter json;
    json.begin_object().key("errors");
    write_errors(json, errors);
    json.end_object();
    return json.text();
}

}  // namespace vok::cli
