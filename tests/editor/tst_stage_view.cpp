// The stage view on the offscreen platform: where objects stand, what they show, their
// colours, items, images, and the buttons drawn before a run.

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>

#include "run/Console.h"
#include "stage/StageButton.h"
#include "stage/StageView.h"
#include "stage/stage_model.h"
#include "vok.h"

namespace {

// The label text equals the name; every other field keeps the StageObject default.
vok::StageObjectPtr object(const std::string& name, double x = 0, double y = 0) {
    auto record = std::make_shared<vok::StageObject>();
    record->name = name;
    record->text = name;
    record->x = x;
    record->y = y;
    return record;
}

// grab renders the widget into a pixmap, so x and y are in the widget's own coordinates.
QColor colour_at(QWidget* widget, int x, int y) {
    return widget->grab().toImage().pixelColor(x, y);
}

// Contrast of two colours as the web's accessibility rules define it.
double wcag_contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is linearised, using a straight division below the 0.03928
    // threshold and the 2.4 power above it, then weighted with green counting most.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter; black on white gives
    // 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A single flat colour, so any pixel of the loaded image can be compared with it; returns false
// when the file cannot be written.
bool save_png(const QString& path, int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

}  // namespace

// Each slot gets a new holder window with a fresh stage and console; the temporary folder lives as
// long as the test object, so image files stay for later tests and each test uses its own file
// names.
class TestStageView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void colour_table_data();
    void colour_table();
    void pixel_centres_data();
    void pixel_centres();
    void small_canvas_draws_nothing();
    void hidden_objects_neither_drawn_nor_mapped();
    void labels_data();
    void labels();
    void pressed_fill_follows_botlight_data();
    void pressed_fill_follows_botlight();
    void items_are_disabled_buttons_with_the_arrow();
    void item_label_readable_on_every_fill_data();
    void item_label_readable_on_every_fill();
    void objects_reach_assistive_tools();
    void later_objects_lie_over_earlier_ones();
    void repeated_names_map_the_last_widget();
    void missing_image_logged_at_every_redraw();
    void undecodable_image_names_the_decoder();
    void image_shown_at_48_by_48();
    void changed_image_file_shows_at_next_redraw();
    void image_modes_data();
    void image_modes();
    void initial_buttons_data();
    void initial_buttons();
    void initial_button_fields();
    void objects_follow_a_new_canvas_size();

private:
    // Owns the console and stage as child widgets; resetting it deletes both, which leaves _stage
    // and _console dangling until the next init.
    std::unique_ptr<QWidget> _holder;
    StageView* _stage = nullptr;
    Console* _console = nullptr;
    QTemporaryDir _dir;

    void _draw(std::vector<vok::StageObjectPtr> records, int width = 480, int height = 360);
    QPushButton* _widget(const std::string& name) const;
};

void TestStageView::init() {
    _holder = std::make_unique<QWidget>();
    // Placed below the 360-pixel stage, so screenshots of the stage never include it.
    _console = new Console(_holder.get());
    _console->setGeometry(0, 400, 480, 200);
    _stage = new StageView(_holder.get());
    _stage->setGeometry(0, 0, 480, 360);
    // Stage notes reach the console as info lines, so tests read the stage's messages through
    // _console->lines().
    connect(_stage, &StageView::note, _console,
            [this](const QString& text) { _console->_log(text, QStringLiteral("info")); });
    // Relative image names are resolved against the temporary folder;
    // missing_image_logged_at_every_redraw expects that joined path in the message.
    _stage->set_base_folder([this] { return _dir.path(); });
    _holder->resize(480, 600);
    _holder->show();
    QVERIFY(QTest::qWaitForWindowExposed(_holder.get()));
}

void TestStageView::cleanup() {
    _holder.reset();
}

// Resizes first so the render uses the given canvas size, then replaces the run's records with a
// new list and draws them.
void TestStageView::_draw(std::vector<vok::StageObjectPtr> records, int width, int height) {
    _stage->setGeometry(0, 0, width, height);
    _stage->run().set_records(std::make_shared<vok::StageList>(std::move(records)));
    _stage->render_bots();
}

