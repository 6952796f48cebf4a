// Pictures read through QImageReader with our plug-in on the plug-in path.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>

#include <string>
#include <thread>
#include <vector>

#include "support/case_names.h"
#include "support/reason_files.h"
#include "support/sample_pictures.h"
#include "support/sample_streams.h"
#include "support/test_files.h"

namespace {

std::string SamplePath(const std::string &name) { return std::string(IFTRV_SAMPLES_DIR) + "/" + name; }

QByteArray ToQByteArray(const Bytes &bytes) {
  return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()));
}

// The colour as Qt gives it: opaque.
QRgb OpaqueDigitalRgb(int colour) { return 0xFF000000u | DigitalRgb(colour); }

TEST(QtPlugin, IsListedForBothEndingsAndTheMimeType) {
  QList<QByteArray> formats = QImageReader::supportedImageFormats();
  EXPECT_TRUE(formats.contains("trv"));
  EXPECT_TRUE(formats.contains("tr4"));
  EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-derez-trv"));
}

class QtSamples : public testing::TestWithParam<SamplePicture> {};

// 640 x 400 for both heights, in eight colours; a 200-line picture with each
// of its lines twice.
TEST_P(QtSamples, ReadPixelEqualToTheGoldenPng) {
  const SamplePicture &sample = GetParam();
  QImage golden(QString::fromStdString(sample.golden));
  ASSERT_FALSE(golden.isNull());
  int lineScale = 400 / golden.height();
  QImageReader reader(QString::fromStdString(sample.stream));
  EXPECT_EQ(reader.size(), QSize(640, 400));
  QImage picture = reader.read();
  ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
  EXPECT_EQ(picture.colorCount(), 8);
  for (int colour = 0; colour < 8; colour++) EXPECT_EQ(picture.color(colour), OpaqueDigitalRgb(colour)) << colour;
  EXPECT_EQ(picture.text("TRV lines"), QString::number(golden.height()));
  ASSERT_EQ(picture.size(), QSize(640, 400));
  for (int y = 0; y < 400; y++) {
    for (int x = 0; x < 640; x++) {
      ASSERT_EQ(picture.pixel(x, y), golden.pixel(x, y / lineScale)) << "pixel (" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, QtSamples, testing::ValuesIn(ListSamplePictures(IFTRV_SAMPLES_DIR)), NamedByLabel());

TEST(QtPlugin, ReadsFromAnyDeviceUnderOurFormatName) {
  QByteArray stream = ToQByteArray(ElevenByteStream());
  QBuffer buffer(&stream);
  QImageReader reader(&buffer, "trv");
  QImage picture = reader.read();
  ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
  ASSERT_EQ(picture.size(), QSize(640, 400));
  for (int y : {0, 1, 2, 3, 398, 399}) {
    for (int x : {0, 1, 2, 3, 638, 639}) {
      EXPECT_EQ(picture.pixel(x, y), OpaqueDigitalRgb(ElevenByteStreamColour(x, y / 2))) << x << ", " << y;
    }
  }
  EXPECT_EQ(picture.text("TRV lines"), "200");
}

// As Gwenview asks: the size first, then whether the device can be read,
// then the picture; the size question leaves the device where it was.
TEST(QtPlugin, AnswersTheSizeBeforeReading) {
  QByteArray stream = ToQByteArray(ElevenByteStream());
  QBuffer buffer(&stream);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  QImageReader reader(&buffer, "trv");
  EXPECT_EQ(reader.imageFormat(), QImage::Format_Indexed8);
  EXPECT_EQ(reader.size(), QSize(640, 400));
  EXPECT_EQ(buffer.pos(), 0);
  EXPECT_TRUE(reader.canRead());
  QImage picture = reader.read();
  EXPECT_EQ(picture.size(), QSize(640, 400)) << reader.errorString().toStdString();
}

// Without our format name the plug-in claims nothing: the format has no
// signature, and a first byte of 0 to 3 starts many other files.
TEST(QtPlugin, ClaimsNoDeviceByContentAlone) {
  QByteArray stream = ToQByteArray(ElevenByteStream());
  QBuffer buffer(&stream);
  QImageReader reader(&buffer);
  EXPECT_FALSE(reader.canRead());
  EXPECT_TRUE(reader.read().isNull());
}

// The bad inputs of the gdk-pixbuf loader's table: a clean failure with a
// reason, never a crash or part of a picture. What is not a picture of ours
// at all finds no reader; a broken picture is invalid data.
struct BadInput {
  std::string label;
  Bytes bytes;
  QImageReader::ImageReaderError error;
};

const std::string &LabelOf(const BadInput &input) { return input.label; }

std::vector<BadInput> ListBadInputs() {
  Bytes sample = ReadWholeFile(SamplePath("test_card_400.trv"));
  Bytes half(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2));
  Bytes allButOne(sample.begin(), sample.end() - 1);
  Bytes first4 = ElevenByteStream();
  first4[0] = 4;
  Bytes firstFF = ElevenByteStream();
  firstFF[0] = 0xFF;
  Bytes tooLarge = ElevenByteStream();
  tooLarge.resize((16u << 20) + 1, 0);
  const QImageReader::ImageReaderError NoReader = QImageReader::UnsupportedFormatError;
  const QImageReader::ImageReaderError Broken = QImageReader::InvalidDataError;
  return {{"empty", {}, NoReader},
          {"only_the_first_byte", {0x00}, Broken},
          {"truncated_at_half", half, Broken},
          {"missing_its_last_byte", allButOne, Broken},
          {"first_byte_4", first4, NoReader},
          {"first_byte_FF", firstFF, NoReader},
          {"larger_than_any_picture", tooLarge, Broken}};
}

class QtBadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(QtBadInputs, FailToReadWithAReason) {
  ScratchFolder folder;
  QString path = QString::fromStdString(folder.Write("bad.trv", GetParam().bytes));
  QByteArray bytes = ToQByteArray(GetParam().bytes);
  QBuffer buffer(&bytes);
  QImageReader byName(path);
  QImageReader byFormat(&buffer, "tr4");
  for (QImageReader *reader : {&byName, &byFormat}) {
    QImage picture;
    EXPECT_FALSE(reader->read(&picture));
    EXPECT_TRUE(picture.isNull());
    EXPECT_EQ(reader->error(), GetParam().error);
    std::string reason = reader->errorString().toStdString();
    EXPECT_TRUE(reason.compare(0, 2, "it") == 0) << "the face's sentence, not Qt's own text: " << reason;
  }
}

INSTANTIATE_TEST_SUITE_P(All, QtBadInputs, testing::ValuesIn(ListBadInputs()), NamedByLabel());

// What the plug-in warns while `reader` reads, one line per warning.
std::string WarningsWhileReading(QImageReader *reader, QImage *picture) {
  static std::string *collected = nullptr;
  std::string warnings;
  collected = &warnings;
  QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
    *collected += text.toStdString() + "\n";
  });
  *picture = reader->read();
  qInstallMessageHandler(previous);
  collected = nullptr;
  return warnings;
}

