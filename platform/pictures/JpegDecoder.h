// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decodes a baseline JPEG held in memory. Errors in the data never end the process.

#include <QByteArray>
#include <QImage>

namespace platform {

// An RGB image of the JPEG; throws EInvalidGraphic for data libjpeg refuses.
QImage decodeJpeg(const QByteArray& data);

}  // namespace platform
