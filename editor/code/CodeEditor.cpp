#include "code/CodeEditor.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QPromise>
#include <QThreadPool>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>
#include <algorithm>

#include "look/Accessibility.h"
#include "code/CompletionPopup.h"
#include "code/FaultMarks.h"
#include "code/LineNumberArea.h"
#include "code/TagHighlighter.h"
#include "look/Theme.h"
#include "hints.h"
#include "code/program_document.h"

namespace {

constexpr int HIGHLIGHT_DELAY_MS = 300;
constexpr int SUGGEST_DELAY_MS = 120;

// True when a key produced exactly one character that is a letter, a digit or "/".
bool starts_completion(const QString& produced) {
    if (produced.isEmpty()) {
        return false;
    }
    char32_t cp = produced.at(0).unicode();
    qsizetype units = 1;
    if (produced.at(0).isHighSurrogate() && produced.size() >= 2 && produced.at(1).isLowSurrogate()) {
        cp = QChar::surrogateToUcs4(produced.at(0), produced.at(1));
        units = 2;
    }
    return produced.size() == units && (cp == U'/' || QChar::isLetterOrNumber(cp));
}

// A made document nobody took is put away on the window thread; a taken one belongs to the
// editor, its parent.
void put_aside_unless_taken(QTextDocument* document) {
    if (document->parent() == nullptr) {
        document->deleteLater();
    }
}

// Return and Enter, and the Linefeed key that typing tools (xdotool's "\n") and some
// keyboards send: X11 hands it over as key 0x0a with the text "\n", which the text widget
// itself would drop.
bool is_line_end_key(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->text() == QStringLiteral("\n");
}

}  // namespace

CodeEditor::CodeEditor(QWidget* parent)
    : QPlainTextEdit(parent),
      _highlighter(new TagHighlighter(document(), this)),
      _fault_marks(new FaultMarks(this)) {
    setObjectName(QStringLiteral("editor"));
    setAccessibleName(QStringLiteral("代码编辑器"));
    set_font_points(11);
    // The palette's text colour is the cursor's: white. The text itself is painted
    // #d4d4d4 by the highlighter.
    setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #1e1e1e; color: #ffffff; border: none;"
                       " selection-background-color: #094771; selection-color: #ffffff; }"));
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setObjectName(QStringLiteral("editor_hscrollbar"));
    // The vertical bar of its own never shows: the one beside the gutter serves.
    name_scroll_bars(this, QStringLiteral("代码"));

    _hl_after.setSingleShot(true);
    _hl_after.setInterval(HIGHLIGHT_DELAY_MS);
    connect(&_hl_after, &QTimer::timeout, this, &CodeEditor::_highlight_code);
    connect(&_pass, &QFutureWatcherBase::finished, this, &CodeEditor::_take_pass_result);
    connect(&_load, &QFutureWatcherBase::finished, this, &CodeEditor::_take_loaded_document);
    _cp_after.setSingleShot(true);
    _cp_after.setInterval(SUGGEST_DELAY_MS);
    connect(&_cp_after, &QTimer::timeout, this, &CodeEditor::_maybe_suggest);

    // Pastes and drops change the line count without a key release; keep the gutter true.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this](int) { update_line_numbers(); });
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::couple(LineNumberArea* gutter, QScrollBar* scrollbar) {
    _gutter = gutter;
    _scrollbar = scrollbar;
    _fault_marks->set_gutter(gutter);
    QScrollBar* own = verticalScrollBar();
    _scrollbar->setRange(own->minimum(), own->maximum());
    connect(own, &QScrollBar::rangeChanged, this, [this, own](int min, int max) {
        _scrollbar->setRange(min, max);
        _scrollbar->setPageStep(own->pageStep());
    });
    connect(own, &QScrollBar::valueChanged, this, &CodeEditor::_sync_scroll);
    // Some view moves (keeping the cursor visible) set the editor's own bar quietly;
    // every scrolled repaint reports them.
    connect(this, &QPlainTextEdit::updateRequest, this, [this, own](const QRect& rect, int dy) {
        if (dy != 0) {
            _sync_scroll(own->value());
        }
        _gutter->viewport()->update(0, rect.y(), _gutter->viewport()->width(), rect.height());
    });
    _gutter->set_rows_source([this] { return _rows_in_view(); });
    // _on_scroll: the outside scrollbar moves the editor, which then moves the gutter.
    connect(_scrollbar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    // The gutter holds one line more than the editor and could scroll one line further;
    // it is pulled back to wherever the editor could follow.
    connect(_gutter->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, own](int top_line) {
        _scrollbar->setValue(top_line);
        _gutter->verticalScrollBar()->setValue(own->value());
    });
    _match_gutter_height();
    update_line_numbers();
}

