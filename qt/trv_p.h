// Qt image plug-in for Derez(4bit) pictures (*.trv, *.tr4), over libtrv.
//
// Qt asks for two classes with virtual operations; they stay thin shells over
// the free functions in trv.cpp.
#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

#include <memory>

#include "trv/trv.h"

// One picture read from one device: decoded once, on the first question
// that needs it (its size or its pixels).
struct TrvDecodedPicture {
  bool attempted = false;
  std::unique_ptr<trv_picture> picture;  // null when the device holds no whole picture
};

class TrvHandler : public QImageIOHandler {
 public:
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
  mutable TrvDecodedPicture decoded_;
};

class TrvPlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "trv.json")

 public:
  Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
  QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
