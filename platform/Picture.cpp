/*
 * Reads picture files into QImage and writes images out as 24-bit bitmaps. For a bitmap, checkBmp
 * judges the headers before the pixel data is read; plain 24-bit and 32-bit pixels are then
 * unpacked here and the other kinds go to Qt, as do files of other formats. loadCellPicture adds a
 * reduction to the cell's size and a cache shared by the whole process; the cache has no lock, so
 * its calls must not overlap between threads. Bad files end in exceptions, not in null images.
 */
#include "platform/Picture.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QtMath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace platform {
namespace {

// Limits each side of a bitmap on its own; the area is tested separately, since 16384 × 16384 at 4
// bytes a pixel would already take 1 GiB.
constexpr int kMaxSide = 16384;
constexpr std::uint64_t kAllocationLimitBytes =
    static_cast<std::uint64_t>(kPictureAllocationLimitMB) * 1024 * 1024;

// The file header, the largest information header and a full colour table of 256 entries.
constexpr std::size_t kHeadersMaxSize = 14 + 124 + 12 + 256 * 4;

// The compression codes checkBmp accepts; a header with another code is refused.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kInfoHeaderSize = 40;

// Builds the value low byte first, whatever the processor's byte order or the pointer's alignment:
// 0x36, 0x01 gives 0x0136, or 310.
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened to unsigned before its shift, since a top byte of 128 or more shifted by 24
// does not fit an int.
std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Writes the low 16 bits and drops the rest, which put32 relies on for its lower half.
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

// The bytes are wrapped, not copied, so `data` has to stay alive until the read is over; the
// returned image has pixels of its own.
QImage readWithQt(const unsigned char* data, std::size_t size, const QByteArray& format) {
  QByteArray raw =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&raw);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  // This limit is a static setting of QImageReader, so it stays in force for other readers in the
  // process too.
  reader.setAllocationLimit(kPictureAllocationLimitMB);
  QImage image = reader.read();
  if (image.isNull()) throw EInvalidGraphic();
  return image;
}

// What checkBmp passes on to the decoders: `offset` counts from the start of the file, and
// `rowBytes` includes the padding of a row.
struct BmpLayout {
  int width = 0;
  int height = 0;  // always positive; topDown tells the row order
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = kRgb;
  std::size_t offset = 0;
  std::size_t rowBytes = 0;
};

