#pragma once
// A plain line diff of two texts (longest common subsequence of lines), enough to show a
// child which lines a version added or removed. No library on the machine offers one.

#include <QStringList>
#include <vector>

struct LineDiff {
    // One flag per line of the old text: the line is gone from the new one.
    std::vector<bool> removed;
    // One flag per line of the new text: the line is not in the old one.
    std::vector<bool> added;
    int removed_count = 0;
    int added_count = 0;
};

// Lines are compared whole. Beyond a few thousand differing lines in the middle of both
// texts the middle is counted as removed and added in full, so memory stays bounded.
LineDiff diff_lines(const QStringList& old_lines, const QStringList& new_lines);

// The lines of a program text as the editor shows them (a final line end makes no line).
QStringList text_lines(const QString& text);
