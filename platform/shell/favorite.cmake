# Adding a favourite: an Internet-shortcut file in the Favorites tree.
tabrelle_library(tabrelle_shell_favorite SOURCES favorite.cpp LIBS tabrelle_shell tabrelle_winui tabrelle_wx)
tabrelle_test(shell_favorite_test SOURCES favorite_test.cpp LIBS tabrelle_shell_favorite)
