// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading and writing pictures with the failure texts of the platform.

#include <QImage>
#include <string>

namespace platform {

// The largest picture, in megabytes of 32-bit pixels, that the readers allocate (Qt's own readers
// refuse the same by default); a bigger one is refused as not valid.
constexpr int kPictureAllocationLimitMB = 128;

// Reads a BMP file as it is found on disk, whatever its extension says: a missing file, or one
// that is no regular file (a folder, a FIFO, a device: never waited on), throws EFOpenError(path);
// a zero-length file gives a null image (an empty picture); anything that is not a complete, valid
// BMP (wrong magic, header fields out of range, fewer pixel bytes than the header promises, a size
// beyond 16384 x 16384 or more pixels than kPictureAllocationLimitMB holds) throws EInvalidGraphic
// before any pixel memory is allocated. The picture comes as 32-bit colour without alpha, every
// pixel defined: an index past the colour table is black; a pixel that run-length codes skip
// takes the table's first colour; an alpha channel is not read.
QImage loadBitmap(const std::string& path);

// loadBitmap for a picture shown stretched in a cell of `cell` pixels on a screen of
// `devicePixelRatio` device pixels per pixel: a picture with more pixels than the cell has device
// pixels comes reduced to them, as the stretched draw shows it, with that ratio set (at 1, to the
// cell itself). The file is opened on every call and fails exactly as loadBitmap does; it is
// decoded again only when its identity (device, inode, size, modification and change times), the
// cell or the ratio differs from the last call's, otherwise the picture made then is returned.
QImage loadCellPicture(const std::string& path, QSize cell, qreal devicePixelRatio = 1);

// Reads a picture of a kind chosen by the extension, letter case aside: "bmp" through loadBitmap,
// "jpg" and "jpeg" through decodeJpeg, "ico" through Qt's icon reader; "wmf" and "emf" are known
// kinds without a reader here and throw EInvalidGraphic once the file is found. Any other
// extension, or none, throws EUnknownExtension(extension without the dot) before the file is
// looked at; a missing file or one that is no regular file EFOpenError; a damaged file
// EInvalidGraphic.
QImage loadPicture(const std::string& path);

// Writes `image` as a BMP with the 14-byte file header and the 40-byte information header, 24 bits
// per pixel, no compression, no colour table, rows bottom-up and padded to 4 bytes. Creates or
// overwrites the file; a file that cannot be created or written throws EFCreateError(path).
// A null or empty image writes a zero-length file.
void saveBitmap(const QImage& image, const std::string& path);

}  // namespace platform
