// A host that knows the library only by its file: dlopen and dlsym, as a
// Linux viewer would load it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "plugin/plugin_api.h"

namespace {

TEST(LoadedWithDlopen, ServesEveryEntryPointByName) {
  void *library = dlopen(IFTRV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char *name : {"DllEntryPoint", "GetPluginInfo", "IsSupported", "GetPictureInfo", "GetPicture",
                           "GetPreview", "GlobalLock", "GlobalUnlock", "GlobalFree", "GlobalSize"})
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  EXPECT_EQ(dlsym(library, "DecodePicture"), nullptr) << "internals stay hidden";
  auto info = reinterpret_cast<decltype(&GetPluginInfo)>(dlsym(library, "GetPluginInfo"));
  char buffer[16] = {};
  EXPECT_EQ(info(3, buffer, sizeof buffer), 11);
  EXPECT_STREQ(buffer, "Derez(4bit)");
  dlclose(library);
}

}  // namespace
