# The toolbar's Back and Forward, the window's title and the URL box follow
# the panel shown: the real form started by its Load, pages on 127.0.0.1.
pkg_check_modules(PANELSTATE_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
tabrelle_test(mainwindow_panelstate_gui_test LABEL gui TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/panelstate_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_webkit_pageserver PkgConfig::PANELSTATE_GTK
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn pOvImages Glimmerbox tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;PICTURES_MODULE=$<TARGET_FILE:pOvImages>;TIPS_MODULE=$<TARGET_FILE:Glimmerbox>;REGSVR=$<TARGET_FILE:regsvr>")
