# The image sink: marks images for the batch download.
tabrelle_library(tabrelle_imgsink
  SOURCES cimgHTML.cpp
  LIBS tabrelle_transfers tabrelle_login tabrelle_panels tabrelle_foundation tabrelle_com tabrelle_winui tabrelle_wx)

pkg_check_modules(IMGSINK_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
tabrelle_test(imgsink_gui_test LABEL gui NETNS TIMEOUT 240
  SOURCES imgsink_gui_test.cpp
  LIBS tabrelle_imgsink tabrelle_sinks tabrelle_panels tabrelle_base64codec tabrelle_testsupport_wx PkgConfig::IMGSINK_GTK
  DEPENDS TBL_WB_Control tabrelle_webext regsvr Base64
  ENV "WBC_MODULE=$<TARGET_FILE:TBL_WB_Control>;REGSVR=$<TARGET_FILE:regsvr>;BASE64_MODULE=$<TARGET_FILE:Base64>")

# The sink's arithmetic, also run under the sanitizers.
tabrelle_test(imgsink_test SOURCES imgsink_test.cpp LIBS tabrelle_imgsink)