std::vector<LineNumberArea::Row> CodeEditor::_rows_in_view() const {
    std::vector<LineNumberArea::Row> rows;
    const int bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.top() >= bottom) {
            break;
        }
        if (block.isVisible()) {
            rows.push_back({block.blockNumber() + 1, qRound(box.top()), qRound(box.height())});
        }
    }
    return rows;
}

QString CodeEditor::program_text() const {
    // The raw text is one copy of the document's pieces, its lines ending in paragraph
    // separators: milliseconds for a million lines, where joining the lines took a second.
    return document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void CodeEditor::set_program_text(const QString& text) {
    _end_loading();
    emit program_replacing();
    // The marks' cursors would follow every line laid in, one by one: cleared first.
    _fault_marks->clear();
    setPlainText(text);
}

void CodeEditor::load_program_text(std::function<std::optional<QString>()> read, const QString& name,
                                   std::function<void(bool)> done) {
    const quint64 load = ++_load_count;
    _load_done = std::move(done);
    _show_loading(name);
    const DocumentLook look{document()->defaultFont(), document()->defaultTextOption()};
    QThread* owner = thread();
    auto promise = std::make_shared<QPromise<MadeDocument>>();
    promise->start();
    _load.setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, load, read = std::move(read), look, owner] {
        MadeDocument made{load, nullptr};
        try {
            if (const std::optional<QString> text = read()) {
                made.document.reset(make_program_document(*text, look, owner).release(), put_aside_unless_taken);
            }
        } catch (...) {
            // Out of memory, say: nothing is shown and the old text stays.
            made.document.reset();
        }
        promise->addResult(made);
        promise->finish();
    });
}

void CodeEditor::_take_loaded_document() {
    if (_load.future().resultCount() == 0) {
        return;
    }
    const MadeDocument made = _load.future().takeResult();
    if (made.load != _load_count || !_loading) {
        return;
    }
    std::function<void(bool)> done = std::move(_load_done);
    _end_loading();
    if (made.document != nullptr) {
        _adopt_document(made.document.get());
    }
    if (done) {
        done(made.document != nullptr);
    }
}

void CodeEditor::_adopt_document(QTextDocument* made) {
    _close_suggest();
    emit program_replacing();
    // The marks hold cursors into the old text.
    _fault_marks->clear();
    QTextDocument* old = document();
    const bool old_modified = old->isModified();
    // The first document belongs to the text widget, which deletes it itself; later ones
    // are the editor's.
    const bool old_is_ours = old->parent() == this;
    made->setParent(this);
    _highlighter->attach(made);
    setDocument(made);
    if (old_is_ours) {
        old->setParent(nullptr);
        dispose_away(old);
    }
    if (_pass_running) {
        _pass_again = true;
    }
    if (old_modified) {
        // Listeners to the old text's flag learn that the text shown has nothing unsaved.
        emit modificationChanged(false);
    }
    update_line_numbers();
}

void CodeEditor::_show_loading(const QString& name) {
    _loading = true;
    setReadOnly(true);
    _close_suggest();
    if (_loading_note == nullptr) {
        _loading_note = new QLabel(viewport());
        _loading_note->setObjectName(QStringLiteral("loading_note"));
        _loading_note->setTextFormat(Qt::PlainText);
        _loading_note->setStyleSheet(
            QStringLiteral("QLabel { background: #094771; color: #ffffff; padding: 6px 12px; }"));
    }
    _loading_note->setText(QStringLiteral("正在打开「%1」……").arg(name));
    _loading_note->adjustSize();
    _loading_note->move(12, 12);
    _loading_note->show();
}