// Checks every header field that decides how much pixel data there is and where it lies, so that
// nothing is allocated for a file that cannot hold the picture its header describes.
BmpLayout checkBmp(const unsigned char* data, std::size_t size) {
  // `size` is the length of the whole file, while `data` may be just its start: the furthest field
  // read below ends at byte 50. The header size itself needs the first 18 bytes.
  if (size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') throw EInvalidGraphic();
  const std::size_t headerSize = u32(data + kFileHeaderSize);
  // The longer headers begin with the same fields as the 40-byte one, so a single branch below
  // reads them all.
  if (headerSize != kCoreHeaderSize && headerSize != kInfoHeaderSize && headerSize != 52 &&
      headerSize != 56 && headerSize != 108 && headerSize != 124) {
    throw EInvalidGraphic();
  }
  if (size < kFileHeaderSize + headerSize) throw EInvalidGraphic();
  const unsigned char* h = data + kFileHeaderSize;

  BmpLayout bmp;
  std::int64_t height = 0;
  int planes = 0;
  std::uint32_t coloursUsed = 0;
  std::size_t paletteEntry = 4;
  // The core header has unsigned 16-bit sides, so its rows run bottom up; it has no compression
  // field, and its colour table takes 3 bytes an entry instead of 4.
  if (headerSize == kCoreHeaderSize) {
    bmp.width = u16(h + 4);
    height = u16(h + 6);
    planes = u16(h + 8);
    bmp.bitCount = u16(h + 10);
    paletteEntry = 3;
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
  // The height is held in 64 bits so that even the lowest 32-bit value can be negated; 2147483648
  // then fails the kMaxSide test.
  if (bmp.topDown) height = -height;
  if (bmp.width < 1 || bmp.width > kMaxSide || height < 1 || height > kMaxSide || planes != 1) {
    throw EInvalidGraphic();
  }
  bmp.height = static_cast<int>(height);

  const int bits = bmp.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    throw EInvalidGraphic();
  }
  // Run-length data goes with its own depth and with bottom-up rows, as the format has no top-down
  // form of it.
  const bool compressionFits = bmp.compression == kRgb ||
                               (bmp.compression == kRle8 && bits == 8 && !bmp.topDown) ||
                               (bmp.compression == kRle4 && bits == 4 && !bmp.topDown) ||
                               (bmp.compression == kBitFields && (bits == 16 || bits == 32));
  if (!compressionFits) throw EInvalidGraphic();

  // Finds the first byte the pixels may start at. Bit masks after a 40-byte header take 12 bytes,
  // while longer headers hold them inside; a colour count of 0 means a full table. An 8-bit file
  // with such a table ends it at 14 + 40 + 1024 = 1078.
  std::size_t tablesEnd = kFileHeaderSize + headerSize;
  if (bmp.compression == kBitFields && headerSize == kInfoHeaderSize) tablesEnd += 12;
  if (bits <= 8) {
    const std::uint32_t maxColours = 1u << bits;
    if (coloursUsed > maxColours) throw EInvalidGraphic();
    tablesEnd += (coloursUsed == 0 ? maxColours : coloursUsed) * paletteEntry;
  }
  bmp.offset = u32(data + 10);
  // The pixels may not overlap the tables, and an offset below `size` keeps the subtraction
  // further down from wrapping round.
  if (bmp.offset < tablesEnd || bmp.offset >= size) throw EInvalidGraphic();

  const std::uint64_t pixels = static_cast<std::uint64_t>(bmp.width) * bmp.height;
  // Counted at the 4 bytes a pixel of a decoded RGB32 image, whatever the depth in the file, since
  // a small 1-bit file can unfold into a large picture.
  if (pixels * 4 > kAllocationLimitBytes) throw EInvalidGraphic();
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives 16
  // bytes for 15 used.
  bmp.rowBytes = (static_cast<std::size_t>(bmp.width) * bits + 31) / 32 * 4;
  const bool compressed = bmp.compression == kRle8 || bmp.compression == kRle4;
  // The length of run-length data cannot be told from the header, so only uncompressed pixels are
  // measured against the file.
  if (!compressed && size - bmp.offset < static_cast<std::uint64_t>(bmp.rowBytes) * bmp.height) {
    throw EInvalidGraphic();
  }
  return bmp;
}

// Cell pictures are 24-bit files, read many times per new game: decode those directly.
QImage decodeTrueColour(const unsigned char* data, const BmpLayout& bmp) {
  QImage image(bmp.width, bmp.height, QImage::Format_RGB32);
  if (image.isNull()) throw EInvalidGraphic();
  const int step = bmp.bitCount / 8;
  uchar* lines = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int y = 0; y < bmp.height; ++y) {
    // The image is filled from its top row; in a bottom-up file of 4 rows, y = 0 therefore takes
    // row 3.
    const int row = bmp.topDown ? y : bmp.height - 1 - y;
    const unsigned char* src = data + bmp.offset + bmp.rowBytes * row;
    QRgb* dst = reinterpret_cast<QRgb*>(lines + stride * y);
    // The file stores blue, green, red. The fourth byte of a 32-bit pixel is stepped over, and
    // qRgb makes each pixel opaque.
    for (int x = 0; x < bmp.width; ++x, src += step) dst[x] = qRgb(src[2], src[1], src[0]);
  }
  return image;
}

