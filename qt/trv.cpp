// The picture as a QImage: Format_Indexed8 with the eight colours, a
// 200-line picture given as 640 x 400 with each line twice (its pixels are
// twice as tall as wide, and almost no program looks at a resolution), and
// the text "TRV lines" saying what the file holds.
#include "trv_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QSize>
#include <QVariant>

#include <cstring>
#include <new>

namespace {

Q_LOGGING_CATEGORY(TrvLog, "iftrv.imageformats.trv", QtWarningMsg)

enum : qint64 {
  MaximumStreamBytes = qint64{TRV_MAX_INPUT_BYTES},
  ReadChunkBytes = 64 << 10,
};

const char LinesTextKey[] = "TRV lines";

// QImageReader's own texts for a failed read and for a device no handler
// takes, in its translation context.
const char ReaderContext[] = "QImageReader";
const char UnableToRead[] = "Unable to read image data";
const char UnsupportedFormat[] = "Unsupported image format";

bool IsOurFormat(const QByteArray &format) {
  QByteArray name = format.toLower();
  return name == "trv" || name == "tr4";
}

enum ReadOutcome { ReadWhole, ReadFailed, ReadTooLarge };

// The rest of the device, never more than any picture holds.
ReadOutcome ReadBoundedRest(QIODevice *device, QByteArray *bytes) {
  char chunk[ReadChunkBytes];
  for (;;) {
    qint64 got = device->read(chunk, sizeof chunk);
    if (got < 0) return ReadFailed;
    if (got == 0) return ReadWhole;
    if (bytes->size() + got > MaximumStreamBytes) return ReadTooLarge;
    bytes->append(chunk, static_cast<int>(got));
  }
}

QString DeviceName(QIODevice *device) {
  QFile *file = qobject_cast<QFile *>(device);
  return file != nullptr ? file->fileName() : QStringLiteral("(device)");
}

// The library's sentence for what the device holds, the one every front end gives.
QString Reason(trv_status status, const char *bytes, qint64 size) {
  char reason[TRV_REASON_CAPACITY];
  trv_reason(status, bytes, static_cast<size_t>(size), reason, sizeof reason);
  return QString::fromUtf8(reason);
}

// The reason said once: as the reader's errorString() where the translator
// is installed, else in the log.
void TellReason(const TrvReasonTranslator *reasons, const void *owner, const char *qtText, QIODevice *device,
                const QString &sentence) {
  if (reasons != nullptr)
    reasons->note(owner, device, qtText, sentence);
  else
    qCWarning(TrvLog, "%s: %s", qPrintable(DeviceName(device)), qPrintable(sentence));
}

void DecodeDevice(QIODevice *device, TrvDecodedPicture *decoded) {
  decoded->attempted = true;
  QByteArray bytes;
  ReadOutcome outcome = device != nullptr ? ReadBoundedRest(device, &bytes) : ReadFailed;
  if (outcome == ReadFailed) {
    decoded->reason = QStringLiteral("cannot be read");
    return;
  }
  if (outcome == ReadTooLarge) {
    decoded->reason = Reason(TRV_NOT_A_PICTURE, nullptr, MaximumStreamBytes + 1);
    return;
  }
  decoded->picture.reset(new (std::nothrow) trv_picture);
  trv_status status = TRV_OUT_OF_MEMORY;
  if (decoded->picture != nullptr) {
    // An empty QByteArray's data() is a valid address of no bytes.
    status = trv_decode(bytes.constData(), static_cast<size_t>(bytes.size()), decoded->picture.get());
  }
  if (status != TRV_OK) {
    decoded->picture.reset();
    decoded->reason = Reason(status, bytes.constData(), bytes.size());
  }
}


QSize ShownSize(const trv_picture *picture) { return QSize(picture->width, picture->lines * picture->line_scale); }

QImage ConvertPictureToImage(const trv_picture *picture) {
  QImage image(ShownSize(picture), QImage::Format_Indexed8);
  if (image.isNull()) return image;
  image.setColorCount(TRV_COLOURS);
  for (int colour = 0; colour < TRV_COLOURS; colour++) {
    uint8_t rgb[3];
    trv_colour_rgb(colour, rgb);
    image.setColor(colour, qRgb(rgb[0], rgb[1], rgb[2]));
  }
  for (int y = 0; y < image.height(); y++) {
    const uint8_t *line = picture->pixels + static_cast<size_t>(y / picture->line_scale) * TRV_WIDTH;
    memcpy(image.scanLine(y), line, static_cast<size_t>(picture->width));
  }
  image.setText(QString::fromLatin1(LinesTextKey), QString::number(picture->lines));
  return image;
}

}  // namespace

