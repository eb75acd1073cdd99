# The View, Options and Favourites menus and the site icon. What decides is
# window-free (menus_rules, favicon).
find_package(CURL REQUIRED)
tabrelle_library(tabrelle_menus_rules SOURCES menus_rules.cpp favicon.cpp LIBS CURL::libcurl)

target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frmVelmora_menus.cpp)
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_menus_rules tabrelle_shell_favorite)

tabrelle_test(mainwindow_menus_test SOURCES menus_rules_test.cpp favicon_test.cpp
  LIBS tabrelle_menus_rules tabrelle_testsupport_pageserver)
