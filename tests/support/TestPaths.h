#pragma once
// Paths of files in the source tree (fixtures, scripts) for tests. They are
// not taken from __FILE__, which ccache may rewrite to a relative path.

#include <QString>

// The absolute path of a file given relative to the top of the source tree.
QString SourceTreePath(const QString& relative);
