# The reduced error box and the message-box prompter of the small libraries.
tabrelle_library(tabrelle_errorbox SOURCES errorbox.cpp LIBS tabrelle_winui)

# Helpers for the tests of the companion libraries.
pkg_check_modules(ERRORBOX_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
tabrelle_library(tabrelle_companion_testing SOURCES errorbox_testing.cpp
                 LIBS tabrelle_wx tabrelle_testsupport_wx PkgConfig::ERRORBOX_GTK GTest::gtest)

tabrelle_test(errorbox_test LABEL gui SOURCES errorbox_test.cpp LIBS tabrelle_errorbox tabrelle_companion_testing)
