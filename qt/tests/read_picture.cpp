// Reads one picture with QImageReader as any Qt program does, through the
// image plug-ins that this Qt finds by itself, and prints its format and
// size: the package test's Qt program.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PICTURE\n", argv[0]);
    return 2;
  }
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  const QImage image = reader.read();
  if (image.isNull()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(reader.errorString()));
    return 1;
  }
  std::printf("%s %d x %d\n", reader.format().constData(), image.width(), image.height());
  return 0;
}
