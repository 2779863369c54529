#pragma once
// The editor's documents made and unmade away from the window thread: laying a text of a
// million lines into a document takes seconds and freeing one a tenth of that, so a big text
// is made into a document on a worker and swapped in whole, and a document put aside is
// freed on a worker.

#include <QFont>
#include <QString>
#include <QTextOption>
#include <memory>

class QTextDocument;
class QThread;

// What the editor's documents look like: its font and text options.
struct DocumentLook {
    QFont font;
    QTextOption option;
};

// A plain text document holding `text` (lines joined with "\n") with `look`, unmodified and
// with nothing to undo, its lines' layouts made, handed to `owner`'s thread. Runs on any
// thread; the document has no parent.
std::unique_ptr<QTextDocument> make_program_document(const QString& text, const DocumentLook& look, QThread* owner);

// Deletes a document nothing shows or points into any more (no cursor, no selection) on a
// worker. Every connection of the document is cut first; it must have no parent.
void dispose_away(QTextDocument* document);