QPushButton* TestStageView::_widget(const std::string& name) const {
    const auto it = _stage->run().widgets().find(name);
    return it == _stage->run().widgets().end() ? nullptr : it->second;
}

// Codes 30 to 37 each have their own fill and pressed colour; an unknown code such as 99 falls
// back to the fill of code 32.
void TestStageView::colour_table_data() {
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("pressed");
    QTest::addRow("30") << qint64(30) << "#3a3a3a" << "#6b6b6b";
    QTest::addRow("31") << qint64(31) << "#d84040" << "#e16f6f";
    QTest::addRow("32") << qint64(32) << "#0e7a30" << "#4a9b63";
    QTest::addRow("33") << qint64(33) << "#c9a227" << "#d6b95d";
    QTest::addRow("34") << qint64(34) << "#2a5db0" << "#5f85c3";
    QTest::addRow("35") << qint64(35) << "#8e44ad" << "#aa72c1";
    QTest::addRow("36") << qint64(36) << "#1f8a8a" << "#57a7a7";
    QTest::addRow("37") << qint64(37) << "#5a5a5a" << "#838383";
    QTest::addRow("other") << qint64(99) << "#0e7a30" << "#4a9b63";
}

void TestStageView::colour_table() {
    QFETCH(qint64, code);
    QFETCH(QString, fill);
    QFETCH(QString, pressed);
    // The pressed colour is computed from the fill hex, for example #d84040 becomes #e16f6f.
    const std::string hex = stage::_color_code_to_hex(code);
    QCOMPARE(QString::fromStdString(hex), fill);
    QCOMPARE(QString::fromStdString(stage::_brighten(hex)), pressed);
}

// x grows rightwards and y upwards from the canvas centre, scaled by width/480 and height/360: at
// 481 by 361, x=240 gives 240 + 240 × 481/480 = 480.5 and y=180 gives 180 − 180 × 361/360 = −0.5;
// the centre is half the size rounded down, 240 for 481.
void TestStageView::pixel_centres_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("px");
    QTest::addColumn<double>("py");
    QTest::addRow("480 centre") << 480 << 360 << 0.0 << 0.0 << 240.0 << 180.0;
    QTest::addRow("480 top right") << 480 << 360 << 240.0 << 180.0 << 480.0 << 0.0;
    QTest::addRow("480 bottom left") << 480 << 360 << -240.0 << -180.0 << 0.0 << 360.0;
    QTest::addRow("480 fraction") << 480 << 360 << 10.5 << -0.25 << 250.5 << 180.25;
    QTest::addRow("481 centre") << 481 << 361 << 0.0 << 0.0 << 240.0 << 180.0;
    QTest::addRow("481 top right") << 481 << 361 << 240.0 << 180.0 << 480.5 << -0.5;
    QTest::addRow("481 bottom left") << 481 << 361 << -240.0 << -180.0 << -0.5 << 360.5;
}

void TestStageView::pixel_centres() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, px);
    QFETCH(double, py);
    const stage::PixelPoint centre = stage::pixel_centre(x, y, width, height);
    QCOMPARE(centre.x, px);
    QCOMPARE(centre.y, py);

    // The widget's centre sits on that pixel, to the nearest whole pixel.
    _draw({object("a", x, y)}, width, height);
    QPushButton* widget = _widget("a");
    QVERIFY(widget != nullptr);
    const QRect box = widget->geometry();
    // On failure the left edge is printed to show how far the widget is off.
    QVERIFY2(qAbs(box.left() + box.width() / 2.0 - px) <= 0.5, qPrintable(QString::number(box.left())));
    QVERIFY2(qAbs(box.top() + box.height() / 2.0 - py) <= 0.5, qPrintable(QString::number(box.top())));
}

void TestStageView::small_canvas_draws_nothing() {
    // A canvas 9 pixels wide draws nothing, and leaves no stray buttons in the viewport either.
    _draw({object("a")}, 9, 300);
    QVERIFY(_stage->run().widgets().empty());
    QVERIFY(_stage->viewport()->findChildren<QPushButton*>().isEmpty());
    // A 10 by 10 canvas is enough for the object to be drawn.
    _draw({object("a")}, 10, 10);
    QVERIFY(_widget("a") != nullptr);
}

