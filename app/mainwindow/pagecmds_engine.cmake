# The page menus' saves, favourites, properties and frame print through the
# engine, on the real window; the toolkit's save and print dialogs are
# answered in the test, and the printed file is read with the PDF library.
pkg_check_modules(PAGECMDS_ENGINE_GTK REQUIRED IMPORTED_TARGET gtk+-unix-print-3.0)
tabrelle_test(pagecmds_engine_gui_test LABEL gui TIMEOUT 240
  SOURCES pagecmds_engine_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_testsupport_pageserver PkgConfig::PAGECMDS_ENGINE_GTK ${CMAKE_DL_LIBS}
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;REGSVR=$<TARGET_FILE:regsvr>")
