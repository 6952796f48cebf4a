// The tests run inside a QGuiApplication, as an image viewer's reader does.
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  QGuiApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
