// SPDX-License-Identifier: GPL-3.0-or-later
#include "Picture.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "JpegDecoder.h"
#include "platform/Errors.h"
#include "platform/files/FileSystem.h"

namespace platform {
namespace {

constexpr int kMaxSide = 16384;
constexpr std::uint64_t kAllocationLimitBytes =
    static_cast<std::uint64_t>(kPictureAllocationLimitMB) * 1024 * 1024;

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

// The sizes of a BMP file's headers: the file header, then one of the information headers, each
// version a longer one.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;  // the old OS/2 core header
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kV2InfoHeaderSize = 52;  // with the colour masks
constexpr std::size_t kV3InfoHeaderSize = 56;  // and the alpha mask
constexpr std::size_t kV4HeaderSize = 108;     // and the colour space
constexpr std::size_t kV5HeaderSize = 124;     // and the colour profile
// The three colour masks that follow a 40-byte header when the compression says bit fields.
constexpr std::size_t kMasksSize = 3 * 4;
constexpr std::size_t kColourTableMaxSize = 256 * 4;

// The file header, the largest information header, the masks and a full colour table.
constexpr std::size_t kHeadersMaxSize =
    kFileHeaderSize + kV5HeaderSize + kMasksSize + kColourTableMaxSize;

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// A regular file opened for reading; anything else (missing, unreadable, a folder, a FIFO, a
// device) counts as a file that cannot be opened, and is never waited on.
RegularFile openForReading(const std::string& path) {
  RegularFile file(path);
  if (!file.isOpen()) throw EFOpenError(path);
  return file;
}

// The first `count` bytes of the file (fewer when it is shorter).
std::vector<unsigned char> readStart(const RegularFile& file, std::size_t count,
                                     const std::string& path) {
  std::optional<std::vector<unsigned char>> bytes = file.readStart(count);
  if (!bytes) throw EFOpenError(path);
  return std::move(*bytes);
}

QImage readWithQt(const unsigned char* data, std::size_t size, const QByteArray& format) {
  QByteArray raw =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&raw);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAllocationLimit(kPictureAllocationLimitMB);
  QImage image = reader.read();
  if (image.isNull()) throw EInvalidGraphic();
  return image;
}

struct BmpLayout {
  int width = 0;
  int height = 0;  // always positive; topDown tells the row order
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = kRgb;
  std::size_t offset = 0;
  std::size_t rowBytes = 0;
  std::size_t tableStart = 0;   // the colour table, for 1, 4 and 8 bits
  std::uint32_t tableSize = 0;  // entries in the file's colour table
  std::size_t tableEntry = 4;   // bytes per entry: 3 in the old core header
  std::uint32_t masks[3] = {};  // red, green and blue of 16- and 32-bit pixels
};

// Reads the channel masks of 16- and 32-bit pixels: those of the file when its compression says
// bit fields, otherwise 5-5-5 for 16 bits and 8-8-8 for 32 bits. An alpha mask is never read.
void readMasks(const unsigned char* data, std::size_t size, std::size_t headerSize,
               BmpLayout& bmp) {
  if (bmp.compression != kBitFields) {
    const bool sixteen = bmp.bitCount == 16;
    bmp.masks[0] = sixteen ? 0x7c00u : 0xff0000u;
    bmp.masks[1] = sixteen ? 0x03e0u : 0x00ff00u;
    bmp.masks[2] = sixteen ? 0x001fu : 0x0000ffu;
    return;
  }
  const std::size_t at = kFileHeaderSize + kInfoHeaderSize;
  if (headerSize == kInfoHeaderSize && size < at + kMasksSize) throw EInvalidGraphic();
  for (int i = 0; i < 3; ++i) bmp.masks[i] = u32(data + at + 4 * static_cast<std::size_t>(i));
}

// Checks every header field that decides how much pixel data there is and where it lies, so that
// nothing is allocated for a file that cannot hold the picture its header describes.
BmpLayout checkBmp(const unsigned char* data, std::size_t size) {
  if (size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') throw EInvalidGraphic();
  const std::size_t headerSize = u32(data + kFileHeaderSize);
  if (headerSize != kCoreHeaderSize && headerSize != kInfoHeaderSize &&
      headerSize != kV2InfoHeaderSize && headerSize != kV3InfoHeaderSize &&
      headerSize != kV4HeaderSize && headerSize != kV5HeaderSize) {
    throw EInvalidGraphic();
  }
  if (size < kFileHeaderSize + headerSize) throw EInvalidGraphic();
  const unsigned char* h = data + kFileHeaderSize;

  BmpLayout bmp;
  std::int64_t height = 0;
  int planes = 0;
  std::uint32_t coloursUsed = 0;
  if (headerSize == kCoreHeaderSize) {
    bmp.width = u16(h + 4);
    height = u16(h + 6);
    planes = u16(h + 8);
    bmp.bitCount = u16(h + 10);
    bmp.tableEntry = 3;
    if (bmp.bitCount != 1 && bmp.bitCount != 4 && bmp.bitCount != 8 && bmp.bitCount != 24) {
      throw EInvalidGraphic();
    }
  } else {
    bmp.width = static_cast<std::int32_t>(u32(h + 4));
    height = static_cast<std::int32_t>(u32(h + 8));
    planes = u16(h + 12);
    bmp.bitCount = u16(h + 14);
    bmp.compression = u32(h + 16);
    coloursUsed = u32(h + 32);
  }
  bmp.topDown = height < 0;
  if (bmp.topDown) height = -height;
  if (bmp.width < 1 || bmp.width > kMaxSide || height < 1 || height > kMaxSide || planes != 1) {
    throw EInvalidGraphic();
  }
  bmp.height = static_cast<int>(height);

  const int bits = bmp.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    throw EInvalidGraphic();
  }
  const bool compressionFits = bmp.compression == kRgb ||
                               (bmp.compression == kRle8 && bits == 8 && !bmp.topDown) ||
                               (bmp.compression == kRle4 && bits == 4 && !bmp.topDown) ||
                               (bmp.compression == kBitFields && (bits == 16 || bits == 32));
  if (!compressionFits) throw EInvalidGraphic();
  if (bits == 16 || bits == 32) readMasks(data, size, headerSize, bmp);

  std::size_t tablesEnd = kFileHeaderSize + headerSize;
  if (bmp.compression == kBitFields && headerSize == kInfoHeaderSize) tablesEnd += kMasksSize;
  if (bits <= 8) {
    const std::uint32_t maxColours = 1u << bits;
    if (coloursUsed > maxColours) throw EInvalidGraphic();
    bmp.tableStart = tablesEnd;
    bmp.tableSize = coloursUsed == 0 ? maxColours : coloursUsed;
    tablesEnd += bmp.tableSize * bmp.tableEntry;
  }
  bmp.offset = u32(data + 10);
  if (bmp.offset < tablesEnd || bmp.offset >= size) throw EInvalidGraphic();

  const std::uint64_t pixels = static_cast<std::uint64_t>(bmp.width) * bmp.height;
  if (pixels * 4 > kAllocationLimitBytes) throw EInvalidGraphic();
  bmp.rowBytes = (static_cast<std::size_t>(bmp.width) * bits + 31) / 32 * 4;
  const bool compressed = bmp.compression == kRle8 || bmp.compression == kRle4;
  if (!compressed && size - bmp.offset < static_cast<std::uint64_t>(bmp.rowBytes) * bmp.height) {
    throw EInvalidGraphic();
  }
  return bmp;
}

// Every picture is decoded to 32-bit colour, each pixel defined, and drawn from there.
QImage newPicture(const BmpLayout& bmp) {
  QImage image(bmp.width, bmp.height, QImage::Format_RGB32);
  if (image.isNull()) throw EInvalidGraphic();
  return image;
}

QRgb* pictureLine(QImage& image, const BmpLayout& bmp, int fileRow) {
  const int y = bmp.topDown ? fileRow : bmp.height - 1 - fileRow;
  return reinterpret_cast<QRgb*>(image.scanLine(y));
}

// The colours of 1-, 4- and 8-bit pixels: the file's table, and black for every index past it,
// as the platform draws such a pixel.
std::vector<QRgb> colourTable(const unsigned char* data, const BmpLayout& bmp) {
  std::vector<QRgb> table(std::size_t{1} << bmp.bitCount, qRgb(0, 0, 0));
  const unsigned char* entry = data + bmp.tableStart;
  for (std::uint32_t i = 0; i < bmp.tableSize; ++i, entry += bmp.tableEntry)
    table[i] = qRgb(entry[2], entry[1], entry[0]);
  return table;
}

QImage decodeIndexed(const unsigned char* data, const BmpLayout& bmp) {
  const std::vector<QRgb> table = colourTable(data, bmp);
  QImage image = newPicture(bmp);
  const int bits = bmp.bitCount;
  const unsigned mask = (1u << bits) - 1;
  for (int row = 0; row < bmp.height; ++row) {
    const unsigned char* src = data + bmp.offset + bmp.rowBytes * static_cast<std::size_t>(row);
    QRgb* dst = pictureLine(image, bmp, row);
    for (int x = 0; x < bmp.width; ++x) {
      const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
      const int shift = 8 - bits - static_cast<int>(bit % 8);
      dst[x] = table[(src[bit / 8] >> shift) & mask];
    }
  }
  return image;
}

// Run-length coded 4- and 8-bit pixels. The picture starts as colour index 0 throughout, so that
// pixels the codes skip (a delta, an early end of a line or of the picture, data that ends before
// its end code) show the table's first colour; runs beyond the right edge are cut off there.
QImage decodeRunLength(const unsigned char* data, std::size_t size, const BmpLayout& bmp) {
  const std::vector<QRgb> table = colourTable(data, bmp);
  QImage image = newPicture(bmp);
  image.fill(table[0]);
  const bool four = bmp.compression == kRle4;
  int x = 0;
  int row = 0;
  // Every code is read with row inside the picture, and each pixel written with x inside it.
  const auto put = [&](unsigned index) { pictureLine(image, bmp, row)[x++] = table[index]; };
  std::size_t at = bmp.offset;
  while (at + 2 <= size && row < bmp.height) {
    const unsigned count = data[at];
    const unsigned value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count && x < bmp.width; ++i)
        put(four ? (i % 2 == 0 ? value >> 4 : value & 0xf) : value);
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (at + 2 > size) break;
      x = std::min(bmp.width, x + data[at]);
      row += data[at + 1];
      at += 2;
    } else {
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (at + bytes > size) break;
      for (unsigned i = 0; i < value && x < bmp.width; ++i)
        put(four ? (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 0xf) : data[at + i]);
      at += (bytes + 1) / 2 * 2;
    }
  }
  return image;
}

