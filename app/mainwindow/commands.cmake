# The command table walked on the real form: every row's item or button and
# its work, the menus' order, the keys' rows.
pkg_check_modules(COMMANDS_UNIXPRINT REQUIRED IMPORTED_TARGET gtk+-unix-print-3.0)
tabrelle_test(mainwindow_commands_gui_test LABEL gui TIMEOUT 600
  SPLIT "CommandWalk.EveryRowReachesItsWork" "CommandWalk.PageMenuRowsReachTheirWork"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_testsupport_pageserver PkgConfig::COMMANDS_UNIXPRINT
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn Glimmerbox Ov_Wiper pOvImages tabrelle_webext regsvr tabrelle_help_book
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;TIPS_MODULE=$<TARGET_FILE:Glimmerbox>;WIPER_MODULE=$<TARGET_FILE:Ov_Wiper>;PICTURES_MODULE=$<TARGET_FILE:pOvImages>;REGSVR=$<TARGET_FILE:regsvr>")
