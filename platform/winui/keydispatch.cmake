# The key dispatcher of the forms and menu shortcuts shown without being
# registered. The key table is the engine layer's own source, so a key
# reads the same in a page and in the form.
pkg_check_modules(WINUI_KEYS_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
tabrelle_library(tabrelle_winui_keys
  SOURCES keydispatch.cpp menushortcut.cpp ${CMAKE_SOURCE_DIR}/platform/webkit/keys.cpp
  LIBS tabrelle_wx PkgConfig::WINUI_KEYS_GTK)

tabrelle_test(winui_keys_gui_test LABEL gui SOURCES keydispatch_gui_test.cpp
              LIBS tabrelle_winui_keys tabrelle_testsupport_wx)
