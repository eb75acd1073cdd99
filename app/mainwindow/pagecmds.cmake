# The form's the File menu's page commands and the page context menus.
# What decides is window-free (pagecmds_rules).
tabrelle_library(tabrelle_pagecmds_rules SOURCES pagecmds_rules.cpp pagecmds_registry.cpp LIBS tabrelle_registry)
target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frmVelmora_pagecmds.cpp)
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_pagecmds_rules)

tabrelle_test(pagecmds_rules_test SOURCES pagecmds_rules_test.cpp LIBS tabrelle_pagecmds_rules)

pkg_check_modules(PAGECMDS_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
tabrelle_test(pagecmds_gui_test LABEL gui TIMEOUT 180
  SOURCES pagecmds_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_testsupport_pageserver PkgConfig::PAGECMDS_GTK
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;REGSVR=$<TARGET_FILE:regsvr>")
