# The image sink: marks images for the batch download.
tabrelle_library(tabrelle_imgsink
  SOURCES cimgHTML.cpp
  LIBS tabrelle_transfers tabrelle_login tabrelle_panels tabrelle_foundation tabrelle_com tabrelle_winui tabrelle_wx)
