#pragma once
// The system's file errors in words a child reads: "No space left on device" and its kin
// (as the C library words them, in whatever language it speaks) get a Chinese sentence
// in front, the system's own text kept after it for whoever helps.

#include <QString>

// `message` with a Chinese sentence before it when it holds a known file error, else
// `message` as it is.
QString explain_file_error(const QString& message);
