# The form's linked-image slide show and its band. What decides (the step,
# the countdown, the bands, the save name and copy) is window-free.
tabrelle_library(tabrelle_slideshow_rules SOURCES slideshow_rules.cpp slideshow_save.cpp)

target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frmVelmora_slideshow.cpp)
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_slideshow_rules)

tabrelle_test(slideshow_test SOURCES slideshow_test.cpp LIBS tabrelle_slideshow_rules)

# The save dialog is built with the features (app/features/slidesave).
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_slidesave tabrelle_slideshow_pictures)

pkg_check_modules(SLIDESHOW_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
tabrelle_test(slideshow_gui_test LABEL gui TIMEOUT 180
  SOURCES slideshow_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_webkit_pageserver PkgConfig::SLIDESHOW_GTK
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;REGSVR=$<TARGET_FILE:regsvr>")