// One channel of a 16- or 32-bit pixel, its mask's range scaled to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t top = 0;

  explicit Channel(std::uint32_t m) : mask(m) {
    if (mask == 0) return;
    while (((mask >> shift) & 1u) == 0) ++shift;
    top = mask >> shift;
  }
  int operator()(std::uint32_t pixel) const {
    if (top == 0) return 0;
    return static_cast<int>((((pixel & mask) >> shift) * 255 + top / 2) / top);
  }
};

QImage decodeMasked(const unsigned char* data, const BmpLayout& bmp) {
  QImage image = newPicture(bmp);
  const Channel red(bmp.masks[0]), green(bmp.masks[1]), blue(bmp.masks[2]);
  const bool sixteen = bmp.bitCount == 16;
  for (int row = 0; row < bmp.height; ++row) {
    const unsigned char* src = data + bmp.offset + bmp.rowBytes * static_cast<std::size_t>(row);
    QRgb* dst = pictureLine(image, bmp, row);
    for (int x = 0; x < bmp.width; ++x, src += sixteen ? 2 : 4) {
      const std::uint32_t pixel = sixteen ? u16(src) : u32(src);
      dst[x] = qRgb(red(pixel), green(pixel), blue(pixel));
    }
  }
  return image;
}

// Cell pictures are 24-bit files, read many times per new game: those take the shortest way.
// 32-bit pixels in the plain layout come here too; their fourth byte is never read as alpha.
QImage decodeTrueColour(const unsigned char* data, const BmpLayout& bmp) {
  QImage image = newPicture(bmp);
  const int step = bmp.bitCount / 8;
  for (int row = 0; row < bmp.height; ++row) {
    const unsigned char* src = data + bmp.offset + bmp.rowBytes * static_cast<std::size_t>(row);
    QRgb* dst = pictureLine(image, bmp, row);
    for (int x = 0; x < bmp.width; ++x, src += step) dst[x] = qRgb(src[2], src[1], src[0]);
  }
  return image;
}

