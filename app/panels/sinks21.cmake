# Link records and the links menu, the page commands, the page context menu
# and page statistics of a panel.
tabrelle_library(tabrelle_panelpages
  SOURCES links.cpp doccommands.cpp contextmenu.cpp pagestats.cpp
  LIBS tabrelle_panels tabrelle_sinks tabrelle_pagestats tabrelle_foundation tabrelle_com tabrelle_winui)

tabrelle_test(links_test SOURCES links_test.cpp LIBS tabrelle_panelpages)
tabrelle_test(contextmenu_test SOURCES contextmenu_test.cpp LIBS tabrelle_panelpages)

pkg_check_modules(PANELPAGES_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
tabrelle_test(links_gui_test LABEL gui TIMEOUT 180
  SOURCES links_gui_test.cpp
  LIBS tabrelle_panelpages tabrelle_testsupport_wx PkgConfig::PANELPAGES_GTK
  DEPENDS TBL_WB_Control tabrelle_webext regsvr
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;REGSVR=$<TARGET_FILE:regsvr>")
tabrelle_test(doccommands_test SOURCES doccommands_test.cpp LIBS tabrelle_panelpages)
