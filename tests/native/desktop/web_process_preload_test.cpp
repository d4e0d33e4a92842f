// LD_PRELOAD for WebKit's processes: set only over no value of the user's, with LLVM only once it is loaded,
// the web process's own library once, and emptied once they started.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/web_process_preload.h"

namespace norvu {
namespace {

std::optional<std::string> preload_value() {
  const char* value = std::getenv("LD_PRELOAD");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(WebProcessPreload, NamesALibraryLoadedHereUntilEnded) {
  // WebKit, and with it the library, loaded as in the program.
  void* webkit = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(webkit, nullptr);
  unsetenv("LD_PRELOAD");
  {
    WebProcessPreload preload;
    const auto named = preload_value();
    ASSERT_TRUE(named);
    void* loaded = dlopen(named->c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr) << *named;
    if (loaded) dlclose(loaded);

    preload.add_gl_driver_libraries();
    EXPECT_EQ(preload_value(), named) << "no GL driver loaded yet";
    // As Mesa's driver loads it while GTK opens the display.
    void* llvm = dlopen("libLLVM-15.so.1", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(llvm, nullptr);
    preload.add_gl_driver_libraries();
    const std::string with_llvm = preload_value().value_or("");
    EXPECT_TRUE(with_llvm.starts_with(*named + ":/") && with_llvm.ends_with("/libLLVM-15.so.1")) << with_llvm;
    preload.add_gl_driver_libraries("/opt/norvu/libnorvu-large-pages.so");
    const std::string with_library = preload_value().value_or("");
    EXPECT_TRUE(with_library.starts_with(with_llvm + ":") &&
                with_library.ends_with(":/opt/norvu/libnorvu-large-pages.so") &&
                with_library.find("libnorvu-large-pages.so") == with_library.rfind("libnorvu-large-pages.so"))
        << with_library;

    preload.end();
    EXPECT_EQ(preload_value(), "");
  }
  EXPECT_EQ(preload_value(), "");
  unsetenv("LD_PRELOAD");
  // WebKit stays loaded: its libraries are not made to be unloaded.
}

TEST(WebProcessPreload, KeepsTheUsersOwnValue) {
  setenv("LD_PRELOAD", "libmine.so", 1);
  {
    WebProcessPreload preload;
    EXPECT_EQ(preload_value(), "libmine.so");
    preload.add_gl_driver_libraries("/opt/norvu/libnorvu-large-pages.so");
    EXPECT_EQ(preload_value(), "libmine.so");
    preload.end();
    EXPECT_EQ(preload_value(), "libmine.so");
  }
  EXPECT_EQ(preload_value(), "libmine.so");
  unsetenv("LD_PRELOAD");
}

}  // namespace
}  // namespace norvu
