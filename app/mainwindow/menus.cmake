# The View, Options and Favourites menus and the site icon. What decides is
# window-free (menus_rules, favicon).
tabrelle_library(tabrelle_menus_rules SOURCES menus_rules.cpp favicon.cpp LIBS tabrelle_curl)

target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frmVelmora_menus.cpp)
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_menus_rules tabrelle_shell_favorite tabrelle_panelpages
  tabrelle_options tabrelle_sourceview tabrelle_favorites tabrelle_history_window)

tabrelle_test(mainwindow_menus_test SOURCES menus_rules_test.cpp favicon_test.cpp
  LIBS tabrelle_menus_rules tabrelle_testsupport_pageserver)

pkg_check_modules(MENUS_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
tabrelle_test(mainwindow_menus_gui_test LABEL gui TIMEOUT 180
  SOURCES menus_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx PkgConfig::MENUS_GTK
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;REGSVR=$<TARGET_FILE:regsvr>")
