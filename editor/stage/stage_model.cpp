/*
 * Works out what the stage shows from its records and the run's environment, with no widgets
 * involved. `layout_stage` turns each visible record into a drawn object with its label, fill,
 * pressed fill and pixel centre, using the colour, label and coordinate helpers here.
 * `_get_initial_buttons` builds records from a program's button declarations before any run.
 * `find_touch_target`, `frame_count` and `frame_position` give the touch check and the steps of a
 * slide their numbers.
 */
#include "stage/stage_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace stage {

namespace {

struct ColourRow {
    vok::Int code;
    const char* fill;
};

// Codes 30 to 37 each have a fill; any other code falls back to the default, which is the same
// green as code 32, the colour a declaration without one gets.
constexpr ColourRow FILLS[] = {
    {30, "#3a3a3a"}, {31, "#d84040"}, {32, "#0e7a30"}, {33, "#c9a227"},
    {34, "#2a5db0"}, {35, "#8e44ad"}, {36, "#1f8a8a"}, {37, "#5a5a5a"},
};
constexpr const char* DEFAULT_FILL = "#0e7a30";

// Gives -1 for a character that is no hex digit, so each caller decides how to treat a bad digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A node's whole-number field, as a declaration stores it.
double coordinate(const std::optional<vok::Value>& value) {
    if (!value) {
        return 0;
    }
    if (const auto* whole = std::get_if<vok::Int>(&*value)) {
        return static_cast<double>(*whole);
    }
    if (const auto* real = std::get_if<double>(&*value)) {
        return *real;
    }
    return 0;
}

// Fields the declaration leaves out get defaults: the name as label, a literal label, colour 32
// and position 0,0, visible and clickable.
vok::StageObjectPtr preliminary_button(const vok::ButtonDeclaration& declaration) {
    auto button = std::make_shared<vok::StageObject>();
    button->name = declaration.name;
    button->text = declaration.text.value_or(button->name);
    button->text_kind = declaration.text_kind.value_or("literal");
    button->x = coordinate(declaration.x);
    button->y = coordinate(declaration.y);
    button->color = declaration.color.value_or(32);
    button->image = declaration.image;
    button->hidden = false;
    button->clickable = true;
    button->body = declaration.body;
    return button;
}

}  // namespace

std::string _color_code_to_hex(vok::Int code) {
    for (const ColourRow& row : FILLS) {
        if (row.code == code) {
            return row.fill;
        }
    }
    return DEFAULT_FILL;
}

namespace {

// The relative luminance of a colour as the web's accessibility rules define it.
double luminance(int red, int green, int blue) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::string grey_hex(int level) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", level, level, level);
    return text;
}

}  // namespace

std::string greyed_label(std::string_view fill) {
    int channels[3] = {0, 0, 0};
    // Only the length is checked, not the '#': a bad digit counts as 0, and a fill of any other
    // length leaves the ground black.
    for (int i = 0; fill.size() == 7 && i < 3; ++i) {
        channels[i] = std::max(0, hex_digit(fill[1 + 2 * i])) * 16 + std::max(0, hex_digit(fill[2 + 2 * i]));
    }
    const double ground = luminance(channels[0], channels[1], channels[2]);
    // From the middle grey outwards, on both sides; the first that reads well wins.
    for (int step = 0; step <= 128; ++step) {
        for (const int level : {128 + step, 127 - step}) {
            if (level >= 0 && level <= 255 && contrast(luminance(level, level, level), ground) >= LEAST_LABEL_CONTRAST) {
                return grey_hex(level);
            }
        }
    }
    // No grey reaches the required contrast: the label is white or black, whichever contrasts
    // more.
    return contrast(1.0, ground) >= contrast(0.0, ground) ? grey_hex(255) : grey_hex(0);
}

std::string _brighten(std::string_view colour, double factor) {
    if (colour.size() != 7 || colour[0] != '#') {
        return std::string(colour);
    }
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hex_digit(colour[1 + 2 * i]);
        const int low = hex_digit(colour[2 + 2 * i]);
        if (high < 0 || low < 0) {
            return std::string(colour);
        }
        const int c = high * 16 + low;
        // Each channel moves towards 255 by `factor` of its distance and is truncated; with factor
        // 0.5, 0x0e (14) becomes 14 + 241 * 0.5 = 134.5, so 0x86.
        channels[i] = static_cast<int>(std::min(255.0, c + (255 - c) * factor));
    }
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channels[0], channels[1], channels[2]);
    return text;
}