void TestStageView::hidden_objects_neither_drawn_nor_mapped() {
    vok::StageObjectPtr hidden = object("ghost", 50, 50);
    hidden->hidden = true;
    // Only the visible object gets a widget and a map entry.
    _draw({object("a"), hidden});
    QCOMPARE(_stage->run().widgets().size(), size_t(1));
    QVERIFY(_widget("ghost") == nullptr);
    QCOMPARE(_stage->viewport()->findChildren<QPushButton*>().size(), 1);

    // Shown again, it is drawn at the next redraw; hidden again, its widget goes.
    hidden->hidden = false;
    _stage->render_bots();
    QVERIFY(_widget("ghost") != nullptr);
    hidden->hidden = true;
    _stage->render_bots();
    QVERIFY(_widget("ghost") == nullptr);
    // Hiding the object again deletes its widget from the viewport rather than leaving it behind
    // unmapped.
    QCOMPARE(_stage->viewport()->findChildren<QPushButton*>().size(), 1);
}

namespace {

// The bracket form of [1] put twice into a new list `times` times, written out in full.
QString doubled_form(int times) {
    // With times = 0 it gives "[1]"; with times = 1 it gives "[[1], [1]]"; each step doubles the
    // length.
    if (times == 0) {
        return "[1]";
    }
    const QString half = doubled_form(times - 1);
    return "[" + half + ", " + half + "]";
}

}  // namespace

// "lit" and "literal" show the text as it is; "var" shows the variable's value, or the name when
// it is missing; "interpolate" replaces each "str" expression in the text.
void TestStageView::labels_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addRow("literal") << "lit" << "你好" << "你好";
    QTest::addRow("literal, preliminary") << "literal" << "str n" << "str n";
    QTest::addRow("variable holding 5") << "var" << "n" << "5";
    QTest::addRow("variable holding a list") << "var" << "l" << "[1, 'a']";
    QTest::addRow("missing variable") << "var" << "nothing" << "nothing";
    // With n = 5, "str n" becomes 5 and "str(n + 1)" becomes 6.
    QTest::addRow("template") << "interpolate" << "\"分数 str n，下一个 str(n + 1)\"" << "\"分数 5，下一个 6\"";
    // One missing name leaves the whole template as written, not just that part.
    QTest::addRow("template with a missing name") << "interpolate" << "剩 str nothing" << "剩 str nothing";
    // Only so much of a long form is written on the window thread.
    QTest::addRow("variable holding a long text") << "var" << "long" << "['" + QString(298, 'x') + "…";
    QTest::addRow("variable holding a list shared 40 times")
        << "var" << "big" << QString(34, '[') + doubled_form(6).left(266) + "…";
    // A template over big is left as written instead of being cut like the plain variable.
    QTest::addRow("template with a list shared 40 times") << "interpolate" << "总 str big" << "总 str big";
}

void TestStageView::labels() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    auto env = std::make_shared<vok::Env>();
    env->set("n", vok::Int{5});
    env->set("l", vok::make_list({vok::Int{1}, std::string("a")}));
    env->set("long", vok::make_list({std::string(100000, 'x')}));
    // Each step puts the previous list into the new one twice, so there are only 41 lists while
    // the written form doubles in length at each of the 40 levels.
    vok::ListPtr big = vok::make_list({vok::Int{1}});
    for (int i = 0; i < 40; ++i) {
        big = vok::make_list({big, big});
    }
    env->set("big", big);
    // Set before drawing, since labels read their values from this environment when rendered.
    _stage->run().set_env(env);
    vok::StageObjectPtr record = object("a");
    record->text_kind = kind.toStdString();
    record->text = text.toStdString();
    _draw({record});
    QPushButton* widget = _widget("a");
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->text(), shown);
}

// With botlight 1 a pressed button uses the brightened fill; with botlight 0 or no botlight it
// keeps the plain fill.
void TestStageView::pressed_fill_follows_botlight_data() {
    QTest::addColumn<bool>("has_botlight");
    QTest::addColumn<qint64>("botlight");
    QTest::addColumn<QString>("pressed");
    QTest::addRow("botlight 1") << true << qint64(1) << "#e16f6f";
    QTest::addRow("botlight 0") << true << qint64(0) << "#d84040";
    QTest::addRow("no botlight") << false << qint64(0) << "#d84040";
}

