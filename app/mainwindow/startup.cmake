# Start-up, shutdown, the instance hand-off and the follow-up timers.
target_sources(tabrelle_mainwindow_rules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/startup_rules.cpp)
target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_LIST_DIR}/startup_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_urlcomplete.cpp)
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_splash tabrelle_versionwarn tabrelle_stopload
  tabrelle_favorites tabrelle_history_window tabrelle_hotkeys tabrelle_transfers tabrelle_login tabrelle_update
  tabrelle_history_index tabrelle_shell_assoc tabrelle_ssubtmr tabrelle_wininet)
tabrelle_test(mainwindow_startup_rules_test SOURCES startup_rules_test.cpp LIBS tabrelle_mainwindow_rules)

pkg_check_modules(STARTUP_GUI_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
tabrelle_test(mainwindow_startup_gui_test LABEL gui TIMEOUT 420
  SOURCES startup_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_webkit_pageserver PkgConfig::STARTUP_GUI_SQLITE
  DEPENDS Tabrelle TBL_WB_Control prDravik Ov_CB Pictorn pOvImages Glimmerbox tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;PICTURES_MODULE=$<TARGET_FILE:pOvImages>;TIPS_MODULE=$<TARGET_FILE:Glimmerbox>;REGSVR=$<TARGET_FILE:regsvr>")