PixelPoint pixel_centre(double x, double y, int width, int height) {
    const int cx = width / 2;
    const int cy = height / 2;
    // Stage y grows upwards and pixel y downwards, so y is subtracted. On a canvas twice the
    // stage's units on each side, x 10 and y 10 land 20 pixels right of and 20 above the centre
    // pixel.
    return {cx + x * (width / STAGE_WIDTH), cy - y * (height / STAGE_HEIGHT)};
}

std::string label_of(const vok::StageObject& object, const vok::Env& env) {
    if (object.text_kind == "var") {
        const vok::Value* value = env.find(object.text);
        // An unset variable shows its name; a set one is cut to LABEL_TEXT_BYTES.
        return value != nullptr ? vok::text_preview(*value, LABEL_TEXT_BYTES) : object.text;
    }
    if (object.text_kind == "interpolate") {
        // The window writes no value longer than this; a template that would need one
        // shows as written.
        const vok::ValueWatch watch(nullptr, TEMPLATE_VALUE_BYTES);
        try {
            return vok::_interpolate_text(std::string_view(object.text), env);
        } catch (const vok::TextFormTooLong&) {
            return object.text;
        }
    }
    return object.text;
}

bool highlight_on(const vok::Env& env) {
    const vok::Value* botlight = env.find("botlight");
    return botlight != nullptr && vok::truthy(*botlight);
}

std::vector<DrawnObject> layout_stage(const vok::StageList& objects, const vok::Env& env, int width, int height) {
    std::vector<DrawnObject> drawn;
    // On a canvas too small on either side nothing is drawn, and the view then deletes every
    // widget it had.
    if (width < MIN_CANVAS || height < MIN_CANVAS) {
        return drawn;
    }
    const bool highlight = highlight_on(env);
    drawn.reserve(objects.size());
    // Records keep their order, which the view uses as the index of each drawn widget; null and
    // hidden records leave no gap.
    for (const vok::StageObjectPtr& record : objects) {
        if (!record || record->hidden) {
            continue;
        }
        DrawnObject object;
        object.record = record;
        object.label = label_of(*record, env);
        object.fill = _color_code_to_hex(record->color);
        object.pressed_fill = highlight ? _brighten(object.fill) : object.fill;
        object.centre = pixel_centre(record->x, record->y, width, height);
        object.x = record->x;
        object.y = record->y;
        object.clickable = record->clickable;
        drawn.push_back(std::move(object));
    }
    return drawn;
}

vok::StageListPtr _get_initial_buttons(std::string_view source) {
    auto buttons = std::make_shared<vok::StageList>();
    try {
        const vok::ParseResult parsed = vok::parse(source);
        if (!parsed.ok()) {
            return buttons;
        }
        for (const vok::ButtonDeclaration& declaration : vok::button_declarations(parsed.tree)) {
            buttons->push_back(preliminary_button(declaration));
        }
    } catch (...) {
        // Clearing drops any buttons added before the failure, so a program that cannot be read
        // shows no buttons at all.
        buttons->clear();
    }
    return buttons;
}

vok::StageObjectPtr find_touch_target(const vok::StageList& objects) {
    std::vector<const vok::StageObjectPtr*> targets;
    for (const vok::StageObjectPtr& record : objects) {
        if (record && !record->touch.empty()) {
            targets.push_back(&record);
        }
    }
    if (targets.empty()) {
        return nullptr;
    }
    // The first visible record within reach of a visible target other than itself decides, in
    // record order. Distances stay squared to avoid a square root: dx 3 and dy 4 give 25.
    for (const vok::StageObjectPtr& mover : objects) {
        if (!mover || mover->hidden) {
            continue;
        }
        for (const vok::StageObjectPtr* target : targets) {
            const vok::StageObject& other = **target;
            if (other.hidden || target->get() == mover.get()) {
                continue;
            }
            const double dx = mover->x - other.x;
            const double dy = mover->y - other.y;
            if (dx * dx + dy * dy <= TOUCH_DISTANCE_SQUARED) {
                return *target;
            }
        }
    }
    return nullptr;
}

int frame_count(std::optional<double> duration) {
    // A missing, zero, negative or NaN duration takes the default step count.
    if (duration && *duration > 0) {
        const double frames = *duration * FRAMES_PER_SECOND;
        // A wait of an hour at most pairs with a slide, so the count fits easily.
        return std::max(2, static_cast<int>(std::min(frames, 1e9)));
    }
    return DEFAULT_STEPS;
}

double frame_position(double start, double target, int frame, int steps) {
    const double t = static_cast<double>(frame) / steps;
    // Frame 0 gives the start and frame `steps` the target; from 0 to 100 in 4 steps, frame 1 is
    // at 25.
    return start + (target - start) * t;
}

}  // namespace stage