class QtReasons : public testing::TestWithParam<ReasonFile> {};

// Opened by its name, as a viewer opens it: refused by its first byte or cut
// short, the file is told in the sentence of every front end, by the
// reader's errorString(), once: nothing more in the log (and a renamed PNG
// still opens as what it is, without a word). A file that no reader takes
// afterwards gets Qt's own text: nothing of ours is left over for it.
TEST_P(QtReasons, GiveTheSentenceOfEveryFrontEnd) {
  QImageReader reader(QString::fromStdString(GetParam().path));
  QImage picture;
  std::string warnings = WarningsWhileReading(&reader, &picture);
  EXPECT_EQ(warnings, "");
  if (GetParam().sentence.empty()) {
    EXPECT_EQ(picture.size(), QSize(640, 400)) << reader.errorString().toStdString();
    EXPECT_EQ(picture.text("TRV lines"), "200");
  } else if (GetParam().label == "png_renamed") {
    EXPECT_EQ(picture.size(), QSize(640, 200)) << "read as the PNG it is: " << reader.errorString().toStdString();
  } else {
    EXPECT_TRUE(picture.isNull());
    EXPECT_EQ(reader.errorString().toStdString(), GetParam().sentence);
  }
  ScratchFolder folder;
  QImageReader unknown(QString::fromStdString(folder.Write("unknown.xyz", Bytes(100, 0xAB))));
  EXPECT_TRUE(unknown.read().isNull());
  EXPECT_EQ(unknown.errorString(), "Unsupported image format");
}

INSTANTIATE_TEST_SUITE_P(All, QtReasons, testing::ValuesIn(ListReasonFiles(IFTRV_REASONS_DIR)), NamedByLabel());

// Viewers read on worker threads, several at once: each reader gets the
// reason of its own file.
TEST(QtPlugin, GivesEachThreadsReaderItsOwnReason) {
  std::vector<ReasonFile> files;
  for (const ReasonFile &file : ListReasonFiles(IFTRV_REASONS_DIR))
    if (!file.sentence.empty() && file.label != "png_renamed") files.push_back(file);
  ASSERT_GE(files.size(), 3u);
  std::vector<std::string> told(files.size() * 20);
  std::vector<std::thread> readers;
  for (size_t i = 0; i < told.size(); i++)
    readers.emplace_back([&, i] {
      QImageReader reader(QString::fromStdString(files[i % files.size()].path));
      if (reader.read().isNull()) told[i] = reader.errorString().toStdString();
    });
  for (std::thread &reader : readers) reader.join();
  for (size_t i = 0; i < told.size(); i++) EXPECT_EQ(told[i], files[i % files.size()].sentence) << i;
}

// Cut at every length, a stream never reads as a picture.
TEST(QtPlugin, RefusesATruncatedStreamAtEveryLength) {
  Bytes stream = ReadWholeFile(SamplePath("colour_bars_200.trv"));
  for (size_t length = 0; length < stream.size(); length++) {
    QByteArray bytes = ToQByteArray(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length)));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "trv");
    ASSERT_TRUE(reader.read().isNull()) << "length " << length;
  }
}

// Other formats keep their own readers, also under our file name endings.
TEST(QtPlugin, LeavesOtherFormatsToTheirOwnReaders) {
  QImage image(5, 3, QImage::Format_RGB32);
  image.fill(qRgb(0x33, 0x66, 0x99));
  ScratchFolder folder;
  for (const char *type : {"png", "bmp"}) {
    for (const std::string &name : {std::string("image.") + type, std::string(type) + "_named.trv"}) {
      SCOPED_TRACE(name);
      QString path = QString::fromStdString(folder.path() + "/" + name);
      ASSERT_TRUE(image.save(path, type));
      QImageReader reader(path);
      EXPECT_EQ(reader.format(), type);
      QImage loaded = reader.read();
      ASSERT_FALSE(loaded.isNull()) << reader.errorString().toStdString();
      EXPECT_EQ(loaded.convertToFormat(QImage::Format_RGB32), image);
    }
  }
}

}  // namespace