QString TrvReasonTranslator::translate(const char *context, const char *sourceText, const char *, int) const {
  if (qstrcmp(context, ReaderContext) != 0 || !notes_.hasLocalData()) return QString();
  TrvFailureNote &noted = notes_.localData();
  if (noted.owner == nullptr || noted.device.isNull() || qstrcmp(sourceText, noted.qtText) != 0) return QString();
  QString sentence = noted.sentence;
  noted = TrvFailureNote();
  return sentence;
}

void TrvReasonTranslator::note(const void *owner, QIODevice *device, const char *qtText,
                               const QString &sentence) const {
  notes_.setLocalData(TrvFailureNote{owner, device, qtText, sentence});
}

void TrvReasonTranslator::forget(const void *owner) const {
  if (notes_.hasLocalData() && notes_.localData().owner == owner) notes_.setLocalData(TrvFailureNote());
}

void TrvReasonTranslator::forgetAllBut(const QIODevice *device) const {
  if (notes_.hasLocalData() && notes_.localData().device != device) notes_.setLocalData(TrvFailureNote());
}

TrvHandler::~TrvHandler() {
  if (reasons_ != nullptr) reasons_->forget(this);
}

bool TrvHandler::canRead(QIODevice *device) {
  if (device == nullptr || !device->isReadable()) return false;
  QByteArray first = device->peek(1);
  return first.size() == 1 && static_cast<uint8_t>(first[0]) <= TRV_MAX_FIRST_BYTE;
}

// Once decoded (a reader may ask the size first), the answer is the picture's.
bool TrvHandler::canRead() const {
  if (decoded_.attempted) return decoded_.picture != nullptr;
  return IsOurFormat(format()) && canRead(device());
}

const TrvDecodedPicture &TrvHandler::decoded() const {
  if (!decoded_.attempted) DecodeDevice(device(), &decoded_);
  return decoded_;
}

bool TrvHandler::read(QImage *image) {
  const trv_picture *picture = decoded().picture.get();
  if (picture == nullptr) {
    TellReason(reasons_, this, UnableToRead, device(), decoded_.reason);
    return false;
  }
  QImage converted = ConvertPictureToImage(picture);
  if (converted.isNull()) {
    TellReason(reasons_, this, UnableToRead, device(), QString::fromUtf8(trv_status_text(TRV_OUT_OF_MEMORY)));
    return false;
  }
  *image = converted;
  return true;
}

bool TrvHandler::supportsOption(ImageOption option) const { return option == Size || option == ImageFormat; }

// Asked before reading (Gwenview asks the size first, then canRead(), then
// reads): the device is put back where it was, as Qt's own handlers leave it
// after a size question.
QVariant TrvHandler::option(ImageOption option) const {
  if (option == ImageFormat) return QVariant(QImage::Format_Indexed8);
  if (option != Size) return QVariant();
  QIODevice *source = device();
  qint64 start = source != nullptr && !source->isSequential() ? source->pos() : -1;
  const trv_picture *picture = decoded().picture.get();
  if (start >= 0) source->seek(start);
  return picture != nullptr ? QVariant(ShownSize(picture)) : QVariant();
}

// Installed only where there is an application to consult it; the reasons
// go to the log elsewhere.
TrvPlugin::TrvPlugin() : reasonsInstalled_(QCoreApplication::instance() != nullptr) {
  if (reasonsInstalled_) QCoreApplication::installTranslator(&reasons_);  // false for an empty one, yet installed
}

TrvPlugin::~TrvPlugin() {
  if (reasonsInstalled_ && QCoreApplication::instance() != nullptr) QCoreApplication::removeTranslator(&reasons_);
}

// Every reader asks each plug-in about its device (by name first, then, if
// need be, by content), so a question about another device means that what
// was noted for an earlier one is stale.
QImageIOPlugin::Capabilities TrvPlugin::capabilities(QIODevice *device, const QByteArray &format) const {
  if (reasonsInstalled_ && device != nullptr) reasons_.forgetAllBut(device);
  if (!IsOurFormat(format)) return Capabilities();
  if (device == nullptr || TrvHandler::canRead(device)) return CanRead;
  // Named as ours but refused by its first byte: another reader may still
  // take it (a renamed PNG); if none does, the reader's "Unsupported image
  // format" becomes why not.
  if (device->isReadable()) {
    QByteArray first = device->peek(1);
    TellReason(reasons(), device, UnsupportedFormat, device, Reason(TRV_NOT_A_PICTURE, first.constData(), first.size()));
  }
  return Capabilities();
}

QImageIOHandler *TrvPlugin::create(QIODevice *device, const QByteArray &format) const {
  TrvHandler *handler = new TrvHandler(reasons());
  handler->setDevice(device);
  handler->setFormat(format);
  return handler;
}
