// Qt image plug-in for Derez(4bit) pictures (*.trv, *.tr4), over libtrv.
//
// Qt asks for two classes with virtual operations; they stay thin shells over
// the free functions in trv.cpp.
#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QPointer>
#include <QString>
#include <QThreadStorage>
#include <QTranslator>

#include <memory>

#include "trv/trv.h"

// One picture read from one device: decoded once, on the first question
// that needs it (its size or its pixels).
struct TrvDecodedPicture {
  bool attempted = false;
  std::unique_ptr<trv_picture> picture;  // null when the device holds no whole picture
  QString reason;                        // the face's sentence when there is none
};

// Why the plug-in just failed a reader on this thread, until the reader asks
// for its error text. It is good while its device lives: a reader owns its
// device, so a note whose device is gone can only be stale.
struct TrvFailureNote {
  const void *owner = nullptr;  // the handler or device it is about; null: none
  QPointer<QIODevice> device;
  const char *qtText = nullptr;  // the error text of Qt's it stands for
  QString sentence;
};

// QImageReader sets errorString() itself, through tr(), the moment a handler
// fails ("Unable to read image data") or no handler takes a device
// ("Unsupported image format"), and offers a handler no way to give its own
// reason. This translator, installed while the plug-in is loaded, answers
// that one text, on the thread where the plug-in just failed, once, with the
// face's sentence for the file; it answers nothing else. It holds no
// translations, so installing it tells no window to translate itself again.
class TrvReasonTranslator : public QTranslator {
 public:
  bool isEmpty() const override { return true; }
  QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override;

  void note(const void *owner, QIODevice *device, const char *qtText, const QString &sentence) const;
  void forget(const void *owner) const;            // what `owner` noted and Qt did not ask for
  void forgetAllBut(const QIODevice *device) const;  // a new device is being looked at

 private:
  mutable QThreadStorage<TrvFailureNote> notes_;
};

class TrvHandler : public QImageIOHandler {
 public:
  // `reasons` null: the reason goes to the log instead.
  explicit TrvHandler(const TrvReasonTranslator *reasons) : reasons_(reasons) {}
  ~TrvHandler() override;

  bool canRead() const override;
  bool read(QImage *image) override;
  bool supportsOption(ImageOption option) const override;
  QVariant option(ImageOption option) const override;

  // The format has no signature: a device is taken only under our format
  // name (the reader's format or the file's suffix) and with a first byte
  // of 0 to 3, the stream's first group header.
  static bool canRead(QIODevice *device);

 private:
  const TrvDecodedPicture &decoded() const;
  const TrvReasonTranslator *reasons_;
  mutable TrvDecodedPicture decoded_;
};

class TrvPlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "trv.json")

 public:
  TrvPlugin();
  ~TrvPlugin() override;

  Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
  QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;

 private:
  const TrvReasonTranslator *reasons() const { return reasonsInstalled_ ? &reasons_ : nullptr; }

  TrvReasonTranslator reasons_;
  bool reasonsInstalled_;
};