QImage decodePixels(const unsigned char* data, std::size_t size, const BmpLayout& bmp) {
  if (bmp.compression == kRle8 || bmp.compression == kRle4) return decodeRunLength(data, size, bmp);
  if (bmp.bitCount <= 8) return decodeIndexed(data, bmp);
  if (bmp.compression == kRgb && bmp.bitCount >= 24) return decodeTrueColour(data, bmp);
  return decodeMasked(data, bmp);
}

std::vector<unsigned char> encodeBmp(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const std::uint32_t width = static_cast<std::uint32_t>(image.width());
  const std::uint32_t height = static_cast<std::uint32_t>(image.height());
  const std::size_t rowBytes = (width * 3 + 3) / 4 * 4;
  const std::size_t offset = kFileHeaderSize + kInfoHeaderSize;
  const std::size_t pixelBytes = rowBytes * height;
  std::vector<unsigned char> bytes(offset + pixelBytes, 0);

  unsigned char* f = bytes.data();
  f[0] = 'B';
  f[1] = 'M';
  put32(f + 2, static_cast<std::uint32_t>(bytes.size()));
  put32(f + 10, offset);
  unsigned char* h = f + kFileHeaderSize;
  put32(h, kInfoHeaderSize);
  put32(h + 4, width);
  put32(h + 8, height);
  put16(h + 12, 1);
  put16(h + 14, 24);
  put32(h + 16, kRgb);
  put32(h + 20, static_cast<std::uint32_t>(pixelBytes));
  put32(h + 24, 2835);
  put32(h + 28, 2835);

  for (std::uint32_t y = 0; y < height; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
    unsigned char* dst = f + offset + rowBytes * (height - 1 - y);
    for (std::uint32_t x = 0; x < width; ++x) {
      *dst++ = static_cast<unsigned char>(qBlue(src[x]));
      *dst++ = static_cast<unsigned char>(qGreen(src[x]));
      *dst++ = static_cast<unsigned char>(qRed(src[x]));
    }
  }
  return bytes;
}