// Expects an image with at least one pixel, which saveBitmap sees to. Rows are written bottom up
// without alpha, and the zeroed buffer supplies the row padding and the header fields not set
// below.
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
  // An empty file is an empty picture, not an error: it gives a null image, the counterpart of the
  // empty bytes saveBitmap passes on for one.
  if (file.size() == 0) return {};
  const std::vector<unsigned char> start = readStart(file, kHeadersMaxSize, path);
  const BmpLayout bmp = checkBmp(start.data(), file.size());
  const bool compressed = bmp.compression == kRle8 || bmp.compression == kRle4;
  // Compressed data is read to the end of the file, so here the file's own length has to be
  // limited.
  if (compressed && file.size() > kAllocationLimitBytes) throw EInvalidGraphic();
  // Uncompressed data is read just to its last row, and bytes after that are ignored. With offset
  // 54 and 4 rows of 16 bytes, 118 bytes are needed, which the first read already holds.
  const std::size_t needed =
      compressed ? file.size() : bmp.offset + bmp.rowBytes * static_cast<std::size_t>(bmp.height);
  const std::vector<unsigned char> bytes =
      needed <= start.size() ? start : readStart(file, needed, path);
  // The file may have become shorter since its size was taken; the decoders count on all the
  // needed bytes being there.
  if (bytes.size() < needed) throw EInvalidGraphic();
  if (bmp.compression == kRgb && (bmp.bitCount == 24 || bmp.bitCount == 32)) {
    return decodeTrueColour(bytes.data(), bmp);
  }
  return readWithQt(bytes.data(), bytes.size(), "bmp");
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

  // The change time is compared too, as it moves even when a file is rewritten at the same size
  // and its modification time is set back.
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

// A finished picture with everything it depends on; a difference in the file, the device size or
// the ratio makes it stale.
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
  // Rounded up so that a partly covered pixel counts: 75 at a ratio of 1.5 is 112.5 and becomes
  // 113.
  return QSize(qCeil(cell.width() * ratio), qCeil(cell.height() * ratio));
}

// A picture larger than the cell's device pixels is reduced to them once, drawn as the stretched
// cell draws it, so that the cell then shows it pixel for pixel as before; a smaller one is kept
// as it is.
QImage fitCell(QImage picture, QSize device, qreal ratio) {
  // Being larger in one direction is enough for a redraw, and proportions are not kept: for a
  // device size of 100 × 100, a picture of 200 × 50 becomes 100 × 100.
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
  // Set only after painting: with a ratio of 2 already on the image, the painter would take the
  // rectangle's pixels as logical units and draw at twice the size.
  fitted.setDevicePixelRatio(ratio);
  return fitted;
}

}  // namespace

QImage loadBitmap(const std::string& path) { return decodeBitmap(openForReading(path), path); }

QImage loadCellPicture(const std::string& path, QSize cell, qreal devicePixelRatio) {
  // The file is opened even when the cache will answer, since its identity comes from the open
  // descriptor; a file that has gone therefore throws instead of showing its old picture.
  const RegularFile file = openForReading(path);
  const FileIdentity identity(file.info());
  const QSize device = devicePixels(cell, devicePixelRatio);
  auto& cache = cellCache();
  const auto found = cache.find(path);
  if (found != cache.end()) {
    const CellPicture& kept = found->second;
    if (kept.identity == identity && kept.device == device && kept.ratio == devicePixelRatio) {
      // QImage shares its pixels until one copy is changed, so a hit costs no pixel copy and a
      // caller's changes do not reach the cache.
      return kept.picture;
    }
    // There is one entry per path, so a new cell size or ratio replaces the old picture. If
    // decoding then throws, nothing is stored.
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
  // The dot is looked for in the file name alone, so a folder "a.b" lends no extension to the
  // files in it. The lower-case copy picks the format, while the error shows the extension as
  // spelled.
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  const QByteArray format = QByteArray::fromStdString(extension).toLower();
  if (format == "bmp") return loadBitmap(path);
  if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format)) {
    throw EUnknownExtension(extension);
  }
  const RegularFile file = openForReading(path);
  // The whole file is about to be read into memory, so its length is limited first.
  if (file.size() > kAllocationLimitBytes) throw EInvalidGraphic();
  const std::vector<unsigned char> bytes = readStart(file, file.size(), path);
  return readWithQt(bytes.data(), bytes.size(), format);
}

void saveBitmap(const QImage& image, const std::string& path) {
  std::vector<unsigned char> bytes;
  // A null or empty image leaves `bytes` empty, and the file is still replaced with that.
  if (!image.isNull() && image.width() > 0 && image.height() > 0) bytes = encodeBmp(image);

  if (!replaceFile(path, bytes)) throw EFCreateError(path);
}

}  // namespace platform