void TestStageView::pressed_fill_follows_botlight() {
    QFETCH(bool, has_botlight);
    QFETCH(qint64, botlight);
    QFETCH(QString, pressed);
    auto env = std::make_shared<vok::Env>();
    if (has_botlight) {
        env->set("botlight", vok::Int{botlight});
    }
    _stage->run().set_env(env);
    vok::StageObjectPtr record = object("a");
    record->color = 31;
    _draw({record});
    QPushButton* widget = _widget("a");
    QVERIFY(widget != nullptr);
    // Pixel (1,1), near the top-left corner, is taken as the fill.
    QCOMPARE(colour_at(widget, 1, 1), QColor(QStringLiteral("#d84040")));
    // setDown gives the pressed look without a click; it is released again afterwards so the
    // button is left as it was found.
    widget->setDown(true);
    QCOMPARE(colour_at(widget, 1, 1), QColor(pressed));
    widget->setDown(false);
}

void TestStageView::item_label_readable_on_every_fill_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("fill");
    QTest::addRow("30 grey") << 30 << "#3a3a3a";
    QTest::addRow("31 red") << 31 << "#d84040";
    QTest::addRow("32 green") << 32 << "#0e7a30";
    QTest::addRow("33 yellow") << 33 << "#c9a227";
    QTest::addRow("34 blue") << 34 << "#2a5db0";
    QTest::addRow("35 purple") << 35 << "#8e44ad";
    QTest::addRow("36 teal") << 36 << "#1f8a8a";
    QTest::addRow("37 light grey") << 37 << "#5a5a5a";
}

void TestStageView::item_label_readable_on_every_fill() {
    QFETCH(int, code);
    QFETCH(QString, fill);
    vok::StageObjectPtr item = object("box");
    item->clickable = false;
    item->color = code;
    _draw({item});
    auto* box = dynamic_cast<StageButton*>(_widget("box"));
    QVERIFY(box != nullptr);
    QCOMPARE(colour_at(box, 1, 1), QColor(fill));
    const QColor label = box->greyed_label();
    // 4.5 is the lowest ratio the test accepts; the failure message shows the label colour, the
    // fill and the ratio.
    QVERIFY2(wcag_contrast(label, QColor(fill)) >= 4.5,
             qPrintable(QStringLiteral("%1 on %2: %3").arg(label.name(), fill).arg(wcag_contrast(label, QColor(fill)))));
    // Still greyed: a grey, not the white of a clickable label.
    QVERIFY(label.red() == label.green() && label.green() == label.blue());
    QVERIFY(label != QColor(Qt::white));
}

// a is a clickable button at the centre, and box an item 50 units above it.
void TestStageView::items_are_disabled_buttons_with_the_arrow() {
    vok::StageObjectPtr item = object("box", 0, 50);
    item->clickable = false;
    _draw({object("a"), item});
    QPushButton* button = _widget("a");
    QPushButton* box = _widget("box");
    QVERIFY(button != nullptr && box != nullptr);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!box->isEnabled());
    QCOMPARE(box->cursor().shape(), Qt::ArrowCursor);

    // A click on the item reaches nothing; one on the button names it.
    QSignalSpy clicks(_stage, &StageView::bot_clicked);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(clicks.count(), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("a"));
}

void TestStageView::objects_reach_assistive_tools() {
    vok::StageObjectPtr item = object("box", 0, 50);
    item->clickable = false;
    item->text = "宝箱";
    vok::StageObjectPtr button = object("go", 0, -50);
    button->text = "出发";
    _draw({button, item});

    // The interface queried now is used again after a redraw below.
    QAccessibleInterface* go = QAccessible::queryAccessibleInterface(_widget("go"));
    QVERIFY(go != nullptr);
    QCOMPARE(go->role(), QAccessible::Button);
    QCOMPARE(go->text(QAccessible::Name), QStringLiteral("出发"));
    QVERIFY(!go->state().disabled);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(_widget("box"));
    QVERIFY(box != nullptr);
    QCOMPARE(box->role(), QAccessible::Button);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("宝箱"));
    QVERIFY(box->state().disabled);

    // A label that changes is announced by its new name.
    button->text = "回来";
    _stage->render_bots();
    QCOMPARE(go->text(QAccessible::Name), QStringLiteral("回来"));
}