void CodeEditor::_end_loading() {
    if (!_loading) {
        return;
    }
    // A load still running is dropped when its document comes.
    ++_load_count;
    _loading = false;
    _load_done = nullptr;
    setReadOnly(false);
    _loading_note->hide();
}

void CodeEditor::set_font_points(int points) {
    setFont(theme::mono_font(points));
    // One tab stop at 4 centimetres, whatever the text size.
    setTabStopDistance(logicalDpiX() * 4.0 / 2.54);
}

bool CodeEditor::select_line(int line) {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (line < 1 || !block.isValid()) {
        return false;
    }
    _close_suggest();
    // Anchored at the end, so the view shows the line's start even when it is long.
    QTextCursor cursor(document());
    cursor.setPosition(block.position() + block.length() - 1);
    cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
    return true;
}

void CodeEditor::update_line_numbers() {
    const int count = document()->blockCount();
    if (_gutter != nullptr) {
        _gutter->set_line_count(count);
        _gutter->verticalScrollBar()->setValue(verticalScrollBar()->value());
    }
    emit line_count_changed(count);
}

void CodeEditor::_highlight_code() {
    _hl_after.stop();
    if (_pass_running) {
        _pass_again = true;
        return;
    }
    _pass_running = true;
    _pass_again = false;
    _pass_revision = _highlighter->revision();
    // The raw text is one copy, its lines ending in paragraph separators; the worker
    // makes them line ends.
    QString text = document()->toRawText();
    if (text.contains(QLatin1String("import"))) {
        emit library_code_ahead();
    }
    auto promise = std::make_shared<QPromise<std::optional<ColouringPass>>>();
    promise->start();
    _pass.setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, text = std::move(text)]() mutable {
        try {
            promise->addResult(colouring_pass(std::move(text)));
        } catch (...) {
            // Out of memory for the ranges, say: the old colours stay.
            promise->addResult(std::nullopt);
        }
        promise->finish();
    });
}

void CodeEditor::_take_pass_result() {
    _pass_running = false;
    if (_pass_again || _highlighter->revision() != _pass_revision) {
        // The text changed while the pass ran: its ranges would land on other characters.
        // Another pass follows, now or after the typing pauses.
        _pass_again = false;
        if (!_hl_after.isActive()) {
            _highlight_code();
        }
        return;
    }
    if (_pass.future().resultCount() == 0) {
        return;
    }
    std::optional<ColouringPass> pass = _pass.future().takeResult();
    if (!pass) {
        // A blank text has nothing to mark.
        _fault_marks->clear();
        return;
    }
    _highlighter->set_ranges(std::move(pass->ranges));
    _fault_marks->set_parse_errors(pass->errors);
    viewport()->update();
}

std::optional<Tag> CodeEditor::tag_at(int line, int column) const {
    return _highlighter->tag_at(document()->findBlockByNumber(line - 1), column);
}

void CodeEditor::paintEvent(QPaintEvent* event) {
    // Only the lines about to be painted get their colours.
    const int bottom = event->rect().bottom();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(contentOffset()).top() > bottom) {
            break;
        }
        _highlighter->colour_block(block);
    }
    QPlainTextEdit::paintEvent(event);
}

void CodeEditor::mark_run_errors(const std::vector<vok::Diag>& errors) {
    _fault_marks->set_run_errors(errors);
}

std::set<int> CodeEditor::marked_lines() const {
    return _fault_marks->lines();
}

void CodeEditor::show_current_line(int line) {
    const int shown = line > 0 && line <= blockCount() ? line : 0;
    _fault_marks->set_current_line(shown);
    if (shown == 0) {
        return;
    }
    // Lines never wrap here, so the scrollbar counts lines: a line out of view comes to
    // the middle, one in view stays put and nothing jumps while a program steps.
    const int rows = std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    if (shown - 1 < top || shown - 1 >= top + rows) {
        bar->setValue(std::max(0, shown - 1 - rows / 2));
    }
}

int CodeEditor::current_line() const {
    return _fault_marks->current_line();
}

