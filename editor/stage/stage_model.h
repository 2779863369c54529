#pragma once
// What the stage shows and how it moves, without widgets: the colours of objects, where
// an object stands in pixels, its label, the preliminary buttons of a program, the frames
// of a slide and the touch search. The stage view, the animator and the tests share it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vok.h"

namespace stage {

inline constexpr double STAGE_WIDTH = 480;
inline constexpr double STAGE_HEIGHT = 360;
// Below this many pixels in either direction nothing is drawn.
inline constexpr int MIN_CANVAS = 10;
// Two objects touch at this squared distance in stage units (50 units apart) or less.
inline constexpr double TOUCH_DISTANCE_SQUARED = 2500;
inline constexpr int DEFAULT_STEPS = 15;
inline constexpr int FRAME_INTERVAL_MS = 20;
inline constexpr int FRAMES_PER_SECOND = 50;

// The fill of an object of colour `code`, as #rrggbb.
std::string _color_code_to_hex(vok::Int code);
// Each channel moved towards white by `factor`: min(255, c + (255 - c) * factor), truncated.
std::string _brighten(std::string_view colour, double factor = 0.25);

// Label contrast against a fill that the greyed label of an item keeps at least (the
// least that normal text must have to be read well).
inline constexpr double LEAST_LABEL_CONTRAST = 4.5;
// The greyed label of an item on `fill` (#rrggbb): the grey nearest the middle that still
// keeps LEAST_LABEL_CONTRAST, light on dark fills and dark on light ones.
std::string greyed_label(std::string_view fill);

struct PixelPoint {
    double x = 0;
    double y = 0;
};
// The pixel at which an object at stage (x, y) is centred on a w by h canvas: the centre
// is the canvas halved with the fraction dropped, the scale w/480 and h/360 unrounded.
PixelPoint pixel_centre(double x, double y, int width, int height);

// A label shows at most this much of a variable's text form, then "…": the form is written
// on the window thread, and a list shared many times over has one of terabytes.
inline constexpr std::size_t LABEL_TEXT_BYTES = 300;
// A template on a label fills in no value whose text form is longer than this.
inline constexpr std::size_t TEMPLATE_VALUE_BYTES = 64 * 1024;

// The label an object shows: its text, a variable's value (cut after LABEL_TEXT_BYTES), or
// a filled-in template.
std::string label_of(const vok::StageObject& object, const vok::Env& env);
// Whether pressing an object shows the brightened fill (`botlight` present and true).
bool highlight_on(const vok::Env& env);

// One object as the next redraw shows it.
struct DrawnObject {
    vok::StageObjectPtr record;
    std::string label;
    std::string fill;
    std::string pressed_fill;
    PixelPoint centre;
    double x = 0;  // stage coordinates at this redraw, handed to the click action
    double y = 0;
    bool clickable = true;
};
// The visible objects of `objects` in drawing order (later ones over earlier ones); empty
// on a canvas smaller than MIN_CANVAS.
std::vector<DrawnObject> layout_stage(const vok::StageList& objects, const vok::Env& env, int width, int height);

// The buttons a program declares, at any depth, for the stage while it runs; empty when
// the program does not parse.
vok::StageListPtr _get_initial_buttons(std::string_view source);

// The target of the first touching pair: movers in list order against targets with a
// touch body in list order, hidden ones and an object with itself left out.
vok::StageObjectPtr find_touch_target(const vok::StageList& objects);

// Frames of a slide: 15, or max(2, seconds * 50 truncated) with a duration above 0.
int frame_count(std::optional<double> duration);
// Where a slide from `start` to `target` stands at frame `frame` of `steps` (linear).
double frame_position(double start, double target, int frame, int steps);

}  // namespace stage