// The headers are checked against the file's size before more than their few bytes are read,
// so that a hostile file costs no more memory than the picture it may hold.
QImage decodeBitmap(const RegularFile& file, const std::string& path) {
  if (file.size() == 0) return {};
  const std::vector<unsigned char> start = readStart(file, kHeadersMaxSize, path);
  const BmpLayout bmp = checkBmp(start.data(), file.size());
  const bool compressed = bmp.compression == kRle8 || bmp.compression == kRle4;
  if (compressed && file.size() > kAllocationLimitBytes) throw EInvalidGraphic();
  const std::size_t needed =
      compressed ? file.size() : bmp.offset + bmp.rowBytes * static_cast<std::size_t>(bmp.height);
  const std::vector<unsigned char> bytes =
      needed <= start.size() ? start : readStart(file, needed, path);
  if (bytes.size() < needed) throw EInvalidGraphic();
  return decodePixels(bytes.data(), bytes.size(), bmp);
}

// What tells one version of a file from another without reading it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;
  timespec changed;

  explicit FileIdentity(const struct stat& info)
      : device(info.st_dev),
        inode(info.st_ino),
        size(info.st_size),
        modified(info.st_mtim),
        changed(info.st_ctim) {}

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

struct CellPicture {
  FileIdentity identity;
  QSize device;
  qreal ratio;
  QImage picture;
};