bool CodeEditor::to_ascii_punctuation(int line) {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (_loading || line < 1 || !block.isValid()) {
        return false;
    }
    const QString before = block.text();
    const QByteArray utf8 = before.toUtf8();
    const QString after = QString::fromStdString(vok::with_ascii_punctuation(std::string_view(utf8.constData(), utf8.size())));
    if (after == before || after.size() != before.size()) {
        return false;
    }
    // Every mark is one unit and so is its twin: only the marks are replaced, and the
    // colours and the insertion point elsewhere on the line stay where they are.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (int i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            cursor.setPosition(block.position() + i);
            cursor.setPosition(block.position() + i + 1, QTextCursor::KeepAnchor);
            cursor.insertText(QString(after[i]));
        }
    }
    cursor.endEditBlock();
    QTextCursor at(document());
    at.setPosition(block.position());
    setTextCursor(at);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
    _fault_marks->refresh();
    _highlight_code();
    return true;
}

// ---------------------------------------------------------------------------------------
// Keys, wheel and scrolling.

void CodeEditor::keyPressEvent(QKeyEvent* event) {
    if (_loading) {
        // Nothing is typed into a text about to be replaced.
        event->ignore();
        return;
    }
    const int key = event->key();
    const bool is_return = is_line_end_key(event);
    if (is_return && (event->modifiers() & Qt::ControlModifier)) {
        emit run_requested();
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // The editor never inserts a tab character itself.
        if (key == Qt::Key_Tab) {
            _insert_tab();
        }
        return;
    }
    if ((key == Qt::Key_Up && _on_arrow_up()) || (key == Qt::Key_Down && _on_arrow_down())) {
        return;
    }
    if (key == Qt::Key_Escape) {
        _close_suggest();
    }
    if (is_return) {
        if (_on_enter()) {
            return;
        }
        if (event->modifiers() & Qt::ShiftModifier) {
            // Qt would insert a soft line separator; VOK lines end in "\n" only.
            insertPlainText(QStringLiteral("\n"));
            return;
        }
        if (key != Qt::Key_Return && key != Qt::Key_Enter) {
            QKeyEvent as_return(QEvent::KeyPress, Qt::Key_Return, event->modifiers(), QStringLiteral("\r"),
                                event->isAutoRepeat(), event->count());
            QPlainTextEdit::keyPressEvent(&as_return);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CodeEditor::keyReleaseEvent(QKeyEvent* event) {
    QPlainTextEdit::keyReleaseEvent(event);
    _on_key(event);
}

void CodeEditor::inputMethodEvent(QInputMethodEvent* event) {
    QPlainTextEdit::inputMethodEvent(event);
    // Text from an input method (Chinese, say) comes without key releases; a committed
    // piece counts as a key that is no letter for completion.
    if (!event->commitString().isEmpty()) {
        _on_key(nullptr);
    }
}

void CodeEditor::_on_key(QKeyEvent* event) {
    update_line_numbers();
    _hl_after.start();
    if (event != nullptr && starts_completion(event->text())) {
        _cp_after.start();
    } else if (event == nullptr || (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down)) {
        _close_suggest();
    }
}

void CodeEditor::_insert_tab() {
    if (suggest_shown()) {
        if (_suggest_fresh()) {
            _accept_suggest();
            return;
        }
        // Rows for older text would replace what was typed since: a plain Tab instead.
        _close_suggest();
    }
    // The blanks go in at the insertion point; a selection is left as it is, not replaced.
    QTextCursor at(document());
    at.setPosition(textCursor().position());
    at.insertText(QStringLiteral("    "));
    ensureCursorVisible();
}

void CodeEditor::wheelEvent(QWheelEvent* event) {
    _on_mousewheel(event);
}

void CodeEditor::_on_mousewheel(QWheelEvent* event) {
    // One line per 120 of delta, truncated toward zero: a half notch scrolls nothing.
    const int lines = static_cast<int>(-event->angleDelta().y() / 120.0);
    if (lines != 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + lines);
    }
    // A sideways wheel (or tilt) moves long lines by three steps a notch.
    const int steps = static_cast<int>(-event->angleDelta().x() / 120.0);
    if (steps != 0) {
        QScrollBar* sideways = horizontalScrollBar();
        sideways->setValue(sideways->value() + steps * 3 * sideways->singleStep());
    }
    _sync_scroll(verticalScrollBar()->value());
    event->accept();
}

void CodeEditor::_sync_scroll(int top_line) {
    if (_gutter != nullptr) {
        _gutter->verticalScrollBar()->setValue(top_line);
    }
    if (_scrollbar != nullptr) {
        _scrollbar->setPageStep(verticalScrollBar()->pageStep());
        _scrollbar->setValue(top_line);
    }
}

bool CodeEditor::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        _match_gutter_height();
    }
    return QPlainTextEdit::viewportEvent(event);
}

