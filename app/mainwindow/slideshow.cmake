# The form's the linked-image slide show and its band.
target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frmVelmora_slideshow.cpp)
