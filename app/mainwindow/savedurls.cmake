# Saved URLs, the panel-loading notice, the Help menu and the privacy wipe.
# What decides is window-free (savedurls_rules, helpmenu_rules, wipe_rules).
tabrelle_library(tabrelle_savedurls_rules
  SOURCES savedurls_rules.cpp helpmenu_rules.cpp wipe_rules.cpp
  LIBS tabrelle_update_rules tabrelle_foundation tabrelle_reghelpers tabrelle_runonce tabrelle_wininet
       tabrelle_history_index tabrelle_shell tabrelle_registry)

target_sources(tabrelle_mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/helpmenu.cpp)
target_link_libraries(tabrelle_mainwindow PUBLIC
  tabrelle_savedurls_rules tabrelle_stopload tabrelle_about tabrelle_favorites tabrelle_history tabrelle_update
  tabrelle_sound tabrelle_winui_keys)

tabrelle_test(savedurls_test SOURCES savedurls_test.cpp wipe_rules_test.cpp helpmenu_rules_test.cpp
  LIBS tabrelle_savedurls_rules)

pkg_check_modules(SAVEDURLS_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
tabrelle_test(savedurls_gui_test LABEL gui TIMEOUT 180
  SOURCES savedurls_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_webkit_pageserver PkgConfig::SAVEDURLS_GTK
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn Glimmerbox Ov_Wiper Filer tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;TIPS_MODULE=$<TARGET_FILE:Glimmerbox>;FILER_MODULE=$<TARGET_FILE:Filer>;REGSVR=$<TARGET_FILE:regsvr>")