void CodeEditor::_match_gutter_height() {
    // The sideways scrollbar, when shown, takes its height from the text's view only.
    if (_gutter != nullptr) {
        _gutter->set_bottom_margin(std::max(0, height() - viewport()->height()));
    }
}

void CodeEditor::mousePressEvent(QMouseEvent* event) {
    _close_suggest();
    QPlainTextEdit::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------
// Completion.

QString CodeEditor::_text_before_cursor() const {
    const QTextCursor cursor = textCursor();
    return cursor.block().text().left(cursor.positionInBlock());
}

// The rows still belong to the text: nothing was typed, deleted or moved over since the
// check. Until the next check runs, 120 ms after the last letter, they may not.
bool CodeEditor::_suggest_fresh() const {
    return textCursor().blockNumber() == _suggest_line && _text_before_cursor() == _suggest_before;
}

void CodeEditor::_maybe_suggest() {
    _cp_after.stop();
    const QString before = _text_before_cursor();
    CompletionCheck check = completion_check(before);
    if (!check.show) {
        _close_suggest();
        return;
    }
    _suggest_prefix = check.prefix;
    _suggest_items = std::move(check.rows);
    _suggest_line = textCursor().blockNumber();
    _suggest_before = before;
    _show_suggest();
}

void CodeEditor::_show_suggest() {
    if (_suggest == nullptr) {
        _suggest = new CompletionPopup(this);
        connect(_suggest, &CompletionPopup::row_clicked, this, [this](int row) { _accept_suggest(row); });
    }
    _suggest->set_items(_suggest_items);
    const QRect caret = cursorRect();
    QPoint top_left;
    if (viewport()->rect().intersects(caret)) {
        top_left = viewport()->mapToGlobal(QPoint(caret.left(), caret.top() + caret.height() + 2));
    } else {
        top_left = mapToGlobal(QPoint(20, 40));
    }
    _suggest->show_at(top_left);
}

void CodeEditor::_close_suggest() {
    if (_suggest != nullptr) {
        _suggest->close_popup();
    }
    _suggest_prefix.clear();
    _suggest_items.clear();
    _suggest_line = -1;
    _suggest_before.clear();
}

bool CodeEditor::suggest_shown() const {
    return _suggest != nullptr && _suggest->isVisible();
}

bool CodeEditor::_on_arrow_up() {
    if (!suggest_shown()) {
        return false;
    }
    _suggest->move_up();
    return true;
}

bool CodeEditor::_on_arrow_down() {
    if (!suggest_shown()) {
        return false;
    }
    _suggest->move_down();
    return true;
}

bool CodeEditor::_on_enter() {
    if (!suggest_shown()) {
        return false;
    }
    if (!_suggest_fresh()) {
        // Rows for older text would replace what was typed since: a plain line end.
        _close_suggest();
        return false;
    }
    _accept_suggest();
    return true;
}

void CodeEditor::_accept_suggest(int row) {
    if (_suggest == nullptr || _suggest_items.empty()) {
        _close_suggest();
        return;
    }
    const int index = row >= 0 ? row : _suggest->current_row();
    if (index < 0 || index >= static_cast<int>(_suggest_items.size())) {
        _close_suggest();
        return;
    }
    const CompletionEdit edit = completion_edit(_text_before_cursor(), _suggest_items[index].code);
    QTextCursor cursor = textCursor();
    const int at = cursor.position();
    cursor.setPosition(at - edit.remove);
    cursor.setPosition(at, QTextCursor::KeepAnchor);
    cursor.insertText(edit.insert);
    setTextCursor(cursor);
    _close_suggest();
    update_line_numbers();
    _highlight_code();
}
