# The URL box, hot keys and keyboard, and the browser host controls' events:
# the decisions and handlers in a library that needs no window (tested
# against recording panels), the form's side in frmVelmora_keys.cpp.
tabrelle_library(tabrelle_mainwindow_keys
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/keys_handling.cpp
  LIBS tabrelle_panels tabrelle_sinks tabrelle_hotkeys_rules tabrelle_foundation tabrelle_winui)
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_mainwindow_keys tabrelle_winui_keys tabrelle_hotkeys)

tabrelle_test(mainwindow_keys_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp
  LIBS tabrelle_mainwindow_keys tabrelle_winui_keys)

tabrelle_test(mainwindow_keys_gui_test LABEL gui TIMEOUT 240
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_webkit_pageserver
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn tabrelle_webext regsvr tabrelle_help_book
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;REGSVR=$<TARGET_FILE:regsvr>")

# The real form with its own panel host: the controls' events reach its
# handlers, the URL box's completion and focus return.
tabrelle_test(mainwindow_formevents_gui_test LABEL gui TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/formevents_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_testsupport_pageserver PkgConfig::MAINWINDOW_GTK
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;REGSVR=$<TARGET_FILE:regsvr>")
