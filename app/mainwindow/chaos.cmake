# Random user actions on the real window with pages on 127.0.0.1: the panel
# registry stays whole whatever lands in the middle of a creation, deletion
# or page read.
pkg_check_modules(CHAOS_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
tabrelle_test(mainwindow_chaos_gui_test LABEL gui TIMEOUT 400
  SOURCES chaos_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_webkit_pageserver PkgConfig::CHAOS_GTK
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;REGSVR=$<TARGET_FILE:regsvr>")
# The longest test: started first, so the others run beside it.
set_tests_properties(mainwindow_chaos_gui_test PROPERTIES COST 1000)
