#include <gtest/gtest.h>
#include <gio/gio.h>
#include "pixbuf_test_support.h"
