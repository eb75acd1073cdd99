# The panel list, the per-panel timers and the panel commands, and the form
# as the web panels' host.
target_sources(tabrelle_mainwindow_rules PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/grid_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/panelcommand_rules.cpp)
# A per-panel timer's tick, window-free (it reaches the panels through their host).
tabrelle_library(tabrelle_mainwindow_ticks SOURCES paneltick.cpp LIBS tabrelle_mainwindow_rules tabrelle_panels)
target_sources(tabrelle_mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/formpanelhost.cpp ${CMAKE_CURRENT_LIST_DIR}/frmVelmora_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmVelmora_panelcmds.cpp ${CMAKE_CURRENT_LIST_DIR}/panelwork_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formfeaturehost.cpp)
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_jpegquality tabrelle_mainwindow_ticks tabrelle_feature_host)

tabrelle_test(mainwindow_grid_test SOURCES grid_rules_test.cpp panelcommand_rules_test.cpp
  LIBS tabrelle_mainwindow_rules)

tabrelle_test(mainwindow_grid_gui_test LABEL gui TIMEOUT 180
  SOURCES grid_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_webkit_pageserver
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;REGSVR=$<TARGET_FILE:regsvr>")

tabrelle_test(mainwindow_tick_test SOURCES paneltick_test.cpp LIBS tabrelle_mainwindow_ticks tabrelle_sinks)