// Skins hold sixteen files; a few skins' worth are kept, and the whole cache is dropped when full.
constexpr std::size_t kCellCacheEntries = 128;

std::unordered_map<std::string, CellPicture>& cellCache() {
  static std::unordered_map<std::string, CellPicture> cache;
  return cache;
}

// The device pixels a cell covers on a screen of `ratio`.
QSize devicePixels(QSize cell, qreal ratio) {
  return QSize(qCeil(cell.width() * ratio), qCeil(cell.height() * ratio));
}

// A picture larger than the cell's device pixels is reduced to them once, drawn as the stretched
// cell draws it, so that the cell then shows it pixel for pixel as before; a smaller one is kept
// as it is.
QImage fitCell(QImage picture, QSize device, qreal ratio) {
  if (picture.isNull() || device.isEmpty() ||
      (picture.width() <= device.width() && picture.height() <= device.height())) {
    return picture;
  }
  QImage fitted(device, picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                  : QImage::Format_RGB32);
  if (fitted.isNull()) throw EInvalidGraphic();
  fitted.fill(Qt::transparent);
  {
    QPainter painter(&fitted);
    painter.drawImage(fitted.rect(), picture);
  }
  fitted.setDevicePixelRatio(ratio);
  return fitted;
}

// The picture kinds the loader knows, by file extension, letter case aside. There is no metafile
// reader: such a file is a picture this loader cannot read.
enum class PictureKind { Unknown, Bitmap, Jpeg, Icon, Metafile };

PictureKind pictureKind(const std::string& extension) {
  const QByteArray lower = QByteArray::fromStdString(extension).toLower();
  if (lower == "bmp") return PictureKind::Bitmap;
  if (lower == "jpg" || lower == "jpeg") return PictureKind::Jpeg;
  if (lower == "ico") return PictureKind::Icon;
  if (lower == "wmf" || lower == "emf") return PictureKind::Metafile;
  return PictureKind::Unknown;
}

}  // namespace

QImage loadBitmap(const std::string& path) { return decodeBitmap(openForReading(path), path); }

QImage loadCellPicture(const std::string& path, QSize cell, qreal devicePixelRatio) {
  const RegularFile file = openForReading(path);
  const FileIdentity identity(file.info());
  const QSize device = devicePixels(cell, devicePixelRatio);
  auto& cache = cellCache();
  const auto found = cache.find(path);
  if (found != cache.end()) {
    const CellPicture& kept = found->second;
    if (kept.identity == identity && kept.device == device && kept.ratio == devicePixelRatio) {
      return kept.picture;
    }
    cache.erase(found);
  }
  QImage picture = fitCell(decodeBitmap(file, path), device, devicePixelRatio);
  if (cache.size() >= kCellCacheEntries) cache.clear();
  cache.insert_or_assign(path, CellPicture{identity, device, devicePixelRatio, picture});
  return picture;
}

QImage loadPicture(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const std::size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  const PictureKind kind = pictureKind(extension);
  if (kind == PictureKind::Unknown) throw EUnknownExtension(extension);
  if (kind == PictureKind::Bitmap) return loadBitmap(path);
  const RegularFile file = openForReading(path);
  if (kind == PictureKind::Metafile || file.size() > kAllocationLimitBytes) throw EInvalidGraphic();
  const std::vector<unsigned char> bytes = readStart(file, file.size(), path);
  if (kind == PictureKind::Jpeg) {
    return decodeJpeg(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size())));
  }
  // Qt's icon reader gives every pixel a colour: an index past an icon's table comes out
  // transparent, or as index 0 in an icon that holds a PNG.
  return readWithQt(bytes.data(), bytes.size(), "ico");
}

void saveBitmap(const QImage& image, const std::string& path) {
  std::vector<unsigned char> bytes;
  if (!image.isNull() && image.width() > 0 && image.height() > 0) bytes = encodeBmp(image);

  if (!replaceFile(path, bytes)) throw EFCreateError(path);
}

}  // namespace platform
