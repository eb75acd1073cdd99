# The desktop's default browser through GIO.
pkg_check_modules(SHELL_ASSOC_GIO REQUIRED IMPORTED_TARGET gio-unix-2.0)
tabrelle_library(tabrelle_shell_assoc SOURCES assoc.cpp LIBS PkgConfig::SHELL_ASSOC_GIO)
tabrelle_test(shell_assoc_test SOURCES assoc_test.cpp LIBS tabrelle_shell_assoc)