void TestStageView::later_objects_lie_over_earlier_ones() {
    // Plain blocks without a label, so the centre pixel is the fill.
    vok::StageObjectPtr under = object("under");
    under->color = 31;
    under->text = "";
    vok::StageObjectPtr over = object("over");
    over->color = 34;
    over->text = "";
    // Both objects stand at 0,0, which is pixel 240,180 of the default canvas.
    _draw({under, over});
    // What the stage shows at the shared centre is the later object's fill.
    const QImage shot = _stage->viewport()->grab().toImage();
    QCOMPARE(shot.pixelColor(240, 180), QColor(QStringLiteral("#2a5db0")));
    // Reversing the list order reverses which fill is on top.
    _draw({over, under});
    QCOMPARE(_stage->viewport()->grab().toImage().pixelColor(240, 180), QColor(QStringLiteral("#d84040")));
}

void TestStageView::repeated_names_map_the_last_widget() {
    vok::StageObjectPtr first = object("twin", -100, 0);
    vok::StageObjectPtr second = object("twin", 100, 0);
    // Both records get a widget, but the map holds only one under the shared name.
    _draw({first, second});
    QCOMPARE(_stage->viewport()->findChildren<QPushButton*>().size(), 2);
    QPushButton* mapped = _widget("twin");
    QVERIFY(mapped != nullptr);
    // The mapped widget is right of the centre, so it is the later record, at x=100.
    QVERIFY(mapped->geometry().center().x() > 240);
}

void TestStageView::missing_image_logged_at_every_redraw() {
    vok::StageObjectPtr record = object("pic");
    record->image = "art/missing.png";
    // _draw renders once and the explicit render_bots a second time, so the message pair is
    // expected twice.
    _draw({record});
    _stage->render_bots();
    const QString full = QDir(_dir.path()).filePath(QStringLiteral("art/missing.png"));
    const QString first = QStringLiteral("[按钮 pic] 贴图加载失败，已回退为纯文字: art/missing.png");
    const QString reason = QStringLiteral("  原因: 文件不存在: ") + full;
    QCOMPARE(_console->lines(), (QStringList{first, reason, first, reason}));
    // With no image the button shows no icon and falls back to its label, which here is its name.
    QVERIFY(_widget("pic")->icon().isNull());
    QCOMPARE(_widget("pic")->text(), QStringLiteral("pic"));
}

