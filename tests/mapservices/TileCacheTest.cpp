// The bounded cache of decoded tiles and the image decoding behind it.

#include "mapservices/TileCache.h"

#include "platform/ImageDecoder.h"

#include "TileSetSupport.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using State = TileLookup::State;

// The budget is three times 1856 bytes, which is 20 × 20 × 4 + 256. So if each decoded tile counts
// 1856 bytes, five distinct fetches leave t2, t3 and t4 in the cache, oldest first.
TEST(TileCache, KeepsDecodedTilesWithinItsBudgetAndForgetsTheOldestFirst) {
  QTemporaryDir dir;
  std::vector<QString> paths;
  for (int i = 0; i < 5; ++i) {
    paths.push_back(dir.path() + QStringLiteral("/t%1.png").arg(i));
    test::WriteFile(paths.back(), test::SolidImage(test::TileColour(0, i, 0), "PNG", 20));
  }
  // Room for three tiles of 20 x 20 pixels.
  TileCache cache(int64_t{3} * (20 * 20 * 4 + 256));
  const platform::ImageLimits limits;
  for (const QString& p : paths) EXPECT_EQ(cache.Fetch(p, limits).state, State::Decoded);
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_LE(cache.Bytes(), cache.Budget());
  // Reads counts decodes from disk: five different paths give five reads, because nothing was
  // cached yet.
  EXPECT_EQ(cache.Reads(), 5);

  // The last three are kept; touching t2 makes t3 the oldest.
  EXPECT_FALSE(cache.Fetch(paths[2], limits).read);
  EXPECT_FALSE(cache.Fetch(paths[4], limits).read);
  // After t2 and then t4 are touched, the order from oldest is t3, t2, t4. Reading t0 pushes out
  // t3 and leaves t2, t4, t0.
  EXPECT_TRUE(cache.Fetch(paths[0], limits).read);  // forgotten, read again; t3 goes
  EXPECT_FALSE(cache.Fetch(paths[2], limits).read);
  // Touching t2 made t4 the oldest, so reading t3 again pushes out t4. The hits are t2, t4 and t2,
  // which makes three.
  EXPECT_TRUE(cache.Fetch(paths[3], limits).read);
  EXPECT_EQ(cache.Hits(), 3);

  // Lowering the budget to one tile's cost evicts at once, before any later fetch.
  cache.SetBudget(20 * 20 * 4 + 256);
  EXPECT_EQ(cache.Count(), 1);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.Bytes(), 0);
}

// The second write keeps the path but changes the content, and it must be read again. So a cache
// hit depends on more than the path.
TEST(TileCache, NoticesFilesThatChangeOrDisappear) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/t.png");
  TileCache cache;
  const platform::ImageLimits limits;
  EXPECT_EQ(cache.Fetch(path, limits).state, State::Missing);

  test::WriteFile(path, test::SolidImage(qRgb(1, 2, 3), "PNG", 8));
  TileLookup first = cache.Fetch(path, limits);
  ASSERT_EQ(first.state, State::Decoded);
  EXPECT_EQ(first.bitmap->width(), 8);
  EXPECT_FALSE(cache.Fetch(path, limits).read);

  test::WriteFile(path, test::SolidImage(qRgb(1, 2, 3), "PNG", 12));
  TileLookup second = cache.Fetch(path, limits);
  EXPECT_TRUE(second.read);
  EXPECT_EQ(second.bitmap->width(), 12);

  QFile::remove(path);
  // A missing file also drops the stale entry, which is why Count falls to zero.
  EXPECT_EQ(cache.Fetch(path, limits).state, State::Missing);
  EXPECT_EQ(cache.Count(), 0);

  // A directory where a tile should be is a bad tile, not a crash.
  QDir().mkpath(path);
  EXPECT_EQ(cache.Fetch(path, limits).state, State::Bad);
}

// With default limits, only PNG and JPEG of bounded side length decode. Each failure must leave
// the bitmap null and carry an error text.
TEST(ImageDecoder, DecodesOnlyAcceptedFormatsOfBoundedSize) {
  struct Case {
    const char* what;
    QByteArray bytes;
    bool decodes;
  };
  // At 9000 pixels this image is meant to be taller than the default side limit.
  QImage tall(10, 9000, QImage::Format_RGB32);
  tall.fill(Qt::red);
  QByteArray tallPng;
  {
    QBuffer b(&tallPng);
    b.open(QIODevice::WriteOnly);
    tall.save(&b, "PNG");
  }
  QByteArray bmp;
  {
    QBuffer b(&bmp);
    b.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&b, "BMP");
  }
  const std::vector<Case> cases = {
      {"png", test::SolidImage(qRgb(9, 8, 7), "PNG"), true},
      {"jpeg", test::SolidImage(qRgb(9, 8, 7), "JPEG"), true},
      {"empty", QByteArray(), false},
      {"text", QByteArray("<?wms error?>"), false},
      {"png header only", test::SolidImage(qRgb(9, 8, 7), "PNG").left(40), false},
      {"side over the limit", tallPng, false},
      {"bmp where only jpeg and png are taken", bmp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::DecodedImage d = platform::DecodeImage(c.bytes);
    // The error text is printed when the result is wrong, to show why decoding failed.
    EXPECT_EQ(d.bitmap != nullptr, c.decodes) << d.error.toStdString();
    EXPECT_EQ(d.error.isEmpty(), c.decodes);
  }
  // Adding "bmp" to the accepted formats is enough to let the same BMP bytes decode.
  platform::ImageLimits withBmp;
  withBmp.formats.append(QStringLiteral("bmp"));
  EXPECT_NE(platform::DecodeImage(bmp, withBmp).bitmap, nullptr);
  // Extensions map case-insensitively, and one letter is enough. An unknown extension gives an
  // empty format name.
  EXPECT_EQ(platform::ImageFormatOfExtension(QStringLiteral("J")), u"jpeg");
  EXPECT_EQ(platform::ImageFormatOfExtension(QStringLiteral("p")), u"png");
  EXPECT_EQ(platform::ImageFormatOfExtension(QStringLiteral("xyz")), u"");
}

}  // namespace
}  // namespace velmo
