# The form's the File menu's page commands and the page context menus.
# What decides is window-free (pagecmds_rules).
tabrelle_library(tabrelle_pagecmds_rules SOURCES pagecmds_rules.cpp pagecmds_registry.cpp printpreview_layout.cpp
                 LIBS tabrelle_registry)
pkg_check_modules(PAGECMDS_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
# The print preview reads the toolkit's papers.
target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frmVelmora_pagecmds.cpp
                                           ${CMAKE_CURRENT_SOURCE_DIR}/printpreview.cpp)
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_pagecmds_rules PRIVATE PkgConfig::PAGECMDS_GTK)

tabrelle_test(pagecmds_rules_test SOURCES pagecmds_rules_test.cpp printpreview_layout_test.cpp LIBS tabrelle_pagecmds_rules)

tabrelle_test(pagecmds_gui_test LABEL gui TIMEOUT 180
  SOURCES pagecmds_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_testsupport_pageserver PkgConfig::PAGECMDS_GTK
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;REGSVR=$<TARGET_FILE:regsvr>")

# The toolkit's print and page setup dialogs are answered in this one.
pkg_check_modules(PAGECMDS_UNIXPRINT REQUIRED IMPORTED_TARGET gtk+-unix-print-3.0)
tabrelle_test(pagecmds_file_gui_test LABEL gui TIMEOUT 180
  SOURCES pagecmds_file_gui_test.cpp
  LIBS tabrelle_mainwindow tabrelle_testsupport_wx tabrelle_testsupport_pageserver PkgConfig::PAGECMDS_UNIXPRINT
  DEPENDS TBL_WB_Control prDravik Ov_CB Pictorn tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;DRAVIK_MODULE=$<TARGET_FILE:prDravik>;PICTORN_MODULE=$<TARGET_FILE:Pictorn>;OVCB_MODULE=$<TARGET_FILE:Ov_CB>;REGSVR=$<TARGET_FILE:regsvr>")