void TestStageView::undecodable_image_names_the_decoder() {
    const QString path = _dir.filePath(QStringLiteral("broken.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is no picture");
    file.close();
    // Called directly with the temporary folder as the base, so the relative name resolves to the
    // file just written.
    const StageView::ButtonImage loaded = _stage->_load_button_image(QStringLiteral("broken.png"), _dir.path());
    QVERIFY(loaded.image.isNull());
    // The error names the decoder and repeats its own error code and text.
    QCOMPARE(loaded.error, QStringLiteral("QImageReader 解码失败 (UnsupportedFormatError: Unsupported image format)"));
}

void TestStageView::image_shown_at_48_by_48() {
    const QString path = _dir.filePath(QStringLiteral("wide.png"));
    QVERIFY(save_png(path, 100, 60, QColor(200, 30, 30)));
    // An absolute path is taken as it is, whatever the base folder.
    const StageView::ButtonImage loaded = _stage->_load_button_image(path, QStringLiteral("/nonexistent"));
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    // The 100 by 60 source is scaled to 48 by 48; its centre pixel keeps the flat source colour.
    QCOMPARE(loaded.image.size(), QSize(48, 48));
    QCOMPARE(loaded.image.pixelColor(24, 24), QColor(200, 30, 30));

    vok::StageObjectPtr record = object("pic");
    // A relative name, which the stage resolves against the temporary folder set in init.
    record->image = "wide.png";
    _draw({record});
    QPushButton* widget = _widget("pic");
    QCOMPARE(widget->icon().availableSizes(), (QList<QSize>{QSize(48, 48)}));
    QVERIFY(widget->height() >= 48);
    // A successful load logs nothing to this test's fresh console.
    QVERIFY(_console->lines().isEmpty());
}

void TestStageView::changed_image_file_shows_at_next_redraw() {
    const QString path = _dir.filePath(QStringLiteral("face.png"));
    QVERIFY(save_png(path, 20, 20, Qt::red));
    vok::StageObjectPtr record = object("face");
    record->image = "face.png";
    _draw({record});
    const auto icon_colour = [this] {
        return _widget("face")->icon().pixmap(48, 48).toImage().pixelColor(24, 24);
    };
    QCOMPARE(icon_colour(), QColor(Qt::red));

    QVERIFY(save_png(path, 20, 20, Qt::blue));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Moves the modification time 5 s ahead so it differs from the time seen at the first load,
    // even when both saves fall in the same second.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    _stage->render_bots();
    QCOMPARE(icon_colour(), QColor(Qt::blue));

    // Gone from disk: the next redraw says so and shows the label alone.
    QVERIFY(QFile::remove(path));
    _stage->render_bots();
    QVERIFY(_widget("face")->icon().isNull());
    // Only the latest redraw logged anything: a failure line and its reason line.
    QCOMPARE(_console->lines().size(), 2);
}

// Formats with an alpha channel, palettes and one-bit images come back as RGBA8888, opaque ones as
// RGB888, and greyscale stays greyscale; jpg and bmp are written from opaque data.
void TestStageView::image_modes_data() {
    QTest::addColumn<int>("source_format");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("shown_format");
    QTest::addRow("transparent png") << int(QImage::Format_ARGB32) << "png" << int(QImage::Format_RGBA8888);
    QTest::addRow("opaque png") << int(QImage::Format_RGB32) << "png" << int(QImage::Format_RGB888);
    QTest::addRow("grey png") << int(QImage::Format_Grayscale8) << "png" << int(QImage::Format_Grayscale8);
    QTest::addRow("palette png") << int(QImage::Format_Indexed8) << "png" << int(QImage::Format_RGBA8888);
    QTest::addRow("one-bit png") << int(QImage::Format_Mono) << "png" << int(QImage::Format_RGBA8888);
    QTest::addRow("jpeg") << int(QImage::Format_RGB32) << "jpg" << int(QImage::Format_RGB888);
    QTest::addRow("bmp") << int(QImage::Format_RGB32) << "bmp" << int(QImage::Format_RGB888);
    QTest::addRow("webp") << int(QImage::Format_ARGB32) << "webp" << int(QImage::Format_RGBA8888);
}

void TestStageView::image_modes() {
    QFETCH(int, source_format);
    QFETCH(QString, suffix);
    QFETCH(int, shown_format);
    QImage source(30, 20, QImage::Format_ARGB32);
    // Half transparent: formats with transparency keep it, the others drop it.
    source.fill(QColor(10, 200, 60, 128));
    source = source.convertToFormat(static_cast<QImage::Format>(source_format));
    const QString path = _dir.filePath(QStringLiteral("mode.") + suffix);
    // Fails when Qt has no writer for the suffix, which can happen for formats served by plugins.
    QVERIFY2(source.save(path), "no writer for this format (are the image format plugins installed?)");
    // The path is absolute, so the empty base folder plays no part.
    const StageView::ButtonImage loaded = _stage->_load_button_image(path, QString());
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), QSize(48, 48));
    QCOMPARE(int(loaded.image.format()), shown_format);
}

