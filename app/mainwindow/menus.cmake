# The form's the View, Options and Favourites menus and the site icon.
target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frmVelmora_menus.cpp)
