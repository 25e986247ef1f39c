// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts from outside (stored values, paths) shown in labels and message boxes.

#include <QString>

namespace platform {

// `text` as it may be shown: a text longer than 401 characters keeps its first and last 200,
// with "…" between, so that laying it out never takes long. Shorter texts are unchanged.
QString shownText(const QString& text);

}  // namespace platform