// Only /bot/ objects count, not /p/ items; nested ones follow their parent in depth-first order;
// both branches of the if count whatever the condition; a loop body counts once; text without the
// /being/ header yields none.
void TestStageView::initial_buttons_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("names");
    QTest::addRow("one button, one item") << "/being/\n/bot/a/txt/\"A\"/x=10/y=20\n/p/box/txt/\"箱\"\n"
                                          << QStringList{"a"};
    QTest::addRow("nested, depth first")
        << "/being/\nn = 1\nif n == 1:\n    /bot/inner/txt/\"i\"\n        /bot/deeper/txt/\"d\"\nelse:\n"
           "    /bot/other/txt/\"o\"\n/bot/last/txt/\"l\"\n"
        << QStringList{"inner", "deeper", "other", "last"};
    QTest::addRow("inside a loop") << "/being/\nfor(2):\n    /bot/looped/txt/\"x\"\n" << QStringList{"looped"};
    QTest::addRow("program that does not parse") << "/bot/a/txt/\"A\"\n" << QStringList{};
    QTest::addRow("no objects") << "/being/\nprint(\"hi\")\n" << QStringList{};
}

void TestStageView::initial_buttons() {
    QFETCH(QString, program);
    QFETCH(QStringList, names);
    // Reads the buttons from the program text alone, without running it.
    const vok::StageListPtr buttons = stage::_get_initial_buttons(program.toStdString());
    QStringList got;
    for (const vok::StageObjectPtr& record : *buttons) {
        got << QString::fromStdString(record->name);
    }
    QCOMPARE(got, names);
}

void TestStageView::initial_button_fields() {
    const vok::StageListPtr buttons = stage::_get_initial_buttons(
        "/being/\n/bot/a/txt/\"A\"/x=10/y=-20/c=35/img=\"p.png\"\n    print(\"x\")\n/bot/v/txt/str n\n");
    QCOMPARE(buttons->size(), size_t(2));
    const vok::StageObject& a = *buttons->at(0);
    QCOMPARE(a.text, std::string("A"));
    QCOMPARE(a.text_kind, std::string("lit"));
    QCOMPARE(a.x, 10.0);
    QCOMPARE(a.y, -20.0);
    // 35 comes from the c=35 field.
    QCOMPARE(a.color, vok::Int{35});
    QCOMPARE(a.image.value_or(""), std::string("p.png"));
    QCOMPARE(a.body.size(), size_t(1));
    QVERIFY(a.clickable && !a.hidden);
    const vok::StageObject& v = *buttons->at(1);
    QCOMPARE(v.text_kind, std::string("var"));
    QCOMPARE(v.text, std::string("n"));
    // With no colour given, a button gets code 32.
    QCOMPARE(v.color, vok::Int{32});
}

// Defines main here; the slot defined below is already declared in the class, so the test run
// still includes it.
QTEST_MAIN(TestStageView)
void TestStageView::objects_follow_a_new_canvas_size() {
    // Whether the widget's centre sits on that pixel, to the nearest whole pixel.
    const auto centred_on = [this](const std::string& name, double px, double py) {
        const QRect box = _widget(name)->geometry();
        return qAbs(box.left() + box.width() / 2.0 - px) <= 0.5 && qAbs(box.top() + box.height() / 2.0 - py) <= 0.5;
    };
    // a stands at the centre; b at 200,-150 is drawn at 440,330 on the 480 by 360 canvas.
    _draw({object("a", 0, 0), object("b", 200, -150)});
    QVERIFY(centred_on("a", 240, 180));
    // Larger, as in full-stage mode, and back: the objects keep to the centre each time.
    _stage->setGeometry(0, 0, 800, 500);
    // Polled, since the stage repositions its widgets some time after the resize; the centre moves
    // to half of 800 and half of 500.
    QTRY_VERIFY(centred_on("a", 400, 250));
    // Scaled with the canvas: 400 + 200 × 800/480 and 250 + 150 × 500/360.
    QVERIFY(centred_on("b", 733.3, 458.3));
    // Back at the default size, the positions match those from the first draw again.
    _stage->setGeometry(0, 0, 480, 360);
    QTRY_VERIFY(centred_on("a", 240, 180));
    QVERIFY(centred_on("b", 440, 330));
    // A cleared stage stays empty through a resize.
    _stage->clear_stage();
    _stage->setGeometry(0, 0, 600, 400);
    // Gives any delayed relayout after the resize 50 ms to run; it must not bring back the cleared
    // widgets.
    QTest::qWait(50);
    QVERIFY(_stage->run().widgets().empty());
}

#include "tst_stage_view.moc"
