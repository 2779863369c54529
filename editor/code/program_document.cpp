#include "code/program_document.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QElapsedTimer>
#include <cstdio>

std::unique_ptr<QTextDocument> make_program_document(const QString& text, const DocumentLook& look, QThread* owner) {
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    document->setDefaultFont(look.font);
    document->setDefaultTextOption(look.option);
    document->setUndoRedoEnabled(false);
    document->setPlainText(text);
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    // The editor lays every line out again when it takes the document; with each line's
    // layout made here, that pass only clears them: half the window's time.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        block.layout();
    }
    document->moveToThread(owner);
    return document;
}

void dispose_away(QTextDocument* document) {
    document->disconnect();
    // Belonging to no thread, it may be deleted on any.
    document->moveToThread(nullptr);
    QThreadPool::globalInstance()->start([document] { delete document; });
}
